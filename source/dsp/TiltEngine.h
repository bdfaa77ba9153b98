#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/CpuFeatures.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace SorvantaDSP
{
// The global tilt of the minimum-phase path: a low shelf then a high shelf on each of two channels.
class TiltEngine
{
public:
    void prepare();
    void reset();

    // Designs both stages from the pivot and tilt gain at the processing rate; skips the design when
    // nothing changed since the last block.
    void design(double pivot, double tiltGainDb, double sampleRate);

    void process(juce::AudioBuffer<float>& buffer);
    void process(float* const* channels, int numChannels, int numSamples);

    const BiquadSection& getLowShelf() const noexcept { return lowShelf; }
    const BiquadSection& getHighShelf() const noexcept { return highShelf; }

private:
    BiquadSection lowShelf, highShelf;
    std::array<std::array<BiquadState, 2>, 2> states{}; // [channel][stage]
    bool isPassingThrough(int numChannels) const noexcept;
#if SORVANTA_SSE2
    void processStereoPacked(float* left, float* right, int numSamples) noexcept;
#endif

    bool identityDesign = true;
    double designedPivot = 0.0, designedGainDb = 0.0, designedRate = 0.0;
    bool designValid = false;
};
} // namespace SorvantaDSP
