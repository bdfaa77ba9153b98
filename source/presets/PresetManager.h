#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/PresetFormat.h"
#include "presets/PresetHost.h"
#include "presets/PresetIdentity.h"
#include "presets/UserPresetStore.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Which preset the current settings came from (the identity: origin, key, display name and the
// parameter values at the moment it was established) and the operations that change it: recall, and
// saving, renaming and deleting user presets. The identity is mirrored into three properties of the
// parameter state so it travels with the host state, the A/B slots and undo.
//
// Threading: a host restores its state on a thread of its own, where the identity is resolved again,
// while the editor reads it every 33 ms on the message thread. So the identity is an immutable value,
// replaced whole: a writer publishes a new one under a short lock, and every reader takes one
// consistent copy (getIdentity) and works on that. Writers (recall, save, rename, delete, resolution)
// hold the host's state lock, which puts them one after another.
class PresetManager
{
public:
    using PresetOrigin = SorvantaPresets::PresetOrigin;
    using PresetResolver = std::function<std::optional<juce::String>(PresetOrigin, const juce::String& key)>;

    enum class LoadResult : int
    {
        success = 0,
        missingParameters = 1,
        unsupportedSchema = 2,
        invalidRoot = 3,
        refused = 4 // another whole-state change was still pending; nothing was recalled
    };

    explicit PresetManager(PresetHost& owner);
    ~PresetManager();

    // The text of a preset: a factory preset by key, or a user preset file named by a plain key.
    static std::optional<juce::String> fetchPresetText(PresetOrigin origin, const juce::String& key);

    using IdentityPointer = std::shared_ptr<const PresetIdentity>;
    // The identity in force, whole. Any thread.
    IdentityPointer getIdentity() const;
    // Puts `newIdentity` in force; the state's identity properties are left as they are.
    void setIdentity(PresetIdentity newIdentity);

    // Whether the live settings differ from `identity`'s snapshot (the strip's " *").
    bool isDirty(const PresetIdentity& identity) const;
    bool isDirty() const { return isDirty(*getIdentity()); }
    void resolveIdentityShared(bool captureFromLive, bool force);

    LoadResult loadPreset(const juce::String& text, PresetOrigin presetOrigin, const juce::String& presetKey,
                          const juce::String& presetDisplayName);
    void applyPresetRecallAsSingleUndoStep(const juce::ValueTree& tree, PresetOrigin presetOrigin,
                                           const juce::String& presetKey,
                                           const juce::String& presetDisplayName);

    juce::Result saveAsUserPreset(const juce::String& typedName);
    UserPresetStore::MutationOutcome renameCurrentUserPreset(const juce::String& newName);
    UserPresetStore::MutationOutcome deleteCurrentUserPreset();

    PresetHost& host;
    PresetResolver presetResolver;

private:
    juce::AudioProcessorValueTreeState& parameterTree() const noexcept { return host.getParameterTree(); }
    void makeIdentityCustom();
    // Puts `newIdentity` in force and writes its origin, key and name into the state's properties.
    void adoptIdentity(PresetIdentity newIdentity, juce::UndoManager* undoManager);
    std::map<juce::String, float> liveSnapshot() const;
    std::map<juce::String, float> snapshotFromDocument(const juce::XmlElement& root) const;
    juce::ValueTree buildRecallTree(const juce::XmlElement& storedValues);
    std::unique_ptr<juce::XmlElement> buildUserPresetDocument(const juce::String& typedName);

    mutable std::mutex identityLock; // held only to copy or replace the pointer below
    IdentityPointer identity = std::make_shared<const PresetIdentity>();

    JUCE_DECLARE_NON_COPYABLE(PresetManager)
};
