#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "analysis/KestranoAnalyzer.h"
#include "dsp/PhaseEngine.h"
#include "presets/PresetHost.h"
#include "presets/PresetManager.h"
#include "processor/ABCompareSlots.h"
#include "processor/AutoGainCompensation.h"
#include "processor/BandEngine.h"
#include "processor/BandParameterView.h"
#include "processor/FirDesignInputs.h"
#include "processor/FirPath.h"
#include "processor/IsolatePreview.h"
#include "processor/LatencyReporter.h"
#include "processor/OutputStage.h"
#include "processor/ParameterIDs.h"
#include "processor/ParameterLayout.h"
#include "processor/PhaseModeSwitch.h"
#include "processor/StateChangeService.h"

#include <array>
#include <atomic>
#include <functional>

// The plug-in instance the host drives. It owns the parameter tree, the preset manager, the analyzer
// and the engine objects, and its audio callback is the list of their stages.
//
// Threading: the host's audio thread calls processBlock; the preparation and reset run on the host's
// thread while no callback runs (a callback that begins during a preparation outputs silence). The
// message thread (or the host's thread for the state calls) runs construction, the state calls, the
// whole-state changes, auto gain and the latency updates; those meet the audio thread only through
// atomics and the engine's non-blocking hand-overs.
class SorvantaAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorParameter::Listener,
                               public PresetHost
{
public:
    static constexpr int kNumBands = SorvantaParams::kNumBands;
    static constexpr int kMaxLatencySamples = DryDelayLine::kMaxLatencySamples;

    SorvantaAudioProcessor();
    ~SorvantaAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
    {
        return SorvantaParams::createParameterLayout();
    }

    const juce::String getName() const override { return "Sorvanta"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept override { return apvts; }
    juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout() const override
    {
        return createParameterLayout();
    }

    void recomputeAutoGainCompensation() override { autoGain.recompute(); }

    // Whole-state changes: the output fades to silence, the change runs on the message thread, the
    // output fades back in. Answers false when the request was refused (another change is pending).
    bool requestDuckedStateChange(std::function<void()> change) override;
    // Runs `change` as one undo transaction named `transactionName`.
    void performAsSingleUndoStep(const juce::String& transactionName, std::function<void()> change) override;

    // Undo and redo of parameter edits, and whether each can act now (message thread). Each first takes
    // in an edit the parameter tree has not recorded yet, so it acts on the edit the user just made.
    // Undo and redo also bring the preset identity in line with the identity properties they restored.
    bool undo() { return stepThroughHistory(&StateChangeService::undo); }
    bool redo() { return stepThroughHistory(&StateChangeService::redo); }
    using UndoAvailability = StateChangeService::UndoAvailability;
    UndoAvailability undoAvailability() { return stateChanges.undoAvailability(); }

    // Swaps the live state with the stored compare slot, as a ducked change. False when refused.
    bool toggleABCompare();
    // Held by message-thread code that edits the preset identity on the state, so it can't interleave
    // with a host restoring or saving the state from its own thread.
    const juce::CriticalSection& getStateLock() const noexcept override { return stateLock; }
    // Keeps the stored slot's preset identity in step with a renamed (or deleted: empty key) user preset.
    void fixUpInactiveABSlotIdentity(const juce::String& origin, const juce::String& oldKey,
                                     const juce::String& newKey, const juce::String& newDisplayName) override;

    // Latency the host has been told about, readable from any thread.
    int getAppliedLatencySamples() const noexcept { return latencyReporter.getApplied(); }

    // Whether the FIR kernels in use were designed for the current settings (always true in "Minimum").
    // Audio thread, or between callbacks.
    bool isFirResponseCurrent() const noexcept;

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;
    std::atomic<float> autoGainCompensationDb{0.0f};
    std::atomic<int> isolatedBand{0};
    PresetManager presetManager;
    KestranoAnalyzer analyzer;
    // Read by the editor on the message thread, written under the state lock on the host's thread.
    std::atomic<bool> activeSlotIsA{true};

private:
    void prepareStages(double sampleRate, int maxBlockSize);
    void restartIfNoAudioSincePreparation();
    void processChunk(juce::AudioBuffer<float>& buffer) noexcept;
    // The minimum-phase path on `block` while "Minimum" is in force (heard, or followed while the
    // isolate preview plays); otherwise the path learns it missed the block.
    void runBandPathIfInForce(juce::AudioBuffer<float>& block) noexcept;
    void clearUnusedOutputChannels(juce::AudioBuffer<float>& buffer) const noexcept;
    // The auto-gain compensation this block applies.
    float currentAutoGainDb() noexcept;
    BandEngine::BandArray readBands() const noexcept;
    void handOffQuality(int quality) noexcept;
    std::array<int, 3> modeLatencies() const noexcept;
    // A fully isolated band: its listening filter alone, with the trim, polarity and duck.
    void processPreviewOnly(juce::AudioBuffer<float>& buffer) noexcept;
    // The last stage of every block: the bypass crossfade, the guard that turns non-finite samples into
    // silence (and clears the signal memory when it finds one), and the analyzer's output feed.
    void finishBlockOutput(juce::AudioBuffer<float>& buffer) noexcept;
    // Silences the filters', oversamplers' and convolvers' memory; settings, ramps and kernels stay.
    void clearSignalMemory() noexcept;
    void swapABSlots();
    bool stepThroughHistory(bool (StateChangeService::*step)());

    float readRaw(const std::atomic<float>* value, float fallback) const noexcept
    {
        return value != nullptr ? value->load(std::memory_order_relaxed) : fallback;
    }
    int readChoice(const std::atomic<float>* value, int fallback) const noexcept
    {
        return value != nullptr ? (int)value->load(std::memory_order_relaxed) : fallback;
    }
    bool readSwitch(const std::atomic<float>* value) const noexcept
    {
        return value != nullptr && value->load(std::memory_order_relaxed) >= 0.5f;
    }

    // Raw parameter values, looked up once.
    AllBandParameters bandParameters;
    std::atomic<float>* contourValue = nullptr;
    std::atomic<float>* tiltFreqValue = nullptr;
    std::atomic<float>* tiltGainValue = nullptr;
    std::atomic<float>* phaseModeValue = nullptr;
    std::atomic<float>* qualityValue = nullptr;
    std::atomic<float>* outputTrimValue = nullptr;
    std::atomic<float>* bypassValue = nullptr;
    juce::RangedAudioParameter* bypassParameter = nullptr;
    std::atomic<float>* polarityValue = nullptr;
    std::atomic<float>* autoGainValue = nullptr;

    // The stages of the audio callback.
    BandEngine bandEngine;
    FirDesignInputs firInputs;
    SorvantaDSP::PhaseEngine phaseEngine;
    FirPath firPath{phaseEngine};
    LatencyReporter latencyReporter{*this};
    PhaseModeSwitch phaseSwitch{latencyReporter};
    IsolatePreview isolatePreview{bandParameters};
    OutputStage outputStage;

    // The plug-in wrappers call the state functions on the host's thread: state, slots, the queued
    // change and undo grouping are serialised by this lock. The audio thread never takes it.
    juce::CriticalSection stateLock;

    // Message-thread services.
    AutoGainCompensation autoGain{autoGainCompensationDb, bandParameters, apvts, *this};
    StateChangeService stateChanges{apvts, stateLock};
    ABCompareSlots abSlots{apvts, activeSlotIsA};

    double preparedSampleRate = 44100.0;
    int preparedBlockSize = 512;
    bool prepared = false;
    std::atomic<bool> preparing{false};
    // Set by every audio callback, cleared by a preparation.
    std::atomic<bool> audioStarted{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SorvantaAudioProcessor)
};
