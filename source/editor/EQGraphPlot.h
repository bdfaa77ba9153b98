#pragma once

// The response graph's plot: the component's area inset by 10 px on every side, a logarithmic
// frequency axis from 20 Hz to 20 kHz across it, the equalizer's +-24 dB scale and the analyzer's
// 0 to -72 dB scale down it, and the inverse laws by which a drag turns a position into a value.
// A value built from the component's size; any thread.
class EQGraphPlot
{
public:
    static constexpr float inset = 10.0f;
    static constexpr float minFrequency = 20.0f;
    static constexpr float maxFrequency = 20000.0f;
    static constexpr float gainRangeDb = 24.0f;     // either side of 0 dB
    static constexpr float analyzerRangeDb = 72.0f; // below 0 dB

    EQGraphPlot(int componentWidth, int componentHeight) noexcept;

    float xForFrequency(float frequency) const noexcept;
    float yForGain(float gainDb) const noexcept;
    float yForAnalyzerDb(float levelDb) const noexcept;

    // The frequency a fraction `t` (0 to 1) of the way along the axis.
    static float frequencyAtFraction(float t) noexcept;
    // The inverse laws of the drags: positions outside the plot take the value at its nearest edge.
    float frequencyAtX(float x) const noexcept;
    float gainAtY(float y) const noexcept;

    const float left = inset;
    const float top = inset;
    const float width;
    const float height;
    const float right;
    const float bottom;
};
