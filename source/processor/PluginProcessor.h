#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "analysis/KestranoAnalyzer.h"
#include "dsp/FilterBand.h"
#include "dsp/FilterDesign.h"
#include "dsp/PhaseEngine.h"
#include "dsp/RawBandSource.h"
#include "dsp/ResponseSnapshot.h"
#include "dsp/SnapshotTracker.h"
#include "dsp/TiltEngine.h"
#include "presets/PresetHost.h"
#include "presets/PresetManager.h"
#include "processor/BandParameterView.h"
#include "processor/LatencyReporter.h"
#include "processor/ParameterIDs.h"
#include "processor/ParameterLayout.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class SorvantaAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorParameter::Listener,
                               private juce::Timer,
                               public PresetHost
{
public:
    static constexpr int kNumBands = SorvantaParams::kNumBands;
    static constexpr int kMaxLatencySamples = 9216;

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
    int getNumPrograms() override { return 1; }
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

    void recomputeAutoGainCompensation() override;

    // Whole-state changes: the output fades to silence, the change runs on the message thread, the
    // output fades back in. Answers false when the request was refused (another change is pending).
    bool requestDuckedStateChange(std::function<void()> change) override;
    // Runs `change` as one undo transaction named `transactionName`.
    void performAsSingleUndoStep(const juce::String& transactionName, std::function<void()> change) override;

    // Swaps the live state with the stored compare slot, as a ducked change. False when refused.
    bool toggleABCompare();
    // Keeps the stored slot's preset identity in step with a renamed (or deleted: empty key) user preset.
    // Held by message-thread code that edits the preset identity on the state, so it can't interleave
    // with a host restoring or saving the state from its own thread.
    const juce::CriticalSection& getStateLock() const noexcept override { return stateLock; }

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
    class AutoGainRecomputeTimer : public juce::Timer
    {
    public:
        explicit AutoGainRecomputeTimer(SorvantaAudioProcessor& processor) : owner(processor) {}
        void timerCallback() override;

    private:
        SorvantaAudioProcessor& owner;
    };

    void timerCallback() override;

    void cacheParameterPointers();
    // Read dozens of times per block from every processor source file, so defined here to inline.
    float readRaw(const std::atomic<float>* value, float fallback) const noexcept
    {
        return value != nullptr ? value->load(std::memory_order_relaxed) : fallback;
    }
    int readChoice(const std::atomic<float>* value, int fallback) const noexcept
    {
        return value != nullptr ? (int)value->load(std::memory_order_relaxed) : fallback;
    }
    bool readSwitch(const std::atomic<float>* value, bool fallback) const noexcept
    {
        return value != nullptr ? value->load(std::memory_order_relaxed) >= 0.5f : fallback;
    }

    void processChunk(juce::AudioBuffer<float>& buffer);
    void writeDryRing(const juce::AudioBuffer<float>& buffer, int numSamples);
    void readDryDelayed(int numChannels, int numSamples);
    void copyIntoRing(const float* source, float* ring, int index, int numSamples) const noexcept;
    void copyOutOfRing(const float* ring, int index, float* destination, int numSamples) const noexcept;
    void applyGainStage(juce::AudioBuffer<float>& buffer, int numSamples);
    void finishBlockOutput(juce::AudioBuffer<float>& buffer, bool isPreviewPath);
    bool isSettledFullyWet() const noexcept
    {
        return !wetGain.isSmoothing() && wetGain.getCurrentValue() >= 1.0f;
    }
    void runSignalPath(juce::AudioBuffer<float>& buffer);

    // Band hand-off and minimum-phase path (PluginProcessorBands.cpp).
    void prepareBandFades(double sampleRate, int maxBlockSize);
    void handOffBandsAndTilt(int numChannels, int quality);
    void runMinimumPhasePath(juce::AudioBuffer<float>& buffer);
    void processBandsOnBlock(float* const* channels, int numChannels, int numSamples, int factor);
    void processOneBand(int bandIndex, float* const* channels, int numChannels, int numSamples, int factor);
    bool canChainBands() const noexcept;
    float advancePhaseSwitchGain() noexcept;
    bool updateStateChangeDuckHandoff();
    void resetStateChangeDuckForPreparation();
    bool isAudioIdle() const noexcept;
    void runQueuedStateChange();
    void releaseStateChangeDuck();
    void cancelQueuedStateChange();
    void flushParameterTreeIntoUndo();
    void applyRestoredSlots(const juce::ValueTree& slotA, const juce::ValueTree& slotB, bool slotAIsLive);
    void swapABSlots();

    void prepareRamps(double sampleRate);
    void buildOversamplers();
    void selectOversamplers(int quality) noexcept;
    int computeLatency(int phaseMode) const noexcept;

    std::array<SorvantaDSP::FilterBand, kNumBands> filterBands;
    SorvantaDSP::FilterBand::ChainCache steadyChainCache;
    std::array<juce::LinearSmoothedValue<float>, kNumBands> bandEnableGains;
    std::array<bool, kNumBands> bandMuted{};
    juce::AudioBuffer<float> bandScratchBuffer;
    std::array<int, 2> committedTypeChoices{-1, -1};
    std::array<juce::LinearSmoothedValue<float>, 2> typeChangeGains;
    bool anyBandAuditioned = false;
    SorvantaDSP::TiltEngine tiltEngine;
    std::atomic<float>* tiltFreqValue = nullptr;
    std::atomic<float>* tiltGainValue = nullptr;
    SorvantaDSP::PhaseEngine phaseEngine;
    std::atomic<float>* phaseModeValue = nullptr;

    // This block's FIR design inputs: the six bands' raw sections, the tilt's two sections at the host
    // rate, and the snapshot of everything that shapes the response.
    std::vector<SorvantaDSP::RawBandSource> rawBandSources;
    std::array<SorvantaDSP::RawSection, 2> rawTiltSections{};
    SorvantaDSP::ResponseSnapshot responseSnapshot{};

    // The FIR request's designs are redone only when what they are designed from changes; the
    // sections live in the band's rawBandSources record.
    struct RawDesignCache
    {
        SorvantaDSP::BandDesign design;
        double sampleRate = 0.0;
        int numSections = 0;
        bool valid = false;
    };
    std::array<RawDesignCache, kNumBands> rawDesignCache{};
    std::array<float, 3> rawTiltDesignedFrom{0.0f, 0.0f, -1.0f};

    int currentPhaseMode = 0;
    int pendingPhaseMode = 0;
    bool phaseFadingOut = false;
    bool phaseFadingIn = false;
    float phaseSwitchGain = 1.0f;

    // Phase-mode switch and FIR path (PluginProcessorPhase.cpp).
    void preparePhaseSwitch(double sampleRate);
    void detectPhaseModeRequest() noexcept;
    void runFirStages(juce::AudioBuffer<float>& buffer);
    void stageRebuildRequest(int numSamples) noexcept;
    void makeRebuildRequest(int target) noexcept;
    void takeAndInstallKernels() noexcept;
    void commitPhaseMode() noexcept;

    bool waitingForLatency = false;
    float phaseFadeOutStep = 1.0f;
    std::array<float, 3> phaseFadeInSteps{1.0f, 1.0f, 1.0f};
    int kernelWaitCount = 0, kernelWaitLimit = 0;
    int latencyWaitCount = 0, latencyWaitLimit = 0;
    bool pendingModeKernelsReady = false;
    SorvantaDSP::ResponseSnapshot requestedSnapshot{}, installedSnapshot{};
    bool requestedSnapshotValid = false, installedSnapshotValid = false;
    int requestedPhaseMode = 0, installedPhaseMode = 0;
    int rebuildCooldown = 0;
    std::array<int, 3> rebuildCooldownLength{};
    // Whether each FIR chain was fed the previous block; a chain that missed blocks restarts from silence.
    bool naturalChainFollowing = false, linearChainFollowing = false;
    bool naturalChainPlaying = false; // the previous block played the Natural chain

    std::atomic<float>* qualityValue = nullptr;
    // Every oversampler is built by the preparation, [factor 2x, 4x][stereo, mono], so a quality change
    // on the audio thread only picks another pair.
    std::array<std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 2>, 2> oversamplers;
    juce::dsp::Oversampling<float>* stereoOversampler = nullptr;
    juce::dsp::Oversampling<float>* monoOversampler = nullptr;
    int oversamplingQuality = -1;
    int preparedBlockSize = 512;
    LatencyReporter latencyReporter{*this};

    AllBandParameters bandParameters;
    std::atomic<float>* contourValue = nullptr;

    std::atomic<bool> autoGainDirty{true};
    AutoGainRecomputeTimer autoGainTimer{*this};

    std::atomic<float>* outputTrimValue = nullptr;
    juce::LinearSmoothedValue<float> outputGain;
    std::atomic<float>* bypassValue = nullptr;
    juce::RangedAudioParameter* bypassParameter = nullptr;
    bool bypassEngaged = false;
    juce::LinearSmoothedValue<float> wetGain;

    juce::AudioBuffer<float> dryDelayed;
    juce::AudioBuffer<float> dryRing;
    int dryRingWriteIndex = 0;
    int dryRingLength = 0;

    std::atomic<float>* polarityValue = nullptr;
    bool polarityInverted = false;
    juce::LinearSmoothedValue<float> polarityGain;

    std::atomic<float>* autoGainValue = nullptr;

    double preparedSampleRate = 44100.0;
    bool prepared = false;
    std::atomic<bool> preparing{false};

    std::array<std::array<SorvantaDSP::SnapshotTracker, 3>, kNumBands> bandSnapshotTrackers{};
    std::array<SorvantaDSP::SnapshotTracker, 2> tiltSnapshotTrackers{};

    int gestureDepth = 0;
    int undoSuppressionDepth = 0;

    juce::ValueTree abSlotA, abSlotB;

    std::atomic<bool> duckRequested{false};
    std::atomic<bool> duckedReady{false};
    std::atomic<bool> unduckRequested{false};
    std::atomic<bool> ducking{false};
    bool stateChangeQueued = false;
    std::atomic<bool> stateChangeArmed{false};
    std::function<void()> pendingStateChange;
    juce::LinearSmoothedValue<float> duckGain;
    // When the audio thread last took its half of the hand-off; a change must not wait on a stopped host.
    std::atomic<juce::uint32> lastAudioHandoffMs{0};
    std::atomic<bool> audioHandoffSeen{false};
    // The plug-in wrappers call the state functions on the host's thread: state, slots, the queued
    // change and undo grouping are serialised by this lock. The audio thread never takes it.
    juce::CriticalSection stateLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SorvantaAudioProcessor)
};
