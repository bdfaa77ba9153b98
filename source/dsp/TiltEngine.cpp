#include "dsp/TiltEngine.h"

#include "dsp/FilterDesign.h"

namespace SorvantaDSP
{
void TiltEngine::prepare()
{
    lowShelf = BiquadSection{};
    highShelf = BiquadSection{};
    identityDesign = true;
    designValid = false;
    reset();
}

void TiltEngine::reset()
{
    for (auto& channel : states)
        for (auto& stage : channel)
            stage.clear();
}

void TiltEngine::design(double pivot, double tiltGainDb, double sampleRate)
{
    if (designValid && pivot == designedPivot && tiltGainDb == designedGainDb && sampleRate == designedRate)
        return;

    RawSection low, high;
    designTiltSections(pivot, tiltGainDb, sampleRate, low, high);
    lowShelf = BiquadSection::fromRaw(low);
    highShelf = BiquadSection::fromRaw(high);
    const auto isIdentity = [](const BiquadSection& c)
    {
        return c.b0 == 1.0 && c.b1 == c.a1 && c.b2 == c.a2;
    };
    identityDesign = isIdentity(lowShelf) && isIdentity(highShelf);
    designedPivot = pivot;
    designedGainDb = tiltGainDb;
    designedRate = sampleRate;
    designValid = true;
}

void TiltEngine::process(juce::AudioBuffer<float>& buffer)
{
    process(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

bool TiltEngine::isPassingThrough(int numChannels) const noexcept
{
    if (!identityDesign)
        return false;
    for (int channel = 0; channel < juce::jmin(2, numChannels); ++channel)
        for (const auto& stage : states[(size_t)channel])
            if (stage.s1 != 0.0 || stage.s2 != 0.0)
                return false;
    return true;
}

void TiltEngine::process(float* const* channels, int numChannels, int numSamples)
{
    // A flat tilt with empty memory returns its input exactly: skip the arithmetic.
    if (isPassingThrough(numChannels))
        return;
    for (int channel = 0; channel < juce::jmin(2, numChannels); ++channel)
    {
        float* x = channels[channel];
        auto& low = states[(size_t)channel][0];
        auto& high = states[(size_t)channel][1];
        for (int i = 0; i < numSamples; ++i)
            x[i] = (float)high.tick(highShelf, low.tick(lowShelf, (double)x[i]));
    }
}
} // namespace SorvantaDSP
