#include "processor/FirPath.h"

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
    hostRate = sampleRate;
    blockSize = maxBlockSize;
    rebuildCooldownLength = {0, (int)(0.06 * sampleRate), (int)(0.1 * sampleRate)};
    rebuildCooldown = 0;
    requestedSnapshotValid = installedSnapshotValid = false;
    requestedMode = installedMode = SorvantaDSP::Minimum;
    naturalChainFollowing = linearChainFollowing = false;
    naturalChainPlaying = false;
}

void FirPath::run(juce::AudioBuffer<float>& buffer, PhaseModeSwitch& phaseSwitch,
                  const FirDesignInputs& inputs) noexcept
{
    stageRequest(buffer.getNumSamples(), phaseSwitch, inputs);
    takeAndInstallKernels(phaseSwitch, inputs);
    runChains(buffer, phaseSwitch);
}

void FirPath::stageRequest(int numSamples, PhaseModeSwitch& phaseSwitch,
                           const FirDesignInputs& inputs) noexcept
{
    const auto& snapshot = inputs.getSnapshot();
    const int target = phaseSwitch.getTargetMode();
    const bool changed = !requestedSnapshotValid || !snapshotsEqual(snapshot, requestedSnapshot);
    const bool upToDate =
        target == SorvantaDSP::Minimum ||
        (installedSnapshotValid && installedMode == target && snapshotsEqual(snapshot, installedSnapshot));

    // A switch waits at silence for its kernels: it is never held back by the pacing.
    bool allowed = rebuildCooldown <= 0;
    if (phaseSwitch.isFadingOut())
    {
        phaseSwitch.setPendingKernelsReady(upToDate);
        allowed = true;
    }

    if (target != SorvantaDSP::Minimum && !upToDate && allowed && (changed || target != requestedMode))
        makeRequest(target, phaseSwitch.isFadingOut(), inputs);

    rebuildCooldown = juce::jmax(0, rebuildCooldown - numSamples);
    engine.tryPromoteAndNotify();
}

void FirPath::makeRequest(int target, bool fadingOut, const FirDesignInputs& inputs) noexcept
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
    rebuildCooldown = fadingOut ? 0 : rebuildCooldownLength[(size_t)juce::jlimit(0, 2, target)];
}

void FirPath::takeAndInstallKernels(PhaseModeSwitch& phaseSwitch, const FirDesignInputs& inputs) noexcept
{
    // The taken set's storage goes back to the worker, so nothing is freed on this thread.
    auto set = engine.takeReadyKernelSet();
    if (set.kernelLength <= 0 || !engine.adoptKernelSet(set))
        return;

    // The records name what the set was designed for, not the newest request, so a set overtaken by
    // a newer request is never taken for the current settings.
    installedMode = set.phaseMode;
    installedSnapshot = set.snapshot;
    installedSnapshotValid = true;
    if (phaseSwitch.isFadingOut() && set.phaseMode == phaseSwitch.getPendingMode() &&
        snapshotsEqual(installedSnapshot, inputs.getSnapshot()))
        phaseSwitch.setPendingKernelsReady(true);
}

void FirPath::runChains(juce::AudioBuffer<float>& buffer, const PhaseModeSwitch& phaseSwitch) noexcept
{
    const int current = phaseSwitch.getCurrentMode();
    const int pending = phaseSwitch.getPendingMode();
    const bool fadingOut = phaseSwitch.isFadingOut();

    // A chain that missed blocks would play back audio that no longer joins the present: it starts
    // again from silence, and the warm-ups refill it before it is heard.
    const bool towardsLinear = fadingOut && pending == SorvantaDSP::Linear;
    const bool towardsNatural = fadingOut && pending == SorvantaDSP::Natural;
    const bool feedLinear = current == SorvantaDSP::Linear || towardsLinear;
    const bool feedNatural = current != SorvantaDSP::Linear || towardsNatural;
    if (feedLinear && !linearChainFollowing)
        engine.clearChainSignal(SorvantaDSP::Linear);
    if (feedNatural && !naturalChainFollowing)
        engine.clearChainSignal(SorvantaDSP::Natural);
    linearChainFollowing = feedLinear;
    naturalChainFollowing = feedNatural;

    if (towardsLinear)
        engine.runWarmUpChain(buffer, SorvantaDSP::Linear);
    if (current == SorvantaDSP::Minimum || (current == SorvantaDSP::Linear && towardsNatural))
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
