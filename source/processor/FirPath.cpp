#include "processor/FirPath.h"

#include <limits>

namespace
{
bool snapshotsEqual(const SorvantaDSP::ResponseSnapshot& a, const SorvantaDSP::ResponseSnapshot& b) noexcept
{
    // A value that is not a number never equals anything, so it always counts as a change.
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}
} // namespace

void FirPath::prepare(double sampleRate, int maxBlockSize) noexcept
{
    if (sampleRate != hostRate)
    {
        installedSnapshotValid = false;
        installedMode = SorvantaDSP::Minimum;
    }
    hostRate = sampleRate;
    blockSize = maxBlockSize;
    rebuildCooldownLength = {0, (int)(0.06 * sampleRate), (int)(0.1 * sampleRate)};
    rebuildCooldown = 0;
    // The engine dropped a request it had not started on.
    requestedSnapshotValid = false;
    requestedMode = SorvantaDSP::Minimum;
    naturalChainFollowing = linearChainFollowing = false;
    naturalChainPlaying = false;
    naturalSamplesFed = linearSamplesFed = 0;
}

void FirPath::installFirstKernels(int mode, const FirDesignInputs& inputs)
{
    if (mode != SorvantaDSP::Natural && mode != SorvantaDSP::Linear)
        return;
    if (isResponseCurrent(mode, inputs.getSnapshot()))
        return;

    SorvantaDSP::RebuildWorker::RequestSlot request;
    inputs.fillRequest(request);
    request.phaseMode = mode;
    request.sampleRate = hostRate;
    request.blockSize = blockSize;
    const auto set = SorvantaDSP::RebuildWorker::designKernelSet(request);
    if (engine.installKernelSetNow(set))
        recordInstalled(set);
}

void FirPath::run(juce::AudioBuffer<float>& buffer, PhaseModeSwitch& phaseSwitch,
                  const FirDesignInputs& inputs, bool realtime) noexcept
{
    stageRequest(buffer.getNumSamples(), phaseSwitch, inputs, realtime);
    takeAndInstallKernels(phaseSwitch, inputs);
    if (!realtime)
        waitForCurrentKernels(phaseSwitch, inputs);
    runChains(buffer, phaseSwitch);
}

void FirPath::stageRequest(int numSamples, PhaseModeSwitch& phaseSwitch, const FirDesignInputs& inputs,
                           bool realtime) noexcept
{
    const auto& snapshot = inputs.getSnapshot();
    const int target = phaseSwitch.getTargetMode();
    const bool changed = !requestedSnapshotValid || !snapshotsEqual(snapshot, requestedSnapshot);
    const bool upToDate = isResponseCurrent(target, snapshot);

    // A switch waits at silence for its kernels, and a non-realtime render for every block's: neither
    // is held back by the pacing.
    const bool paced = realtime && !phaseSwitch.isFadingOut();
    if (phaseSwitch.isFadingOut())
        phaseSwitch.setPendingKernelsReady(upToDate);

    const bool allowed = !paced || rebuildCooldown <= 0;
    if (target != SorvantaDSP::Minimum && !upToDate && allowed && (changed || target != requestedMode))
        makeRequest(target, paced, inputs);

    rebuildCooldown = juce::jmax(0, rebuildCooldown - numSamples);
    engine.tryPromoteAndNotify();
}

void FirPath::makeRequest(int target, bool paced, const FirDesignInputs& inputs) noexcept
{
    auto& request = engine.stagingRequest();
    inputs.fillRequest(request);
    request.phaseMode = target;
    request.sampleRate = hostRate;
    request.blockSize = blockSize;
    engine.submitStagedRequest();

    requestedSnapshot = inputs.getSnapshot();
    requestedSnapshotValid = true;
    requestedMode = target;
    rebuildCooldown = paced ? rebuildCooldownLength[(size_t)juce::jlimit(0, 2, target)] : 0;
}

void FirPath::takeAndInstallKernels(PhaseModeSwitch& phaseSwitch, const FirDesignInputs& inputs) noexcept
{
    // The taken set's storage goes back to the worker, so nothing is freed on this thread.
    auto set = engine.takeReadyKernelSet();
    if (set.kernelLength <= 0 || !engine.adoptKernelSet(set))
        return;

    recordInstalled(set);
    if (phaseSwitch.isFadingOut() && set.phaseMode == phaseSwitch.getPendingMode() &&
        snapshotsEqual(installedSnapshot, inputs.getSnapshot()))
        phaseSwitch.setPendingKernelsReady(true);
}

void FirPath::recordInstalled(const SorvantaDSP::KernelSet& set) noexcept
{
    // The records name what the set was designed for, not the newest request, so a set overtaken by
    // a newer request is never taken for the current settings.
    installedMode = set.phaseMode;
    installedSnapshot = set.snapshot;
    installedSnapshotValid = true;
}

void FirPath::waitForCurrentKernels(PhaseModeSwitch& phaseSwitch, const FirDesignInputs& inputs) noexcept
{
    const double deadline = juce::Time::getMillisecondCounterHiRes() + kOfflineWaitMs;
    while (!isResponseCurrent(phaseSwitch.getTargetMode(), inputs.getSnapshot()))
    {
        const double remaining = deadline - juce::Time::getMillisecondCounterHiRes();
        if (remaining <= 0.0)
            return; // a stalled designer: carry on as in real time
        engine.tryPromoteAndNotify();
        // Short waits: a set that could not be taken yet (its predecessor's storage still on its way
        // back to the worker) is taken on the next round without a new publication.
        engine.waitForPublishedSet(juce::jlimit(1, 5, (int)remaining));
        takeAndInstallKernels(phaseSwitch, inputs);
    }
}

FirPath::ChainFeeds FirPath::startChainFeeds(const PhaseModeSwitch& phaseSwitch) noexcept
{
    const int current = phaseSwitch.getCurrentMode();
    const int pending = phaseSwitch.getPendingMode();
    const bool fadingOut = phaseSwitch.isFadingOut();

    ChainFeeds feeds;
    feeds.towardsLinear = fadingOut && pending == SorvantaDSP::Linear;
    feeds.towardsNatural = fadingOut && pending == SorvantaDSP::Natural;
    feeds.linear = current == SorvantaDSP::Linear || feeds.towardsLinear;
    feeds.natural = current != SorvantaDSP::Linear || feeds.towardsNatural;

    // A chain that missed blocks would play back audio that no longer joins the present: it starts
    // again from silence, and the warm-ups refill it before it is heard.
    if (feeds.linear && !linearChainFollowing)
    {
        engine.clearChainSignal(SorvantaDSP::Linear);
        linearSamplesFed = 0;
    }
    if (feeds.natural && !naturalChainFollowing)
    {
        engine.clearChainSignal(SorvantaDSP::Natural);
        naturalSamplesFed = 0;
    }
    linearChainFollowing = feeds.linear;
    naturalChainFollowing = feeds.natural;
    return feeds;
}

void FirPath::countFed(const ChainFeeds& feeds, int numSamples) noexcept
{
    if (feeds.linear)
        linearSamplesFed += numSamples;
    if (feeds.natural)
        naturalSamplesFed += numSamples;
}

void FirPath::follow(const juce::AudioBuffer<float>& input, const PhaseModeSwitch& phaseSwitch) noexcept
{
    const auto feeds = startChainFeeds(phaseSwitch);
    countFed(feeds, input.getNumSamples());
    if (feeds.linear)
        engine.runWarmUpChain(input, SorvantaDSP::Linear);
    if (feeds.natural)
        engine.runWarmUpChain(input, SorvantaDSP::Natural);
    // Taken in as a warm-up: the Natural stages are lined up again before the chain is next heard.
    naturalChainPlaying = false;
}

void FirPath::runChains(juce::AudioBuffer<float>& buffer, PhaseModeSwitch& phaseSwitch) noexcept
{
    const int current = phaseSwitch.getCurrentMode();
    const auto feeds = startChainFeeds(phaseSwitch);

    // A chain started from silence gives out its first fresh sample once its input has been running
    // for the chain's delay; before that its output is silence (or a partial sum) to be kept out.
    juce::int64 firstFresh = 0;
    if (current == SorvantaDSP::Natural)
        firstFresh = SorvantaDSP::PhaseEngine::naturalLatency - naturalSamplesFed;
    else if (current == SorvantaDSP::Linear)
        firstFresh = SorvantaDSP::PhaseEngine::linearLatency - linearSamplesFed;
    phaseSwitch.setFirstFreshSample(
        (int)juce::jlimit<juce::int64>(0, std::numeric_limits<int>::max(), firstFresh));
    countFed(feeds, buffer.getNumSamples());

    if (feeds.towardsLinear)
        engine.runWarmUpChain(buffer, SorvantaDSP::Linear);
    if (current == SorvantaDSP::Minimum || (current == SorvantaDSP::Linear && feeds.towardsNatural))
        engine.runWarmUpChain(buffer, SorvantaDSP::Natural);

    // The warm-ups keep the mid/side stage following the signal, but may have fed the next stage
    // while no kernels were in force: line it up before the chain is heard.
    const bool playNatural = current == SorvantaDSP::Natural;
    if (playNatural && !naturalChainPlaying)
        engine.alignNaturalStages();
    naturalChainPlaying = playNatural;

    if (current == SorvantaDSP::Natural || current == SorvantaDSP::Linear)
        engine.runFirChain(buffer, current);
}

bool FirPath::isResponseCurrent(int mode, const SorvantaDSP::ResponseSnapshot& snapshot) const noexcept
{
    return mode == SorvantaDSP::Minimum ||
           (installedSnapshotValid && installedMode == mode && snapshotsEqual(snapshot, installedSnapshot));
}
