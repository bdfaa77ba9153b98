#pragma once

#include "dsp/PhaseMode.h"
#include "processor/LatencyReporter.h"

#include <array>

// A change of "phaseMode" is never heard in the middle of the sound: the output fades to silence,
// waits there until kernels for the new mode and the current settings are installed (or a limit
// passes), commits the mode and reports its latency, waits (with a limit) until the host has applied
// that latency, waits until the new mode's signal path gives out audio that follows the present input
// (a FIR chain restarted from silence is silent for its latency), and fades back in from there over a
// length that grows with the new mode's kernels.
//
// The state machine moves one step per output sample (advance); a committed mode takes over the
// signal path at the next block. Threading: audio thread only (prepare while no callback runs).
class PhaseModeSwitch
{
public:
    explicit PhaseModeSwitch(LatencyReporter& reporterOfCommits) : reporter(reporterOfCommits) {}

    // Idle in `mode`, with the fade steps and wait limits of the host rate.
    void prepare(double sampleRate, int mode) noexcept;

    // The latency each mode will report when committed: 0 "Minimum" (or its oversampler's), 1
    // "Natural", 2 "Linear".
    void setModeLatencies(const std::array<int, 3>& latencies) noexcept { modeLatencies = latencies; }

    // Once per block: a request differing from the current and the pending mode starts a switch (or
    // redirects a running one); anything else changes nothing.
    void detectRequest(int requestedMode) noexcept;

    // While fading out: whether kernels for the pending mode and this block's settings are in place.
    void setPendingKernelsReady(bool ready) noexcept { pendingKernelsReady = ready; }

    // Once per block, before the first advance: the index in this block of the first sample the current
    // mode's signal path gives out fresh (0 when it already does).
    void setFirstFreshSample(int index) noexcept
    {
        firstFreshSample = index;
        sampleInBlock = 0;
    }

    // A non-realtime render does not wait for the host to apply the latency: the host cannot answer in
    // the middle of a render, and the output must not depend on when its message thread gets round to it.
    void setWaitsForHostLatency(bool waits) noexcept { waitsForHostLatency = waits; }

    // Once per output sample: the gain for that sample.
    float advance() noexcept;

    // Nothing moves while idle: the gain stays where it is.
    bool isMoving() const noexcept { return fadingOut || waitingForLatency || fadingIn; }
    float getGain() const noexcept { return gain; }
    int getCurrentMode() const noexcept { return currentMode; }
    int getPendingMode() const noexcept { return pendingMode; }
    bool isFadingOut() const noexcept { return fadingOut; }
    bool isFadingIn() const noexcept { return fadingIn; }
    // The mode kernels are wanted for: the pending one while fading out, else the current one.
    int getTargetMode() const noexcept { return fadingOut ? pendingMode : currentMode; }

private:
    void commit() noexcept;

    LatencyReporter& reporter;
    std::array<int, 3> modeLatencies{0, 1024, 9216};

    int currentMode = SorvantaDSP::Minimum;
    int pendingMode = SorvantaDSP::Minimum;
    bool fadingOut = false, waitingForLatency = false, fadingIn = false;
    bool pendingKernelsReady = false;
    bool waitsForHostLatency = true;
    // After a commit the fade-in waits for the new path's first fresh sample, which is known from the
    // next block on (the rest of the commit block still comes from the old path).
    bool awaitingFreshOutput = false;
    int firstFreshSample = 0, sampleInBlock = 0;
    float gain = 1.0f;
    float fadeOutStep = 1.0f;
    std::array<float, 3> fadeInSteps{1.0f, 1.0f, 1.0f};
    int kernelWaitCount = 0, kernelWaitLimit = 0;
    int latencyWaitCount = 0, latencyWaitLimit = 0;
};
