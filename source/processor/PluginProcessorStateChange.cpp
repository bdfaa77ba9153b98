// Ducked whole-state changes and undo grouping.
//
// A change that replaces many parameters at once (A/B switch, preset recall, reset-all) would click on
// a running signal, so the audio thread first fades the output to silence, the message thread's 2 ms
// timer then runs the change, and the audio thread fades back in. The two threads meet only through
// atomic flags; the audio thread's half never locks or allocates.
#include "processor/PluginProcessor.h"

namespace
{
constexpr int kDuckTimerPeriodMs = 2;

// With no audio block for this long the host is stopped (or never prepared us): a queued change runs
// without waiting for the fade, which would otherwise never come. Longer than any sane block period.
constexpr juce::uint32 kAudioIdleMs = 500;
} // namespace

bool SorvantaAudioProcessor::requestDuckedStateChange(std::function<void()> change)
{
    const juce::ScopedLock lock(stateLock);

    if (stateChangeQueued)
        return false;

    const bool audioIdle = isAudioIdle();

    // The previous change has run but the audio thread has not yet begun the fade back in.
    if (ducking.load() && !audioIdle)
        return false;

    stateChangeQueued = true;
    pendingStateChange = std::move(change);

    // A silence report left over from a cancelled change must not let this one skip its fade-out.
    duckedReady.exchange(false);

    if (audioIdle)
    {
        runQueuedStateChange();
        return true;
    }

    stateChangeArmed.exchange(true);
    duckRequested.exchange(true);
    startTimer(kDuckTimerPeriodMs);
    return true;
}

bool SorvantaAudioProcessor::updateStateChangeDuckHandoff()
{
    lastAudioHandoffMs.store(juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
    audioHandoffSeen.store(true, std::memory_order_release);

    if (duckRequested.exchange(false))
    {
        duckGain.setTargetValue(0.0f);
        ducking.exchange(true);
    }

    if (unduckRequested.exchange(false))
    {
        duckGain.setTargetValue(1.0f);
        ducking.exchange(false);
    }

    const bool holding = ducking.load();
    if (holding && !duckedReady.load() && !duckGain.isSmoothing() && duckGain.getCurrentValue() <= 0.0f)
        duckedReady.exchange(true);

    return holding;
}

void SorvantaAudioProcessor::timerCallback()
{
    const juce::ScopedLock lock(stateLock);

    if (!stateChangeQueued)
    {
        stopTimer();
        return;
    }

    if (duckedReady.load() || isAudioIdle())
        runQueuedStateChange();
}

void SorvantaAudioProcessor::runQueuedStateChange()
{
    stateChangeArmed.exchange(false);

    auto change = std::move(pendingStateChange);
    pendingStateChange = nullptr;
    if (change)
        change();

    stateChangeQueued = false;
    releaseStateChangeDuck();
    stopTimer();
}

void SorvantaAudioProcessor::cancelQueuedStateChange()
{
    if (!stateChangeQueued)
        return;

    stateChangeArmed.exchange(false);
    pendingStateChange = nullptr;
    stateChangeQueued = false;
    releaseStateChangeDuck();
    stopTimer();
}

void SorvantaAudioProcessor::releaseStateChangeDuck()
{
    duckedReady.exchange(false);

    // A fade-out the audio thread never took needs no fade back in.
    if (!duckRequested.exchange(false))
        unduckRequested.exchange(true);
}

void SorvantaAudioProcessor::resetStateChangeDuckForPreparation()
{
    // A change still waiting fades out again from the fresh full gain; one that already ran is released.
    duckRequested.exchange(stateChangeArmed.load());
    duckedReady.exchange(false);
    unduckRequested.exchange(false);
    ducking.exchange(false);
}

bool SorvantaAudioProcessor::isAudioIdle() const noexcept
{
    if (!audioHandoffSeen.load(std::memory_order_acquire))
        return true;
    const auto sinceLastBlock =
        juce::Time::getMillisecondCounter() - lastAudioHandoffMs.load(std::memory_order_relaxed);
    return sinceLastBlock > kAudioIdleMs;
}

//==============================================================================
void SorvantaAudioProcessor::parameterGestureChanged(int, bool gestureIsStarting)
{
    const juce::ScopedLock lock(stateLock);

    if (gestureIsStarting)
    {
        if (gestureDepth == 0 && undoSuppressionDepth == 0)
        {
            flushParameterTreeIntoUndo();
            undoManager.beginNewTransaction();
        }
        ++gestureDepth;
        return;
    }

    gestureDepth = juce::jmax(gestureDepth, 1) - 1;
}

void SorvantaAudioProcessor::performAsSingleUndoStep(const juce::String& transactionName,
                                                     std::function<void()> change)
{
    const juce::ScopedLock lock(stateLock);

    flushParameterTreeIntoUndo();
    undoManager.beginNewTransaction(transactionName);

    ++undoSuppressionDepth;
    if (change)
        change();
    // Record the change's parameter writes now, inside this transaction, not at the tree's next tick.
    flushParameterTreeIntoUndo();
    --undoSuppressionDepth;
}

void SorvantaAudioProcessor::flushParameterTreeIntoUndo()
{
    // The parameter tree copies parameter values into its state (and so into the undo manager's current
    // transaction) only on its own timer; copying the state makes it do so now.
    juce::ignoreUnused(apvts.copyState());
}
