#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The per-user preset folder: where it is, reading its preset files and listing the valid ones.
// Stateless; every call looks at the file system afresh.
class UserPresetStore
{
public:
    struct UserPresetEntry
    {
        juce::File file;
        juce::String displayName;
        juce::String category;
        bool isLegacy = false;
    };

    enum class MutationOutcome : int
    {
        success = 0,
        nameExists = 1,
        notFound = 2,
        ioFailure = 3
    };

    // Music folder / "Kestrano Audio" / "Sorvanta" / "Presets" / login name. Not created here.
    static juce::File getUserPresetDirectory();
    static bool ensureDirectoryExists(juce::String& error);

    // The file's text when it is a small regular file holding a preset document.
    static std::optional<juce::String> readPresetXml(const juce::File& file);

    // The file a preset key names, when the key is a plain preset file name inside the folder:
    // no separators, no "~" or "." at the start (so no "..", no home folder, no hidden files) and
    // the preset extension. Keys come from host projects, so anything else names no preset.
    static std::optional<juce::File> findFileForKey(const juce::String& key);
    static bool isPlainPresetFileName(const juce::String& key);

    static juce::Array<UserPresetEntry> scanFolderForTest(const juce::File& folder);
    static juce::Array<UserPresetEntry> listUserPresets();

    // The file-name part for a typed preset name.
    static juce::String sanitizeFilenameComponent(const juce::String& name);

    // Lets tests put the folder somewhere of their own; an empty file restores the real folder.
    static void setDirectoryOverrideForTest(const juce::File& folder);
};
