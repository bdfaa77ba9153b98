#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// Whole-state changes and undo grouping.
//
// A change that replaces many parameters at once (A/B switch, preset recall, reset-all) would click
// on a running signal, so the audio thread first fades the output to silence, this service's 2 ms
// timer then runs the change on the message thread, and the audio thread fades back in. Parameter
// edits are grouped into one undo transaction per outermost change gesture, and a multi-parameter
// change can run as one named transaction.
//
// Threading: request, the timer, gestures and the undo step run on the message thread and take the
// processor's state lock; cancelQueued runs with that lock already held. The audio thread calls only
// audioHandoff and meets the message thread through atomic flags: it never locks, allocates or calls
// into the change.
class StateChangeService : private juce::Timer
{
public:
    static constexpr int kTimerPeriodMs = 2;

    StateChangeService(juce::AudioProcessorValueTreeState& parameterTree,
                       const juce::CriticalSection& stateLock);
    ~StateChangeService() override;

    // Queues `change` to run at silence, or refuses it silently (false) while another change is
    // queued or the output is still held down after one. With no audio arriving, the change runs at once.
    bool request(std::function<void()> change);
    // Drops a queued change (a restore replaced the state it was asked against) and lets the output up.
    void cancelQueued();

    // Audio thread, once per block before the gains: starts or ends the duck fade on `duckGain` and
    // reports silence once the fade-out has finished.
    void audioHandoff(juce::LinearSmoothedValue<float>& duckGain) noexcept;

    // Preparation: a change still waiting fades out again from the fresh full gain; one that already ran
    // is released.
    void prepareForPlayback() noexcept;

    // Undo grouping: one transaction per outermost gesture, none opened inside a single undo step.
    void gestureChanged(bool gestureIsStarting);
    void performAsSingleUndoStep(const juce::String& transactionName, std::function<void()> change);
    // Records the tree's pending parameter writes into the current undo transaction now.
    void flushParameterTreeIntoUndo();

    // The undo history as the user meets it. The tree records an edit into the history only on its own
    // timer, so each of these first takes in the edit still pending: undo right after an edit undoes
    // that edit, not the one before it, and the redo it leaves is not lost to a late recording.
    bool undo();
    bool redo();
    struct UndoAvailability
    {
        bool canUndo = false, canRedo = false;
    };
    // Both answers from one taking-in of the pending edit: the undo arrows ask for them on every tick.
    UndoAvailability undoAvailability();

private:
    // Runs `action` on the undo history once the tree's pending writes are in it; without a history,
    // answers the action's default result (false, nothing available).
    template <typename Action> auto withEditsRecorded(Action&& action);
    void timerCallback() override;
    bool isAudioIdle() const noexcept;
    void runQueuedChange();
    void releaseDuck();

    juce::AudioProcessorValueTreeState& tree;
    const juce::CriticalSection& lock;

    // Message thread only.
    bool queued = false;
    std::function<void()> pendingChange;
    int gestureDepth = 0;
    int undoSuppressionDepth = 0;

    // Shared with the audio thread.
    std::atomic<bool> armed{false};           // a change waits; the preparation re-requests its fade-out
    std::atomic<bool> duckRequested{false};   // fade out
    std::atomic<bool> duckedReady{false};     // the fade-out has reached silence
    std::atomic<bool> unduckRequested{false}; // fade back in
    std::atomic<bool> ducking{false};         // held down: from taking the fade-out until taking the fade-in
    // When the audio thread last took its half of the hand-off; a change must not wait on a stopped host.
    std::atomic<juce::uint32> lastAudioHandoffMs{0};
    std::atomic<bool> audioHandoffSeen{false};

    JUCE_DECLARE_NON_COPYABLE(StateChangeService)
};
