/*
 * Runs the FIR equalizer chains: a stereo block is split into mid and side, each is filtered by
 * its own convolver, and the result is rebuilt into left and right and filtered again by the
 * Left/Right pair; a one-channel block goes through the Mid and then the Mono convolver. Natural
 * mode uses the continuous convolvers and Linear the partitioned ones. Kernel sets come from the
 * rebuild worker through takeReadyKernelSet, are staged by installKernelSet or adoptKernelSet, and
 * a taken set's storage is handed back to the worker through the retired set. prepare must run
 * before any chain, since it sizes the scratch and stage buffers that the chains and
 * alignNaturalStages write into.
 */
#include "dsp/PhaseEngine.h"

#include "dsp/PhaseMode.h"

namespace SorvantaDSP
{
PhaseEngine::PhaseEngine()
{
    // The worker runs for the engine's whole life and sleeps until a request is handed over.
    worker.startThread(juce::Thread::Priority::highest);
}

PhaseEngine::~PhaseEngine()
{
    // Waits up to 2000 ms for the worker's loop to notice the exit request.
    worker.stopThread(2000);
}

void PhaseEngine::prepare(double rate, int maxBlock)
{
    // Compared before the assignment below; sampleRate starts at 0, so the first preparation at
    // any nonzero rate counts as a change.
    const bool rateChanged = rate != sampleRate;
    sampleRate = rate;
    // Clamped to at least 1, so the scratch buffer and convolvers are never sized for zero
    // samples.
    maxBlockSize = juce::jmax(1, maxBlock);
    // Channels 0 and 1 hold mid and side; channels 6 and 7 hold the warm-up copies.
    scratch.setSize(8, maxBlockSize);
    scratch.clear();
    // Drops any request the worker has not yet copied, along with a pending staged one.
    worker.discardHandedOverRequest();
    for (auto& convolver : continuousConvolvers)
        convolver.prepare(maxBlockSize);
    // alignNaturalStages hands these three buffers to each continuous convolver, so they are sized
    // to one transform length.
    const size_t historyLength = (size_t)continuousConvolvers[MidKernel].getFftSize();
    stageMid.assign(historyLength, 0.0f);
    stageSide.assign(historyLength, 0.0f);
    stageSum.assign(historyLength, 0.0f);
    for (auto& convolver : partitionedConvolvers)
        convolver.prepare(maxBlockSize);

    // Kernels kept across a rate change would put every corner at the wrong frequency;
    // installKernelSet also refuses sets designed at another rate.
    if (rateChanged)
    {
        for (auto& convolver : continuousConvolvers)
            convolver.clearKernel();
        for (auto& convolver : partitionedConvolvers)
            convolver.clearKernel();
    }
}

bool PhaseEngine::installKernelSetNow(const KernelSet& set) noexcept
{
    if (!installKernelSet(set))
        return false;
    // Only the convolvers of the set's mode were staged, so only they commit; the other mode's
    // kernels are left as they were.
    if (set.phaseMode == Linear)
        for (auto& convolver : partitionedConvolvers)
            convolver.commitStagedKernel();
    else
        for (auto& convolver : continuousConvolvers)
            convolver.commitStagedKernel();
    return true;
}

void PhaseEngine::reset() noexcept
{
    clearChainSignal(Natural);
    clearChainSignal(Linear);
}

void PhaseEngine::clearChainSignal(int phaseMode) noexcept
{
    if (phaseMode == Natural)
        for (auto& convolver : continuousConvolvers)
            convolver.reset();
    else if (phaseMode == Linear)
        for (auto& convolver : partitionedConvolvers)
            convolver.reset();
}

void PhaseEngine::alignNaturalStages() noexcept
{
    const size_t length = stageMid.size();
    // The Mono stage follows Mid in the one-channel chain, so it gets the mid history unchanged;
    // Left gets mid plus side and Right mid minus side, as runNaturalChain rebuilds them. Example:
    // mid 0.5 and side 0.25 give left 0.75 and right 0.25.
    continuousConvolvers[MidKernel].renderHistory(stageMid.data());
    continuousConvolvers[SideKernel].renderHistory(stageSide.data());
    continuousConvolvers[MonoKernel].replaceHistory(stageMid.data());
    for (size_t i = 0; i < length; ++i)
        stageSum[i] = stageMid[i] + stageSide[i];
    continuousConvolvers[LeftKernel].replaceHistory(stageSum.data());
    for (size_t i = 0; i < length; ++i)
        stageSum[i] = stageMid[i] - stageSide[i];
    continuousConvolvers[RightKernel].replaceHistory(stageSum.data());
}

bool PhaseEngine::installKernelSet(const KernelSet& set) noexcept
{
    // Before the first prepare sampleRate is 0, so every set with a real rate is refused.
    if (set.kernelLength <= 0 || set.sampleRate != sampleRate)
        return false;

    if (set.phaseMode == Linear)
    {
        for (int c = 0; c < kNumKernelChannels; ++c)
        {
            auto& convolver = partitionedConvolvers[(size_t)c];
            // Falls back to the raw taps when the convolver does not take the prepared spectrum.
            if (!convolver.setPreparedKernel(set.prepared[(size_t)c]))
                convolver.setKernel(set.kernels[(size_t)c]);
        }
        // Runs after all five kernels are staged, because it links Right to the kernel Left has
        // just staged.
        shareSidesKernel(set);
        return true;
    }
    if (set.phaseMode == Natural)
    {
        for (int c = 0; c < kNumKernelChannels; ++c)
        {
            const auto& kernel = set.kernels[(size_t)c];
            continuousConvolvers[(size_t)c].setKernel(kernel.data(), (int)kernel.size());
        }
        shareSidesKernel(set);
        return true;
    }
    // Minimum or any other mode has no FIR chain here.
    return false;
}

void PhaseEngine::shareSidesKernel(const KernelSet& set) noexcept
{
    if (!set.sidesShareKernel)
        return;
    if (set.phaseMode == Linear)
        partitionedConvolvers[RightKernel].shareStagedKernel(partitionedConvolvers[LeftKernel]);
    else if (set.phaseMode == Natural)
        continuousConvolvers[RightKernel].shareStagedKernel(continuousConvolvers[LeftKernel]);
}

KernelSet PhaseEngine::takeReadyKernelSet() noexcept
{
    // Taking nothing while retired still holds storage keeps retired from ever having to hold the
    // storage of two sets.
    if (!returnRetiredStorage())
        return {};
    return worker.takeReadyKernelSet();
}

bool PhaseEngine::adoptKernelSet(KernelSet& set) noexcept
{
    bool installed = false;
    // Only a valid Linear set at this rate takes the exchanging path; every other set goes through
    // installKernelSet, which copies and does its own rejection.
    if (set.phaseMode != Linear || set.kernelLength <= 0 || set.sampleRate != sampleRate)
    {
        installed = installKernelSet(set);
    }
    else
    {
        for (int c = 0; c < kNumKernelChannels; ++c)
        {
            auto& convolver = partitionedConvolvers[(size_t)c];
            if (!convolver.adoptPreparedKernel(set.prepared[(size_t)c]))
                convolver.setKernel(set.kernels[(size_t)c]);
        }
        shareSidesKernel(set);
        installed = true;
    }

    // Only the storage moves: the set keeps its records (mode, rate, snapshot) for the caller.
    returnRetiredStorage();
    // The first return empties retired where it can, so this move does not overwrite storage still
    // held there; the second hands the new set's storage back. What either call leaves stays in
    // retired for the next takeReadyKernelSet.
    retired = std::move(set);
    returnRetiredStorage();
    return installed;
}

bool PhaseEngine::returnRetiredStorage() noexcept
{
    // Most calls have nothing to return: skip the worker's lock then.
    const auto holds = [](const std::vector<float>& storage)
    {
        // Capacity rather than size: a vector swapped out to the worker is left with capacity 0.
        return storage.capacity() > 0;
    };
    bool holdsStorage = false;
    for (int c = 0; c < kNumKernelChannels; ++c)
        holdsStorage =
            holdsStorage || holds(retired.kernels[(size_t)c]) || holds(retired.prepared[(size_t)c].spectrum);
    if (!holdsStorage)
        return true;

    // The storage changes hands whole (the set is left with empty vectors), or stays for the next try.
    return worker.recycleStorage(retired);
}

void PhaseEngine::runFirChain(juce::AudioBuffer<float>& buffer, int phaseMode) noexcept
{
    const int numChannels = buffer.getNumChannels();
    // Clamped to the prepared block size because the scratch channels have only that many samples;
    // samples beyond it are left unprocessed.
    const int numSamples = juce::jmin(buffer.getNumSamples(), maxBlockSize);
    if (numChannels == 0 || numSamples == 0)
        return;

    float* left = buffer.getWritePointer(0);
    // A one-channel buffer gives a null right pointer, and the chains then take their one-channel
    // path.
    float* right = numChannels >= 2 ? buffer.getWritePointer(1) : nullptr;
    if (phaseMode == Natural)
        runNaturalChain(left, right, numChannels, numSamples, true);
    else if (phaseMode == Linear)
        runLinearChain(left, right, numChannels, numSamples);
}

void PhaseEngine::runWarmUpChain(const juce::AudioBuffer<float>& buffer, int phaseMode) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = juce::jmin(buffer.getNumSamples(), maxBlockSize);
    if (numChannels == 0 || numSamples == 0)
        return;

    // Works on copies so the caller's buffer, which the heard chain processes, stays untouched.
    float* left = scratch.getWritePointer(6);
    float* right = scratch.getWritePointer(7);
    juce::FloatVectorOperations::copy(left, buffer.getReadPointer(0), numSamples);
    if (numChannels >= 2)
        juce::FloatVectorOperations::copy(right, buffer.getReadPointer(1), numSamples);

    if (phaseMode == Natural)
        runNaturalChain(left, numChannels >= 2 ? right : nullptr, numChannels, numSamples, false);
    else if (phaseMode == Linear)
        runLinearChain(left, numChannels >= 2 ? right : nullptr, numChannels, numSamples);
}

void PhaseEngine::runNaturalChain(float* left, float* right, int numChannels, int numSamples,
                                  bool keepOutput) noexcept
{
    // A warm-up's output is thrown away and the next stage's memory is rebuilt from the first stage's
    // (alignNaturalStages) before the chain is heard, so every convolver only takes in its input.
    const auto run = [&](int kernel, float* signal)
    {
        auto& convolver = continuousConvolvers[(size_t)kernel];
        if (keepOutput)
            convolver.process(signal, signal, numSamples);
        else
            convolver.pushInputOnly(signal, numSamples);
    };

    if (numChannels == 1)
    {
        run(MidKernel, left);
        run(MonoKernel, left);
        return;
    }

    float* midSignal = scratch.getWritePointer(0);
    float* sideSignal = scratch.getWritePointer(1);
    for (int i = 0; i < numSamples; ++i)
    {
        // Halving both makes the rebuild below exact: left 1 and right 0 give mid 0.5 and side
        // 0.5, which sum back to 1 and differ back to 0.
        midSignal[i] = (left[i] + right[i]) * 0.5f;
        sideSignal[i] = (left[i] - right[i]) * 0.5f;
    }
    run(MidKernel, midSignal);
    run(SideKernel, sideSignal);
    for (int i = 0; i < numSamples; ++i)
    {
        const float m = midSignal[i], s = sideSignal[i];
        left[i] = m + s;
        right[i] = m - s;
    }
    // A warm-up only feeds input to the left/right stage, so the pair rendering is skipped.
    if (!keepOutput)
    {
        run(LeftKernel, left);
        run(RightKernel, right);
        return;
    }
    // One pass over the kernel spectra for both sides when they share them.
    ContinuousConvolver::processPair(continuousConvolvers[LeftKernel], left, left,
                                     continuousConvolvers[RightKernel], right, right, numSamples);
}

void PhaseEngine::runLinearChain(float* left, float* right, int numChannels, int numSamples) noexcept
{
    if (numChannels == 1)
    {
        // Linear has no input-only mode: a warm-up runs the full process on the scratch copies and
        // its output is dropped.
        partitionedConvolvers[MidKernel].process(left, left, numSamples);
        partitionedConvolvers[MonoKernel].process(left, left, numSamples);
        return;
    }

    float* midSignal = scratch.getWritePointer(0);
    float* sideSignal = scratch.getWritePointer(1);
    for (int i = 0; i < numSamples; ++i)
    {
        midSignal[i] = (left[i] + right[i]) * 0.5f;
        sideSignal[i] = (left[i] - right[i]) * 0.5f;
    }
    partitionedConvolvers[MidKernel].process(midSignal, midSignal, numSamples);
    partitionedConvolvers[SideKernel].process(sideSignal, sideSignal, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const float m = midSignal[i], s = sideSignal[i];
        left[i] = m + s;
        right[i] = m - s;
    }
    // One pass over the kernel spectrum for both sides when they share it.
    PartitionedContinuousConvolver::processPair(partitionedConvolvers[LeftKernel], left, left,
                                                partitionedConvolvers[RightKernel], right, right, numSamples);
}
} // namespace SorvantaDSP
