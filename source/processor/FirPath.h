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
// Threading: audio thread only (prepare while no callback runs). The designer is reached only through
// the phase engine's non-blocking hand-overs.
class FirPath
{
public:
    explicit FirPath(SorvantaDSP::PhaseEngine& engineToDrive) : engine(engineToDrive) {}

    void prepare(double sampleRate, int maxBlockSize) noexcept;

    // Request, installation, warm-ups and, in "Natural" and "Linear", the chain on `buffer`. Tells a
    // switch that is fading out whether kernels for its mode and these settings are in place.
    void run(juce::AudioBuffer<float>& buffer, PhaseModeSwitch& phaseSwitch,
             const FirDesignInputs& inputs) noexcept;

    // Whether the kernels in use were designed for `mode` and `snapshot` (always true in "Minimum").
    bool isResponseCurrent(int mode, const SorvantaDSP::ResponseSnapshot& snapshot) const noexcept;

private:
    void stageRequest(int numSamples, PhaseModeSwitch& phaseSwitch, const FirDesignInputs& inputs) noexcept;
    void makeRequest(int target, bool fadingOut, const FirDesignInputs& inputs) noexcept;
    void takeAndInstallKernels(PhaseModeSwitch& phaseSwitch, const FirDesignInputs& inputs) noexcept;
    void runChains(juce::AudioBuffer<float>& buffer, const PhaseModeSwitch& phaseSwitch) noexcept;

    SorvantaDSP::PhaseEngine& engine;
    double hostRate = 44100.0;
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
};
