#pragma once

namespace SorvantaDSP
{
// Hysteresis on one parameter for the FIR request: a sweep publishes only moves beyond the
// threshold, so the kernel designer is not asked for every block of it; a parameter that has come to
// rest publishes its exact value, so the response never stays short of the target.
class SnapshotTracker
{
public:
    // Feeds this block's raw value; returns the published value.
    float update(float value, float threshold) noexcept;
    float updateFrequency(float value) noexcept { return update(value, frequencyThreshold(published)); }
    float updateGain(float value) noexcept { return update(value, kGainThreshold); }
    float updateQ(float value) noexcept { return update(value, kQThreshold); }

    // Thresholds: frequency max(1 Hz, 1 % of the published value), gain 0.15 dB, Q 0.03.
    static float frequencyThreshold(float published) noexcept;
    static constexpr float kGainThreshold = 0.15f;
    static constexpr float kQThreshold = 0.03f;

    float smoothed = 0.0f;
    float published = 0.0f;
    float lastValue = 0.0f;
    bool primed = false;
};
} // namespace SorvantaDSP
