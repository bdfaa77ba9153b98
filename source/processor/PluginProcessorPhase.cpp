// Phase-mode switching and the FIR path of the audio callback: the kernel request decision, kernel
// installation, the chains of the "Natural" and "Linear" modes and the per-sample switch fade.

#include "processor/PluginProcessor.h"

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

float stepForLength(double lengthInSamples)
{
    return (float)(1.0 / juce::jmax(1.0, lengthInSamples));
}
} // namespace

void SorvantaAudioProcessor::preparePhaseSwitch(double sampleRate)
{
    phaseFadeOutStep = stepForLength(0.012 * sampleRate);
    phaseFadeInSteps = {stepForLength(0.012 * sampleRate),
                        stepForLength(juce::jmax(1.5 * 1024.0 / sampleRate, 0.012) * sampleRate),
                        stepForLength(juce::jmax(1.5 * 8192.0 / sampleRate, 0.012) * sampleRate)};
    kernelWaitLimit = (int)(0.5 * sampleRate);
    latencyWaitLimit = (int)(0.15 * sampleRate);
    kernelWaitCount = latencyWaitCount = 0;
    waitingForLatency = false;
    pendingModeKernelsReady = false;

    rebuildCooldownLength = {0, (int)(0.06 * sampleRate), (int)(0.1 * sampleRate)};
    rebuildCooldown = 0;
    requestedSnapshotValid = installedSnapshotValid = false;
    requestedPhaseMode = installedPhaseMode = SorvantaDSP::Minimum;
    naturalChainFollowing = linearChainFollowing = false;
    naturalChainPlaying = false;
}

void SorvantaAudioProcessor::detectPhaseModeRequest() noexcept
{
    const int requested = readChoice(phaseModeValue, SorvantaDSP::Minimum);
    if (requested == currentPhaseMode || requested == pendingPhaseMode)
        return;
    pendingPhaseMode = requested;
    phaseFadingOut = true;
    phaseFadingIn = false;
}

//==============================================================================
void SorvantaAudioProcessor::runFirStages(juce::AudioBuffer<float>& buffer)
{
    stageRebuildRequest(buffer.getNumSamples());
    takeAndInstallKernels();

    // A chain that missed blocks would play back audio that no longer joins the present: it starts
    // again from silence, and the warm-ups refill it before it is heard.
    const bool towardsLinear = phaseFadingOut && pendingPhaseMode == SorvantaDSP::Linear;
    const bool towardsNatural = phaseFadingOut && pendingPhaseMode == SorvantaDSP::Natural;
    const bool feedLinear = currentPhaseMode == SorvantaDSP::Linear || towardsLinear;
    const bool feedNatural = currentPhaseMode != SorvantaDSP::Linear || towardsNatural;
    if (feedLinear && !linearChainFollowing)
        phaseEngine.clearChainSignal(SorvantaDSP::Linear);
    if (feedNatural && !naturalChainFollowing)
        phaseEngine.clearChainSignal(SorvantaDSP::Natural);
    linearChainFollowing = feedLinear;
    naturalChainFollowing = feedNatural;

    if (towardsLinear)
        phaseEngine.runWarmUpChain(buffer, SorvantaDSP::Linear);
    if (currentPhaseMode == SorvantaDSP::Minimum ||
        (currentPhaseMode == SorvantaDSP::Linear && towardsNatural))
        phaseEngine.runWarmUpChain(buffer, SorvantaDSP::Natural);

    // The warm-ups keep the mid/side stage following the signal, but may have fed the next stage
    // while no kernels were in force: line it up before the chain is heard.
    const bool playNatural = currentPhaseMode == SorvantaDSP::Natural;
    if (playNatural && !naturalChainPlaying)
        phaseEngine.alignNaturalStages();
    naturalChainPlaying = playNatural;

    if (currentPhaseMode == SorvantaDSP::Natural || currentPhaseMode == SorvantaDSP::Linear)
        phaseEngine.runFirChain(buffer, currentPhaseMode);
}

void SorvantaAudioProcessor::stageRebuildRequest(int numSamples) noexcept
{
    const int target = phaseFadingOut ? pendingPhaseMode : currentPhaseMode;
    const bool changed = !requestedSnapshotValid || !snapshotsEqual(responseSnapshot, requestedSnapshot);
    const bool upToDate =
        target == SorvantaDSP::Minimum || (installedSnapshotValid && installedPhaseMode == target &&
                                           snapshotsEqual(responseSnapshot, installedSnapshot));

    bool allowed = rebuildCooldown <= 0;
    if (phaseFadingOut)
    {
        pendingModeKernelsReady = upToDate;
        allowed = true;
    }

    if (target != SorvantaDSP::Minimum && !upToDate && allowed && (changed || target != requestedPhaseMode))
        makeRebuildRequest(target);

    rebuildCooldown = juce::jmax(0, rebuildCooldown - numSamples);
    phaseEngine.tryPromoteAndNotify();
}

void SorvantaAudioProcessor::makeRebuildRequest(int target) noexcept
{
    auto& request = phaseEngine.stagingRequest();
    request.phaseMode = target;
    request.numBands = juce::jmin(kNumBands, (int)rawBandSources.size());
    for (int b = 0; b < request.numBands; ++b)
        request.bands[(size_t)b] = rawBandSources[(size_t)b];
    request.tiltLowShelf = rawTiltSections[0];
    request.tiltHighShelf = rawTiltSections[1];
    request.sampleRate = preparedSampleRate;
    request.blockSize = preparedBlockSize;
    request.snapshot = responseSnapshot;
    phaseEngine.submitStagedRequest();

    requestedSnapshot = responseSnapshot;
    requestedSnapshotValid = true;
    requestedPhaseMode = target;
    rebuildCooldown = phaseFadingOut ? 0 : rebuildCooldownLength[(size_t)juce::jlimit(0, 2, target)];
}

void SorvantaAudioProcessor::takeAndInstallKernels() noexcept
{
    // The taken set's storage goes back to the worker, so nothing is freed on this thread.
    auto set = phaseEngine.takeReadyKernelSet();
    if (set.kernelLength <= 0 || !phaseEngine.adoptKernelSet(set))
        return;

    // The records name what the set was designed for, not the newest request, so a set overtaken by
    // a newer request is never taken for the current settings.
    installedPhaseMode = set.phaseMode;
    installedSnapshot = set.snapshot;
    installedSnapshotValid = true;
    if (phaseFadingOut && set.phaseMode == pendingPhaseMode &&
        snapshotsEqual(installedSnapshot, responseSnapshot))
        pendingModeKernelsReady = true;
}

bool SorvantaAudioProcessor::isFirResponseCurrent() const noexcept
{
    return currentPhaseMode == SorvantaDSP::Minimum ||
           (installedSnapshotValid && installedPhaseMode == currentPhaseMode &&
            snapshotsEqual(responseSnapshot, installedSnapshot));
}

//==============================================================================
float SorvantaAudioProcessor::advancePhaseSwitchGain() noexcept
{
    if (phaseFadingOut)
    {
        phaseSwitchGain = juce::jmax(0.0f, phaseSwitchGain - phaseFadeOutStep);
        if (phaseSwitchGain <= 0.0f)
        {
            if (pendingModeKernelsReady || ++kernelWaitCount >= kernelWaitLimit)
                commitPhaseMode();
        }
    }
    else if (waitingForLatency)
    {
        ++latencyWaitCount;
        if (!latencyReporter.isApplyPending() || latencyWaitCount >= latencyWaitLimit)
        {
            waitingForLatency = false;
            latencyWaitCount = 0;
            phaseFadingIn = true;
        }
    }
    else if (phaseFadingIn)
    {
        phaseSwitchGain += phaseFadeInSteps[(size_t)juce::jlimit(0, 2, currentPhaseMode)];
        if (phaseSwitchGain >= 1.0f)
        {
            phaseSwitchGain = 1.0f;
            phaseFadingIn = false;
        }
    }
    return phaseSwitchGain;
}

void SorvantaAudioProcessor::commitPhaseMode() noexcept
{
    currentPhaseMode = pendingPhaseMode;
    phaseFadingOut = false;
    kernelWaitCount = 0;
    latencyReporter.report(computeLatency(currentPhaseMode));
    if (latencyReporter.isApplyPending())
        waitingForLatency = true;
    else
        phaseFadingIn = true;
}
