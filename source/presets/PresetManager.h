#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/PresetFormat.h"
#include "presets/PresetHost.h"
#include "presets/UserPresetStore.h"

#include <functional>
#include <map>
#include <optional>

// Which preset the current settings came from (origin, key, display name), the parameter values at
// the moment that identity was established, and the operations that change it: recall, and saving,
// renaming and deleting user presets. The identity is mirrored into three properties of the
// parameter state so it travels with the host state, the A/B slots and undo.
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

    void writeIdentityPropertiesToState(juce::UndoManager* undoManager);
    void captureReferenceSnapshot();
    bool isDirty() const;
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
    PresetOrigin origin = PresetOrigin::none;
    juce::String key;
    juce::String displayName;
    std::map<juce::String, float> referenceSnapshot;
    PresetResolver presetResolver;

private:
    juce::AudioProcessorValueTreeState& parameterTree() const noexcept { return host.getParameterTree(); }
    void makeIdentityCustom();
    void fillSnapshotFromDocument(const juce::XmlElement& root);
    juce::ValueTree buildRecallTree(const juce::XmlElement& storedValues);
    std::unique_ptr<juce::XmlElement> buildUserPresetDocument(const juce::String& typedName);

    JUCE_DECLARE_NON_COPYABLE(PresetManager)
};
