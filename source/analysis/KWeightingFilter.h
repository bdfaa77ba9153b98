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

    // Weights `numSamples` of both channels and adds each weighted sample's square (in double
    // precision) to its channel's sum; the same arithmetic as processSample, with the states held in
    // registers for the whole run.
    void processStereoSquares(const float* left, const float* right, int numSamples, double& leftSum,
                              double& rightSum) noexcept
    {
        State l0 = states[0][0], l1 = states[0][1], r0 = states[1][0], r1 = states[1][1];
        double sumL = leftSum, sumR = rightSum;
        for (int i = 0; i < numSamples; ++i)
        {
            const double l = runSection(highPass, l1, runSection(shelf, l0, left[i]));
            const double r = runSection(highPass, r1, runSection(shelf, r0, right[i]));
            sumL += l * l;
            sumR += r * r;
        }
        states[0][0] = l0;
        states[0][1] = l1;
        states[1][0] = r0;
        states[1][1] = r1;
        leftSum = sumL;
        rightSum = sumR;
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
