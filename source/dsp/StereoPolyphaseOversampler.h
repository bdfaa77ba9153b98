#pragma once

#include "dsp/CpuFeatures.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace SorvantaDSP
{
// Two- or four-times oversampling of a stereo block with the framework's maximum-quality polyphase
// IIR half-band filters and its integer-latency fractional delay, giving the same samples, bit for
// bit, as juce::dsp::Oversampling<float> built for two channels with filterHalfBandPolyphaseIIR,
// maximum quality and integer latency. The framework runs each channel and each polyphase branch on
// its own with the filter memory in RAM; here the two channels and the two branches are the four
// lanes of one vector, every lane doing the framework's operations in the framework's order (no fused
// multiply-add), and the memory stays in registers for a whole block.
//
// Threading: construction and prepare() allocate (call them while no audio callback runs); reset(),
// processSamplesUp() and processSamplesDown() are for the audio thread and never allocate.
class StereoPolyphaseOversampler
{
public:
    // One half-band stage oversamples twice, two stages four times.
    explicit StereoPolyphaseOversampler(int numStages);

    // Sizes the buffers for blocks of up to maxBlockSize host samples and silences the memory.
    void prepare(int maxBlockSize);
    void reset() noexcept;

    int getOversamplingFactor() const noexcept { return 1 << (int)stages.size(); }
    // The filters' latency plus the fractional delay that rounds it up to whole samples, in host samples.
    float getLatencyInSamples() const noexcept { return uncompensatedLatency + fractionalDelay; }

    // Upsamples the block's two channels; the result lives in this object until the next call.
    juce::dsp::AudioBlock<float> processSamplesUp(const juce::dsp::AudioBlock<const float>& input) noexcept;
    // Downsamples the upsampled block (as changed in place since processSamplesUp) into output.
    void processSamplesDown(juce::dsp::AudioBlock<float>& output) noexcept;

    // Per branch and section, the allpass coefficients and memory of the four lanes: left direct,
    // right direct, left delayed, right delayed. The delayed branch may have one section fewer; its
    // lanes pass the last section by.
    struct AllpassBranches
    {
        static constexpr int kMaxSections = 4;
        int sections = 0;
        bool delayedHasOneLess = false;
        alignas(16) std::array<float, 4 * kMaxSections> coefficients{};
        alignas(16) std::array<float, 4 * kMaxSections> memory{};
    };

private:
    struct HalfBandStage
    {
        AllpassBranches up, down;
        std::array<float, 2> downDelayedOutput{}; // the delayed branch's last output, per channel
        float latency = 0.0f;
    };

    void designStage(HalfBandStage& stage, float transitionUp, float stopbandUpDb, float transitionDown,
                     float stopbandDownDb);
    void designFractionalDelay();

    std::vector<HalfBandStage> stages;
    juce::AudioBuffer<float> upsampled; // the block at the full rate, one channel each
    int maxBlock = 0;

    float uncompensatedLatency = 0.0f;
    float fractionalDelay = 0.0f;
    float thiranAlpha = 0.0f;
    std::array<float, 2> thiranLastInput{}, thiranLastOutput{};
};
} // namespace SorvantaDSP
