#pragma once

#include "dsp/EQCurve.h"
#include "processor/BandParameterView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <array>

// When "autoGain" is on, the output gain makes up for the equalizer's average boost or cut: the
// compensation is minus the mean of the combined response (six bands and tilt) at 24 frequencies
// spread evenly on a logarithmic axis from 20 Hz to 20 kHz, within +-24 dB. Any parameter change marks
// it stale; a 33 ms timer recomputes a stale value, so a burst of automation costs one computation per
// tick.
//
// Threading: markStale from any thread (one atomic store); recompute on the message thread or the
// thread that prepares the plug-in. The audio thread calls recomputeIfStale only while the host renders
// offline, so each block of a bounce uses the compensation of its own settings whatever the message
// thread is doing; it then shares a lock with the timer (in real time it never computes nor locks).
// The computation allocates nothing. The result is published through the atomic the audio callback
// reads once per block.
class AutoGainCompensation : private juce::Timer
{
public:
    static constexpr float kMaxCompensationDb = 24.0f;
    static constexpr int kTimerPeriodMs = 33;

    AutoGainCompensation(std::atomic<float>& publishedDb, const AllBandParameters& bands,
                         juce::AudioProcessorValueTreeState& parameterTree,
                         const juce::AudioProcessor& processor);
    ~AutoGainCompensation() override;

    void startRecomputing() { startTimer(kTimerPeriodMs); }
    void markStale() noexcept { stale.store(true); }
    // Computes from the current parameters at the host rate (44.1 kHz before the host set one).
    void recompute();
    // Computes when a parameter changed since the last computation.
    void recomputeIfStale();

    // The compensation of a setting, in dB; 0 for a response that is not finite.
    static float
    compensationFor(const std::array<SorvantaDSP::BandDisplayParams, SorvantaParams::kNumBands>& bands,
                    float tiltFrequency, float tiltGainDb, bool smoothContour, double sampleRate);
    static constexpr int kNumQueryFrequencies = 24;
    static const std::array<float, kNumQueryFrequencies>& queryFrequencies();

private:
    void timerCallback() override;

    std::atomic<float>& published;
    const AllBandParameters& bandParameters;
    const juce::AudioProcessor& owner;
    std::atomic<float>* tiltFrequencyValue = nullptr;
    std::atomic<float>* tiltGainValue = nullptr;
    std::atomic<float>* contourValue = nullptr;
    std::atomic<bool> stale{true};
    // Orders the computations of the timer and of an offline render, so a newer setting's result is
    // never overwritten by an older one still being computed.
    juce::CriticalSection computing;
};
