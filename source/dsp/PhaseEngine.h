#pragma once

#include "dsp/ContinuousConvolver.h"
#include "dsp/KernelSet.h"
#include "dsp/PartitionedContinuousConvolver.h"
#include "dsp/RebuildWorker.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace SorvantaDSP
{
// The FIR path of the "Natural" and "Linear" phase modes: the background kernel designer, five
// zero-latency convolvers for Natural and five partitioned convolvers for Linear, run as a mid/side
// stage followed by a left/right stage (one channel: the Mid and then the Mono kernel).
class PhaseEngine
{
public:
    using KernelSet = SorvantaDSP::KernelSet;
    using RebuildWorker = SorvantaDSP::RebuildWorker;

    // Delay of each FIR chain: a flat response comes out as one tap this many samples late.
    static constexpr int naturalLatency = 1024;
    static constexpr int linearLatency = 9216;

    PhaseEngine();
    ~PhaseEngine();

    // Sizes everything for the block size and silences the convolvers' signal memory. At the rate of
    // the previous preparation the kernels in force stay (only the block size changed); at another
    // rate they go, and the chains are silent until kernels for the new rate are installed.
    void prepare(double sampleRate, int maxBlockSize);
    // Silences the convolvers' signal memory; kernels stay.
    void reset() noexcept;

    // Audio thread: the request the caller fills, then hands over.
    RebuildWorker::RequestSlot& stagingRequest() noexcept { return worker.staging; }
    void submitStagedRequest() noexcept { worker.submitStagedRequest(); }
    void tryPromoteAndNotify() noexcept { worker.tryPromoteAndNotify(); }

    // Audio thread, never waits: an empty set (kernel length 0) when nothing is taken. Nothing is taken
    // while the storage of the previous set has not yet gone back to the worker.
    KernelSet takeReadyKernelSet() noexcept;
    // Stages the set's kernels in the convolvers of its mode; false when the set cannot be current
    // here (empty, another mode, or designed at another rate) and was not installed.
    bool installKernelSet(const KernelSet& set) noexcept;
    // The same for a taken set that is discarded afterwards: prepared spectra are exchanged rather than
    // copied, and the set's storage (taps and spectra) goes back to the worker instead of being freed
    // on this thread. The set keeps its records (mode, rate, snapshot), not its storage.
    bool adoptKernelSet(KernelSet& set) noexcept;
    // Installs a set designed while no signal runs (the preparation): its kernels are in force at once,
    // without the crossfade an installation during playback makes.
    bool installKernelSetNow(const KernelSet& set) noexcept;

    // Non-realtime rendering only: waits up to `milliseconds` for the worker to publish a set (or for
    // a moment, when one is already waiting to be taken). True when woken by a publication.
    bool waitForPublishedSet(int milliseconds) noexcept { return worker.waitForPublishedSet(milliseconds); }

    // The chain of `phaseMode` (Natural or Linear) on the block, in place.
    void runFirChain(juce::AudioBuffer<float>& buffer, int phaseMode) noexcept;
    // The same chain on scratch copies, output discarded: keeps that mode's convolvers following the
    // signal so the mode can take over without a gap.
    void runWarmUpChain(const juce::AudioBuffer<float>& buffer, int phaseMode) noexcept;
    // Forgets the signal held in one mode's convolvers (kernels stay), so audio that is not
    // contiguous with the present is never played back.
    void clearChainSignal(int phaseMode) noexcept;

    // Rebuilds the left/right (and mono) stage's memory from the mid/side stage's input with the
    // kernels now in force. A warm-up that ran before those kernels existed fed that stage silence;
    // after this the chain plays valid output from its first block.
    void alignNaturalStages() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    RebuildWorker& workerForTesting() noexcept { return worker; }

private:
    void runNaturalChain(float* left, float* right, int numChannels, int numSamples,
                         bool keepOutput) noexcept;
    void runLinearChain(float* left, float* right, int numChannels, int numSamples) noexcept;
    // After a set is staged: lets its mode's Left and Right convolvers render together when the set's
    // two side kernels are the same.
    void shareSidesKernel(const KernelSet& set) noexcept;
    // Hands the retired set's storage to the worker; false while the worker's lock is busy or it has not
    // yet filed the storage handed back before.
    bool returnRetiredStorage() noexcept;

    RebuildWorker worker;
    // A taken set after installation, holding its storage until the worker's lock is free: freeing
    // blocks the worker allocated can make the allocator return pages to the system, which takes
    // milliseconds on a loaded machine.
    KernelSet retired;
    juce::AudioBuffer<float> scratch;
    std::vector<float> stageMid, stageSide, stageSum; // one transform length each
    double sampleRate = 0.0;                          // of the last preparation; 0 before the first
    int maxBlockSize = 512;
    std::array<ContinuousConvolver, kNumKernelChannels> continuousConvolvers;
    std::array<PartitionedContinuousConvolver, kNumKernelChannels> partitionedConvolvers;
};
} // namespace SorvantaDSP
