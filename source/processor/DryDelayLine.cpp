/*
 * Keeps a two-channel ring of recent input so that a block can be copied back into `delayed`, late
 * by up to kMaxLatencySamples. write appends each block and advances writeIndex. read then takes
 * the numSamples that end `delay` samples before the write position. prepare must run first, since
 * it sizes both buffers.
 */
#include "processor/DryDelayLine.h"

void DryDelayLine::prepare(int maxBlockSize)
{
    delayed.setSize(2, maxBlockSize);
    // The ring holds one whole block plus the largest delay, so a delayed read never reaches
    // samples already overwritten.
    length = maxBlockSize + kMaxLatencySamples;
    ring.setSize(2, length);
    ring.clear();
    writeIndex = 0;
}

void DryDelayLine::clear() noexcept
{
    // A buffer already known to be silent is not cleared again.
    if (!ring.hasBeenCleared())
        ring.clear();
    writeIndex = 0;
}

void DryDelayLine::write(const juce::AudioBuffer<float>& input) noexcept
{
    const int numChannels = input.getNumChannels();
    const int numSamples = input.getNumSamples();
    if (numChannels > 0 && numSamples > 0)
    {
        // Mono input fills channel 0 only; any wider input copies its first two channels.
        const int channelsToCopy = numChannels == 1 ? 1 : 2;
        for (int channel = 0; channel < channelsToCopy; ++channel)
            copyIntoRing(input.getReadPointer(channel), ring.getWritePointer(channel), writeIndex,
                         numSamples);
    }
    // The index advances even when no channels were copied, keeping the ring in step with time.
    writeIndex = (writeIndex + numSamples) % length;
}

void DryDelayLine::read(int numChannels, int numSamples, int latency) noexcept
{
    if (numChannels <= 0)
        return;

    const int delay = juce::jlimit(0, kMaxLatencySamples, latency);
    // C++ % keeps the sign of the dividend. For example, with writeIndex 100, delay 200 and 64
    // samples, the result is -164, which adding length brings into range.
    int start = (writeIndex - (delay + numSamples)) % length;
    if (start < 0)
        start += length;

    // This mirrors write: mono uses channel 0 only.
    const int channelsToCopy = numChannels == 1 ? 1 : 2;
    for (int channel = 0; channel < channelsToCopy; ++channel)
        copyOutOfRing(ring.getReadPointer(channel), start, delayed.getWritePointer(channel), numSamples);
}

// The ring is copied in at most two runs (up to its end, then from its start), not wrapped per sample.
void DryDelayLine::copyIntoRing(const float* source, float* destination, int index,
                                int numSamples) const noexcept
{
    while (numSamples > 0)
    {
        // Each run stops at the ring's end; the second run continues from index 0.
        const int run = juce::jmin(numSamples, length - index);
        juce::FloatVectorOperations::copy(destination + index, source, run);
        source += run;
        numSamples -= run;
        index = 0;
    }
}

void DryDelayLine::copyOutOfRing(const float* source, int index, float* destination,
                                 int numSamples) const noexcept
{
    while (numSamples > 0)
    {
        // Reading wraps the same way: first up to the ring's end, then from its start.
        const int run = juce::jmin(numSamples, length - index);
        juce::FloatVectorOperations::copy(destination, source + index, run);
        destination += run;
        numSamples -= run;
        index = 0;
    }
}
