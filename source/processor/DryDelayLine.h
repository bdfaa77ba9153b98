#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The input of the last blocks, read back delayed by the latency the host was told about, so the
// bypass crossfade mixes the processed signal with the input it came from. Channels 0 and 1 only.
//
// Threading: audio thread only (prepare and clear while no callback runs).
class DryDelayLine
{
public:
    // The largest latency the processor reports ("Linear").
    static constexpr int kMaxLatencySamples = 9216;

    void prepare(int maxBlockSize);
    void clear() noexcept;

    void write(const juce::AudioBuffer<float>& input) noexcept;
    // The block just written, delayed by `latency` samples (clamped to 0..kMaxLatencySamples).
    void read(int numChannels, int numSamples, int latency) noexcept;

    const float* getDelayed(int channel) const noexcept { return delayed.getReadPointer(channel); }

private:
    void copyIntoRing(const float* source, float* destination, int index, int numSamples) const noexcept;
    void copyOutOfRing(const float* source, int index, float* destination, int numSamples) const noexcept;

    juce::AudioBuffer<float> ring;
    juce::AudioBuffer<float> delayed;
    int writeIndex = 0;
    int length = 1;
};
