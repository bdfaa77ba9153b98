#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/FilterDesign.h"
#include "dsp/SkewedStereoCascade.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>

namespace SorvantaDSP
{
// One equalizer band of the minimum-phase path: up to eight cascaded sections per channel, gliding
// frequency, gain and Q, redesigned every 16 processed samples while anything moves. Every redesign
// carries each section's memory over to its new coefficients (SectionMemoryTransfer), so that no
// move, however large or sudden, makes the output burst.
class FilterBand
{
public:
    static constexpr int kDesignInterval = 16;

    void prepare(const juce::dsp::ProcessSpec& spec);
    void reset();

    // Filters channels 0 and 1 (or the single channel) in place, routed by `mode`.
    void process(juce::AudioBuffer<float>& buffer, int mode);
    void process(float* const* channels, int numChannels, int numSamples, int mode);

    // No ramp moves, so a whole block would be filtered with one design.
    bool isSteady() const noexcept
    {
        return !frequency.isSmoothing() && !gainDb.isSmoothing() && !q.isSmoothing();
    }

    static constexpr int kMaxChainedBands = 6;

    // The chained bands' sections as last packed for the skewed pipeline, and what they were packed
    // from: a chain whose designs did not change is not packed again.
    struct ChainCache
    {
        SkewedStereoCascade cascade;
        std::array<const FilterBand*, kMaxChainedBands> bands{};
        std::array<std::uint64_t, kMaxChainedBands> designSerials{};
        int numBands = -1;
    };

    // Filters a stereo block through several steady bands in turn, with exactly the result of calling
    // process(..., Stereo) on each of them in order; on processors with fused multiply-add it runs
    // every band's sections in one pass over the samples, so the bands' recursions overlap.
    static void processSteadyStereoChain(FilterBand* const* bands, int numBands, float* left, float* right,
                                         int numSamples, ChainCache& cache) noexcept;

    int getNumActiveSections() const noexcept { return numActiveSections; }
    const BiquadSection& getSection(int index) const noexcept { return sections[(size_t)index]; }

    juce::LinearSmoothedValue<float> frequency, gainDb, q;
    int type = Bell;
    int order = 1;
    bool smoothContour = false;
    double sampleRate = 44100.0;

private:
    void advanceAndDesign(int numSamples) noexcept;
    void filterSubBlock(float* const* channels, int numChannels, int start, int length, int mode) noexcept;
    bool isPassingThrough() const noexcept;
    static bool runSkewedChain(FilterBand* const* bands, int numBands, float* left, float* right,
                               int numSamples, ChainCache& cache) noexcept;
#if JUCE_USE_SIMD
    void filterStereoPacked(float* left, float* right, int length) noexcept;
#endif

    std::array<BiquadSection, kMaxBandSections> sections{};
    std::array<std::array<BiquadState, kMaxBandSections>, 2> states{};
    std::array<RawSection, kMaxBandSections> designScratch{};
    int numActiveSections = 1;
    bool identityDesign = false; // every active section passes its input unchanged (a 0 dB bell or shelf)

    // What the sections were last designed from and at which rate; a sub-block that would design
    // exactly the same sections skips the trigonometry.
    BandDesign designedFrom;
    double designedRate = 0.0;
    bool designValid = false;
    std::uint64_t designSerial = 0; // counts every change of the sections' coefficients
};
} // namespace SorvantaDSP
