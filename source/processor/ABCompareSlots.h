#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

// The two compare slots (A and B) and the host state that carries them. The live state is always the
// parameter tree's own; the live slot's stored tree is refreshed from it whenever the slots are saved
// or switched, and the stored slot is a separate tree, so editing it never touches the live values.
//
// Host state: a "SorvantaHostState" tree (schema version, active slot) with "ABSlotA" and "ABSlotB",
// each holding one "PARAMETERS" tree with the preset identity properties on it. A bare "PARAMETERS"
// tree, as older versions stored it, restores into both slots.
//
// Threading: message thread (or the host's thread for the state calls), under the processor's state
// lock; the active-slot flag is atomic so the editor can read it at any time.
class ABCompareSlots
{
public:
    struct Slots
    {
        juce::ValueTree slotA, slotB;
        bool slotAIsLive = true;
    };

    ABCompareSlots(juce::AudioProcessorValueTreeState& parameterTree, std::atomic<bool>& activeSlotIsA);

    // Both slots become copies of the live state (distinct trees).
    void captureLiveStateInBoth();

    juce::ValueTree createHostState() const;
    // The slots a host state describes; nothing for anything this plug-in did not write.
    static std::optional<Slots> readHostState(const juce::XmlElement& root);
    // The slots replace both stored trees and the active one becomes the live state (which clears the
    // undo history).
    void restore(const Slots& slots);

    // The live state goes into its slot and the other slot becomes live.
    void swap();

    // The stored slot's preset identity follows a renamed user preset (or, with an empty new key, a
    // deleted one) when the slot shows that preset.
    void fixUpInactiveIdentity(const juce::String& origin, const juce::String& oldKey,
                               const juce::String& newKey, const juce::String& newDisplayName);

private:
    juce::AudioProcessorValueTreeState& tree;
    std::atomic<bool>& slotAIsLive;
    juce::ValueTree slotA, slotB;
};
