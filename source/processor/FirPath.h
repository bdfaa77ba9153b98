#pragma once

#include "dsp/PhaseEngine.h"
#include "processor/FirDesignInputs.h"
#include "processor/PhaseModeSwitch.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The FIR side of every block: decides whether the kernel designer needs a new request (for the mode
// a running switch is heading to, else the current one), takes and installs finished kernels, keeps
// the convolvers of a mode about to take over following the signal, and runs the chain of the
// current FIR mode on the block.
//
// In real time nothing waits: a block plays with the kernels in place while newer ones are designed.
// A non-realtime render instead waits (up to kOfflineWaitMs) until the kernels match the block's
// settings, so its output does not depend on how fast the designer is: two renders are identical.
//
// Threading: audio thread only (prepare and installFirstKernels while no callback runs). In real time
// the designer is reached only through the phase engine's non-blocking hand-overs.
class FirPath
{
public:
    static constexpr int kOfflineWaitMs = 2000;

    explicit FirPath(SorvantaDSP::PhaseEngine& engineToDrive) : engine(engineToDrive) {}

    // Starts the chains from silence. At the rate of the previous preparation the installed kernels
    // stay in force (the engine keeps them), so their record stays too.
    void prepare(double sampleRate, int maxBlockSize) noexcept;
    // Preparation: when no kernels for `mode` and these settings are installed, designs them on the
    // calling thread and puts them in force, so the first block already plays them.
    void installFirstKernels(int mode, const FirDesignInputs& inputs);

    // Request, installation, warm-ups and, in "Natural" and "Linear", the chain on `buffer`. Tells a
    // switch that is fading out whether kernels for its mode and these settings are in place, and the
    // switch where the current path's output turns fresh.
    void run(juce::AudioBuffer<float>& buffer, PhaseModeSwitch& phaseSwitch, const FirDesignInputs& inputs,
             bool realtime) noexcept;

    // A block the path is not heard in (the isolate preview plays alone): every chain the path would run
    // takes the input in on scratch copies, so when the path is heard again it plays only audio from the
    // present, never what it held from before. No request, installation or switch step happens here.
    void follow(const juce::AudioBuffer<float>& input, const PhaseModeSwitch& phaseSwitch) noexcept;

    // Whether the kernels in use were designed for `mode` and `snapshot` (always true in "Minimum").
    bool isResponseCurrent(int mode, const SorvantaDSP::ResponseSnapshot& snapshot) const noexcept;

private:
    void stageRequest(int numSamples, PhaseModeSwitch& phaseSwitch, const FirDesignInputs& inputs,
                      bool realtime) noexcept;
    void makeRequest(int target, bool paced, const FirDesignInputs& inputs) noexcept;
    void takeAndInstallKernels(PhaseModeSwitch& phaseSwitch, const FirDesignInputs& inputs) noexcept;
    void waitForCurrentKernels(PhaseModeSwitch& phaseSwitch, const FirDesignInputs& inputs) noexcept;
    void recordInstalled(const SorvantaDSP::KernelSet& set) noexcept;
    void runChains(juce::AudioBuffer<float>& buffer, PhaseModeSwitch& phaseSwitch) noexcept;

    struct ChainFeeds
    {
        bool linear = false, natural = false;               // the chains that take this block in
        bool towardsLinear = false, towardsNatural = false; // a switch to that mode is fading out
    };
    // Which chains follow the signal this block; a chain that missed blocks starts from silence.
    ChainFeeds startChainFeeds(const PhaseModeSwitch& phaseSwitch) noexcept;
    void countFed(const ChainFeeds& feeds, int numSamples) noexcept;

    SorvantaDSP::PhaseEngine& engine;
    double hostRate = 0.0; // of the last preparation; 0 before the first
    int blockSize = 512;

    // What was last asked for and what is installed, each by mode and settings.
    SorvantaDSP::ResponseSnapshot requestedSnapshot{}, installedSnapshot{};
    bool requestedSnapshotValid = false, installedSnapshotValid = false;
    int requestedMode = 0, installedMode = 0;
    // Samples until the next request may go out while nothing is switching: paces a sweep.
    int rebuildCooldown = 0;
    std::array<int, 3> rebuildCooldownLength{};

    // Whether each chain was fed the previous block; a chain that missed blocks restarts from silence.
    bool naturalChainFollowing = false, linearChainFollowing = false;
    bool naturalChainPlaying = false; // the previous block played the Natural chain
    // Samples each chain has taken in since it last started from silence.
    juce::int64 naturalSamplesFed = 0, linearSamplesFed = 0;
};
