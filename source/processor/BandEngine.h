#pragma once

#include "dsp/FilterBand.h"
#include "dsp/StereoPolyphaseOversampler.h"
#include "dsp/TiltEngine.h"
#include "processor/BandParameterView.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

// The minimum-phase signal path: the six filter bands and the tilt, optionally on an oversampled
// block. The hand-off writes each band's settings and glide targets once per block; a type change on
// bands 1 and 6 fades the band out with its old shape, commits the new type at silence and fades
// back in; a band taken out by another band's audition fades out and keeps following the signal so
// it comes back without a click.
//
// Threading: audio thread only (prepare and reset while no callback runs). Every oversampler is built
// by the preparation, so picking a quality on the audio thread allocates nothing. Stereo blocks take
// the vectorised oversampler, which gives the framework's samples bit for bit; the framework's
// oversamplers run mono blocks and report the latency.
class BandEngine
{
public:
    using BandArray = std::array<BandSettings, SorvantaParams::kNumBands>;

    // Bands glide from, fades rest at, and the type changes commit to the given settings.
    void prepare(double sampleRate, int maxBlockSize, const BandArray& bands);
    // Silences the filters' and oversamplers' memory; settings and ramps stay.
    void reset() noexcept;

    // Picks the oversamplers of "quality" (0 none, 1 twice, 2 or more four times); a newly picked
    // pair starts from silence. True when the pick changed.
    bool selectQuality(int quality) noexcept;
    // The latency the oversamplers add, in whole samples (0 at "Standard").
    int getOversamplingLatency(bool mono) const noexcept;

    // Once per block, in every phase mode: the bands' types, orders, contour, rate and glide targets
    // (for a buffer of `numChannels`), the type-change fades' targets and the tilt's design.
    void handOff(const BandArray& bands, bool smoothContour, float tiltFrequency, float tiltGainDb,
                 int numChannels) noexcept;

    // The path on the block, in place. The bands, their fades and glides advance only here. After a
    // skipped block the memory is silenced first.
    void process(juce::AudioBuffer<float>& buffer) noexcept;
    // A block the path does not take in (another phase mode is heard).
    void skip() noexcept { skippedBlock = true; }

    const SorvantaDSP::FilterBand& getBand(int index) const noexcept { return bands[(size_t)index]; }

    // Lets a test run stereo blocks through the framework's oversampler, to compare the two.
    void useFrameworkStereoOversamplerForTesting(bool useFramework) noexcept
    {
        frameworkStereo = useFramework;
    }

private:
    using Oversampler = juce::dsp::Oversampling<float>;

    // Up, the bands and the tilt at the oversampled rate, then down into the block.
    template <typename AnyOversampler>
    void processOversampled(AnyOversampler& oversampler, juce::dsp::AudioBlock<float>& block) noexcept;
    void processBands(float* const* channels, int numChannels, int numSamples, int factor) noexcept;
    bool canChainBands() const noexcept;
    void processOneBand(int index, float* const* channels, int numChannels, int numSamples,
                        int factor) noexcept;
    static int typeFadeIndex(int bandIndex) noexcept;

    std::array<SorvantaDSP::FilterBand, SorvantaParams::kNumBands> bands;
    SorvantaDSP::FilterBand::ChainCache steadyChainCache;
    SorvantaDSP::TiltEngine tilt;

    // Routing and audition as read by this block's hand-off.
    std::array<int, SorvantaParams::kNumBands> channelModes{};
    std::array<bool, SorvantaParams::kNumBands> auditioned{};
    bool anyAuditioned = false;

    // 1 = band in, 0 = taken out because another band is auditioned.
    std::array<juce::LinearSmoothedValue<float>, SorvantaParams::kNumBands> enableGains;
    std::array<bool, SorvantaParams::kNumBands> muted{};
    // Bands 1 and 6: the type choice in force and the fade around a change of it.
    std::array<int, 2> committedTypeChoices{-1, -1};
    std::array<juce::LinearSmoothedValue<float>, 2> typeChangeGains;
    juce::AudioBuffer<float> scratch; // 2 channels x 4 x the block size: the block at "Ultra"

    // [factor 2x, 4x][stereo, mono], and the pair in use.
    std::array<std::array<std::unique_ptr<Oversampler>, 2>, 2> oversamplers;
    Oversampler* stereoOversampler = nullptr;
    Oversampler* monoOversampler = nullptr;
    // [factor 2x, 4x], and the one in use.
    std::array<std::unique_ptr<SorvantaDSP::StereoPolyphaseOversampler>, 2> fastStereoOversamplers;
    SorvantaDSP::StereoPolyphaseOversampler* fastStereoOversampler = nullptr;
    bool frameworkStereo = false;
    int quality = -1;
    // A path that missed blocks (a FIR mode played in between) holds audio from the last time it ran,
    // which no longer joins the present: it starts again from silence, under the switch's fade-in.
    // Set until the first block too.
    bool skippedBlock = true;

    double hostRate = 44100.0;
};
