#include "processor/OutputStage.h"

#include "processor/Ramps.h"

#include <cmath>

namespace
{
float gainForDecibels(float decibels) noexcept
{
    return decibels > -100.0f ? std::pow(10.0f, 0.05f * decibels) : 0.0f;
}
} // namespace

void OutputStage::prepare(double sampleRate, int maxBlockSize, bool bypassOn, bool polarityOn, float trimDb)
{
    dryLine.prepare(maxBlockSize);

    const int switchLength = Ramps::switchLength(sampleRate);
    bypassEngaged = bypassOn;
    Ramps::rest(wetGain, switchLength, bypassEngaged ? 0.0f : 1.0f);
    polarityInverted = polarityOn;
    Ramps::rest(polarityGain, switchLength, polarityInverted ? -1.0f : 1.0f);
    // Auto gain is not included: the first block's target brings it in through the ramp.
    Ramps::rest(outputGain, Ramps::outputGainLength(sampleRate), gainForDecibels(trimDb));
    Ramps::rest(duckGain, switchLength, 1.0f);
}

void OutputStage::reset() noexcept
{
    dryLine.clear();
}

void OutputStage::beginBlock(const juce::AudioBuffer<float>& input, bool bypassOn, bool polarityOn,
                             int latency) noexcept
{
    dryLine.write(input);

    if (bypassOn != bypassEngaged)
    {
        wetGain.setTargetValue(bypassOn ? 0.0f : 1.0f);
        bypassEngaged = bypassOn;
    }

    // Fully wet with no crossfade running, the output takes none of the dry signal.
    if (!isSettledFullyWet())
        dryLine.read(input.getNumChannels(), input.getNumSamples(), latency);

    if (polarityOn != polarityInverted)
    {
        polarityGain.setTargetValue(polarityOn ? -1.0f : 1.0f);
        polarityInverted = polarityOn;
    }
}

void OutputStage::setOutputGainDb(float totalDb) noexcept
{
    // The total rests for long stretches, so the conversion is redone only when it moves.
    if (!(totalDb == targetDb))
    {
        targetDb = totalDb;
        targetGain = gainForDecibels(totalDb);
    }
    outputGain.setTargetValue(targetGain);
}

void OutputStage::applyPreviewGains(juce::AudioBuffer<float>& buffer, float trimDb, float switchGain) noexcept
{
    // The phase switch does not move while the preview plays: its gain is held as it stands.
    struct HeldSwitchGain
    {
        float gain;
        bool isMoving() const noexcept { return false; }
        float getGain() const noexcept { return gain; }
        float advance() const noexcept { return gain; }
    } held{switchGain};

    setOutputGainDb(trimDb);
    applyGains(buffer, held);
}

void OutputStage::crossfadeWithDry(juce::AudioBuffer<float>& buffer) noexcept
{
    if (isSettledFullyWet())
        return;

    const int numSamples = buffer.getNumSamples();
    float* const* channels = buffer.getArrayOfWritePointers();
    const int dryChannels = juce::jmin(buffer.getNumChannels(), 2);
    if (!wetGain.isSmoothing())
    {
        // A settled crossfade mixes with one weight: the same arithmetic in a loop that vectorises.
        const float wet = wetGain.getCurrentValue();
        for (int channel = 0; channel < dryChannels; ++channel)
        {
            float* out = channels[channel];
            const float* dry = dryLine.getDelayed(channel);
            for (int i = 0; i < numSamples; ++i)
                out[i] = out[i] * wet + dry[i] * (1.0f - wet);
        }
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        const float wet = wetGain.getNextValue();
        for (int channel = 0; channel < dryChannels; ++channel)
            channels[channel][i] = channels[channel][i] * wet + dryLine.getDelayed(channel)[i] * (1.0f - wet);
    }
}
