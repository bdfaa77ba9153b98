#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// What the preset code needs from the plug-in it serves: the parameter tree (with its undo manager and
// processor) and the layout it was built from, the whole-state change that fades the output around a
// recall, undo grouping, auto gain and the stored compare slot. The plug-in implements it, so the
// preset code never depends on the processor. Every operation runs on the message thread.
class PresetHost
{
public:
    virtual juce::AudioProcessorValueTreeState& getParameterTree() noexcept = 0;
    // A fresh copy of the layout the parameter tree was built from: a recall starts from its defaults.
    virtual juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout() const = 0;

    // Runs `change` while the output is faded to silence; false when another change is still pending.
    virtual bool requestDuckedStateChange(std::function<void()> change) = 0;
    // Runs `change` as one undo transaction named `transactionName`.
    virtual void performAsSingleUndoStep(const juce::String& transactionName,
                                         std::function<void()> change) = 0;
    virtual void recomputeAutoGainCompensation() = 0;

    // Held while the preset identity is changed (and mirrored into the state), so a host saving or
    // restoring the state from its own thread never interleaves with it.
    virtual const juce::CriticalSection& getStateLock() const noexcept = 0;
    // Keeps the stored compare slot's identity in step with a renamed (or deleted: empty key) user preset.
    virtual void fixUpInactiveABSlotIdentity(const juce::String& origin, const juce::String& oldKey,
                                             const juce::String& newKey,
                                             const juce::String& newDisplayName) = 0;

protected:
    ~PresetHost() = default;
};
