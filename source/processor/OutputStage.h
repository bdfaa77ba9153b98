#pragma once

#include "processor/DryDelayLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

// The end of the audio callback: the per-sample gains (phase-switch gain, output trim with auto gain,
// polarity, the duck of whole-state changes) on the processed signal, and the bypass crossfade with
// the input delayed by the reported latency. Every switch is a linear ramp of its gain.
//
// Threading: audio thread only (prepare and reset while no callback runs).
class OutputStage
{
public:
    // Sets every ramp's length from the host rate and rests it at the given settings; the duck rests
    // at full gain.
    void prepare(double sampleRate, int maxBlockSize, bool bypassEngaged, bool polarityInverted,
                 float trimDb);
    // Forgets the dry signal; ramps and settings stay.
    void reset() noexcept;

    // Start of a block: the input goes into the dry line, the bypass and polarity ramps take their
    // targets, and the input delayed by `latency` is read while the bypass crossfade needs it.
    void beginBlock(const juce::AudioBuffer<float>& input, bool bypassEngaged, bool polarityInverted,
                    int latency) noexcept;

    // The output gain's target for this block: trim plus auto gain, silent at -100 dB or below.
    void setOutputGainDb(float totalDb) noexcept;

    // The duck of whole-state changes (driven by the state-change service).
    juce::LinearSmoothedValue<float>& getDuckGain() noexcept { return duckGain; }

    // Multiplies every sample by the phase-switch gain (advanced one step per sample while it moves),
    // the output gain, the polarity and the duck. SwitchGain offers isMoving(), getGain() and advance().
    template <typename SwitchGain>
    void applyGains(juce::AudioBuffer<float>& buffer, SwitchGain& switchGain) noexcept
    {
        const int numChannels = buffer.getNumChannels();
        const int numSamples = buffer.getNumSamples();
        float* const* channels = buffer.getArrayOfWritePointers();
        if (!switchGain.isMoving() && !outputGain.isSmoothing() && !polarityGain.isSmoothing() &&
            !duckGain.isSmoothing())
        {
            // Nothing moves: every sample gets the same product, so one vector multiply per channel does.
            const float gain = switchGain.getGain() * outputGain.getCurrentValue() *
                               polarityGain.getCurrentValue() * duckGain.getCurrentValue();
            for (int channel = 0; channel < numChannels; ++channel)
                juce::FloatVectorOperations::multiply(channels[channel], gain, numSamples);
            return;
        }
        for (int i = 0; i < numSamples; ++i)
        {
            const float switchValue = switchGain.advance();
            const float gain = switchValue * outputGain.getNextValue() * polarityGain.getNextValue() *
                               duckGain.getNextValue();
            for (int channel = 0; channel < numChannels; ++channel)
                channels[channel][i] *= gain;
        }
    }

    // The gains of a block that plays the isolate preview alone: the trim without auto gain, the
    // polarity and the duck advancing per sample, and the phase-switch gain as it stands. The output
    // gain ramps to the trim alone rather than jumping there, so entering and leaving the preview with
    // auto gain on (or moving the trim during it) glides over the output ramp instead of clicking.
    void applyPreviewGains(juce::AudioBuffer<float>& buffer, float trimDb, float switchGain) noexcept;

    // The bypass crossfade: processed x wet + delayed input x (1 - wet), on channels 0 and 1.
    void crossfadeWithDry(juce::AudioBuffer<float>& buffer) noexcept;

private:
    bool isSettledFullyWet() const noexcept
    {
        return !wetGain.isSmoothing() && wetGain.getCurrentValue() >= 1.0f;
    }

    DryDelayLine dryLine;
    bool bypassEngaged = false;
    juce::LinearSmoothedValue<float> wetGain;
    bool polarityInverted = false;
    juce::LinearSmoothedValue<float> polarityGain;
    juce::LinearSmoothedValue<float> outputGain;
    float targetDb = std::numeric_limits<float>::quiet_NaN(); // the output gain's last target, in dB
    float targetGain = 1.0f;                                  // ... and as a factor
    juce::LinearSmoothedValue<float> duckGain;
};
