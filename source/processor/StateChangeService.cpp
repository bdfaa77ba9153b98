#include "processor/StateChangeService.h"

namespace
{
// With no audio block for this long the host is stopped (or never prepared us): a queued change runs
// without waiting for the fade, which would otherwise never come. Longer than any sane block period.
constexpr juce::uint32 kAudioIdleMs = 500;
} // namespace

StateChangeService::StateChangeService(juce::AudioProcessorValueTreeState& parameterTree,
                                       const juce::CriticalSection& stateLock)
    : tree(parameterTree), lock(stateLock)
{
}

StateChangeService::~StateChangeService()
{
    stopTimer();
}

bool StateChangeService::request(std::function<void()> change)
{
    const juce::ScopedLock scope(lock);

    if (queued)
        return false;

    const bool audioIdle = isAudioIdle();

    // The previous change has run but the audio thread has not yet begun the fade back in.
    if (ducking.load() && !audioIdle)
        return false;

    queued = true;
    pendingChange = std::move(change);

    // A silence report left over from a cancelled change must not let this one skip its fade-out.
    duckedReady.exchange(false);

    if (audioIdle)
    {
        runQueuedChange();
        return true;
    }

    armed.exchange(true);
    duckRequested.exchange(true);
    startTimer(kTimerPeriodMs);
    return true;
}

void StateChangeService::audioHandoff(juce::LinearSmoothedValue<float>& duckGain) noexcept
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

    if (ducking.load() && !duckedReady.load() && !duckGain.isSmoothing() &&
        duckGain.getCurrentValue() <= 0.0f)
        duckedReady.exchange(true);
}

void StateChangeService::timerCallback()
{
    const juce::ScopedLock scope(lock);

    if (!queued)
    {
        stopTimer();
        return;
    }

    if (duckedReady.load() || isAudioIdle())
        runQueuedChange();
}

void StateChangeService::runQueuedChange()
{
    armed.exchange(false);

    auto change = std::move(pendingChange);
    pendingChange = nullptr;
    if (change)
        change();

    queued = false;
    releaseDuck();
    stopTimer();
}

void StateChangeService::cancelQueued()
{
    if (!queued)
        return;

    armed.exchange(false);
    pendingChange = nullptr;
    queued = false;
    releaseDuck();
    stopTimer();
}

void StateChangeService::releaseDuck()
{
    duckedReady.exchange(false);

    // A fade-out the audio thread never took needs no fade back in.
    if (!duckRequested.exchange(false))
        unduckRequested.exchange(true);
}

void StateChangeService::prepareForPlayback() noexcept
{
    duckRequested.exchange(armed.load());
    duckedReady.exchange(false);
    unduckRequested.exchange(false);
    ducking.exchange(false);
}

bool StateChangeService::isAudioIdle() const noexcept
{
    if (!audioHandoffSeen.load(std::memory_order_acquire))
        return true;
    const auto sinceLastBlock =
        juce::Time::getMillisecondCounter() - lastAudioHandoffMs.load(std::memory_order_relaxed);
    return sinceLastBlock > kAudioIdleMs;
}

//==============================================================================
void StateChangeService::gestureChanged(bool gestureIsStarting)
{
    const juce::ScopedLock scope(lock);

    if (gestureIsStarting)
    {
        if (gestureDepth == 0 && undoSuppressionDepth == 0)
        {
            flushParameterTreeIntoUndo();
            if (tree.undoManager != nullptr)
                tree.undoManager->beginNewTransaction();
        }
        ++gestureDepth;
        return;
    }

    gestureDepth = juce::jmax(gestureDepth, 1) - 1;
}

void StateChangeService::performAsSingleUndoStep(const juce::String& transactionName,
                                                 std::function<void()> change)
{
    const juce::ScopedLock scope(lock);

    flushParameterTreeIntoUndo();
    if (tree.undoManager != nullptr)
        tree.undoManager->beginNewTransaction(transactionName);

    ++undoSuppressionDepth;
    if (change)
        change();
    // Record the change's parameter writes now, inside this transaction, not at the tree's next tick.
    flushParameterTreeIntoUndo();
    --undoSuppressionDepth;
}

template <typename Action> auto StateChangeService::withEditsRecorded(Action&& action)
{
    const juce::ScopedLock scope(lock);
    flushParameterTreeIntoUndo();
    using Result = decltype(action(*tree.undoManager));
    return tree.undoManager != nullptr ? action(*tree.undoManager) : Result{};
}

bool StateChangeService::undo()
{
    return withEditsRecorded([](juce::UndoManager& history) { return history.undo(); });
}

bool StateChangeService::redo()
{
    return withEditsRecorded([](juce::UndoManager& history) { return history.redo(); });
}

StateChangeService::UndoAvailability StateChangeService::undoAvailability()
{
    return withEditsRecorded(
        [](juce::UndoManager& history) -> UndoAvailability {
            return {history.canUndo(), history.canRedo()};
        });
}

void StateChangeService::flushParameterTreeIntoUndo()
{
    // The parameter tree copies parameter values into its state (and so into the undo manager's current
    // transaction) only on its own timer; copying the state makes it do so now.
    juce::ignoreUnused(tree.copyState());
}
