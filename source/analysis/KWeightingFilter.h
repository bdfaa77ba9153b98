#pragma once

namespace kestrano::dsp
{
// The two-stage loudness weighting (high-frequency shelf, then low-cut) for two
// channels, designed for any sample rate. Runs in single precision;
// coefficients are normalised so a0 = 1.
class KWeightingFilter
{
public:
    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    static Coefficients designShelf(double sampleRate) noexcept;
    static Coefficients designHighPass(double sampleRate) noexcept;

    // Designs both stages for `sampleRate` and clears the states.
    void prepare(double sampleRate) noexcept;
    void reset() noexcept;

    // A channel whose states went non-finite would stay silent or poisoned
    // forever: restart it.
    void restartNonFiniteChannels() noexcept;

    float processSample(int channel, float x) noexcept
    {
        auto& s = states[channel];
        return runSection(highPass, s[1], runSection(shelf, s[0], x));
    }

    const Coefficients& getShelf() const noexcept { return shelf; }
    const Coefficients& getHighPass() const noexcept { return highPass; }

private:
    struct State
    {
        float z1 = 0.0f, z2 = 0.0f;
    };

    static float runSection(const Coefficients& c, State& s, float x) noexcept
    {
        const float y = c.b0 * x + s.z1;
        s.z1 = c.b1 * x - c.a1 * y + s.z2;
        s.z2 = c.b2 * x - c.a2 * y;
        return y;
    }

    Coefficients shelf, highPass;
    State states[2][2]{};
};
} // namespace kestrano::dsp
