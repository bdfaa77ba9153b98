// The user preset operations of the preset manager: save as, rename and delete. Each either
// completes or leaves the preset files, the identity and the state as they were.
#include "presets/PresetManager.h"

#include "presets/SafeFileWriter.h"
#include "presets/SafeXmlReader.h"

using namespace SorvantaPresets;
using MutationOutcome = UserPresetStore::MutationOutcome;

namespace
{
juce::File candidateFile(const juce::File& folder, const juce::String& base, int number)
{
    // Number 1 gives the bare name and later numbers add " (n)". With base "Pad" and number 3, the
    // file is "Pad (3).sorvantapreset".
    const auto suffix = number == 1 ? juce::String() : " (" + juce::String(number) + ")";
    return folder.getChildFile(base + suffix + kFileExtension);
}

// The file's document with its Metadata name replaced, when it is a modern document with Metadata.
std::optional<juce::String> documentRenamedTo(const juce::File& file, const juce::String& newName)
{
    // This returns nullopt for an unreadable file, a legacy document, or a modern one without
    // Metadata. The caller then moves the file unchanged, so only its file name carries the new
    // name.
    const auto text = UserPresetStore::readPresetXml(file);
    auto root = text.has_value() ? SafeXmlReader::parse(*text) : nullptr;
    if (root == nullptr || !isModernPresetRoot(*root))
        return std::nullopt;
    auto* metadata = findFirstChildIgnoringCase(*root, kMetadataTag);
    if (metadata == nullptr)
        return std::nullopt;
    metadata->setAttribute("name", newName);
    return root->toString();
}

MutationOutcome mutationOutcomeOf(SafeFileWriter::Outcome outcome)
{
    // The writer's exists outcome becomes nameExists. failed, or any value the switch does not
    // list, becomes ioFailure.
    switch (outcome)
    {
    case SafeFileWriter::Outcome::success:
        return MutationOutcome::success;
    case SafeFileWriter::Outcome::exists:
        return MutationOutcome::nameExists;
    case SafeFileWriter::Outcome::failed:
        break;
    }
    return MutationOutcome::ioFailure;
}

// Gives file the name target, carrying a rewritten document when there is one. The new file is
// complete before the old one goes, so a failed write loses nothing.
MutationOutcome moveWithDocument(const juce::File& file, const juce::File& target,
                                 const std::optional<juce::String>& rewritten)
{
    // With no rewritten document the file is simply moved. An exists outcome from the move is
    // reported as nameExists.
    if (!rewritten.has_value())
        return mutationOutcomeOf(SafeFileWriter::moveWithoutReplacing(file, target));

    const auto created = mutationOutcomeOf(SafeFileWriter::createNew(target, *rewritten));
    if (created != MutationOutcome::success)
        return created;
    // If the old file cannot be removed, the new copy is deleted so the preset is not left under
    // two names. The result of that cleanup is not checked.
    if (!file.deleteFile())
    {
        target.deleteFile();
        return MutationOutcome::ioFailure;
    }
    return MutationOutcome::success;
}

std::optional<juce::File> existingFileForKey(const juce::String& presetKey)
{
    // A key that maps to a path holding no file, for example a file deleted since the identity was
    // set, gives nullopt. The callers report that as notFound.
    const auto file = UserPresetStore::findFileForKey(presetKey);
    if (!file.has_value() || !file->existsAsFile())
        return std::nullopt;
    return file;
}
} // namespace

std::unique_ptr<juce::XmlElement> PresetManager::buildUserPresetDocument(const juce::String& typedName)
{
    // The typed name is stored unsanitised in Metadata, and each eligible parameter stores its raw
    // live value. Excluded parameters are left out of the document entirely.
    auto root = std::make_unique<juce::XmlElement>(kRootTag);
    root->setAttribute("schemaVersion", "1");
    root->setAttribute("pluginVersion", "1.0.6");

    auto* metadata = root->createNewChildElement(kMetadataTag);
    metadata->setAttribute("name", typedName);
    metadata->setAttribute("category", juce::String());
    metadata->setAttribute("author", "User");

    auto* parameters = root->createNewChildElement(kParametersTag);
    for (const auto& id : getPresetEligibleParameterIDs(parameterTree().processor))
        if (const auto* value = parameterTree().getRawParameterValue(id))
        {
            auto* param = parameters->createNewChildElement(kParamTag);
            param->setAttribute("id", id);
            param->setAttribute("value", (double)value->load());
        }
    return root;
}

juce::Result PresetManager::saveAsUserPreset(const juce::String& typedName)
{
    // The state lock is held across creating the file and adopting the identity, so the file and
    // the mirrored state properties change within one locked section.
    const juce::ScopedLock lock(host.getStateLock());
    // The sanitised text names the file. The typed name is what gets displayed and stored in
    // Metadata.
    const auto base = UserPresetStore::sanitizeFilenameComponent(typedName);
    const auto text = buildUserPresetDocument(typedName)->toString();

    juce::String error;
    if (!UserPresetStore::ensureDirectoryExists(error))
        return juce::Result::fail(error.isNotEmpty() ? error : juce::String("Unknown Error"));

    const auto folder = UserPresetStore::getUserPresetDirectory();
    // Numbers run from 1 to 999, and a name createNew reports as existing moves on to the next.
    // With "Pad" and "Pad (2)" taken, the preset is written as "Pad (3)".
    for (int number = 1; number <= kHighestNumberSuffix; ++number)
    {
        const auto candidate = candidateFile(folder, base, number);
        const auto outcome = SafeFileWriter::createNew(candidate, text);
        if (outcome == SafeFileWriter::Outcome::exists)
            continue; // taken, perhaps by another process since the last look: try the next number
        if (outcome == SafeFileWriter::Outcome::failed)
            return juce::Result::fail("Could not write the preset file at \"" + candidate.getFullPathName() +
                                      "\".");

        // The key is the file name actually written, suffix included, while the display name stays
        // as typed. A nullptr undo manager keeps this identity change out of the undo history.
        adoptIdentity({PresetOrigin::user, candidate.getFileName(), typedName, liveSnapshot()}, nullptr);
        return juce::Result::ok();
    }
    return juce::Result::fail("Every preset name from \"" + base + "\" to \"" + base + " (" +
                              juce::String(kHighestNumberSuffix) + ")\" is already taken.");
}

MutationOutcome PresetManager::renameCurrentUserPreset(const juce::String& newName)
{
    const juce::ScopedLock lock(host.getStateLock());
    const auto oldKey = getIdentity()->key;
    // The key comes from the identity in force. If existingFileForKey finds no file for it,
    // nothing is touched.
    const auto file = existingFileForKey(oldKey);
    if (!file.has_value())
        return MutationOutcome::notFound;

    auto target = file->getSiblingFile(UserPresetStore::sanitizeFilenameComponent(newName) + kFileExtension);
    const auto rewritten = documentRenamedTo(*file, newName);

    // Full paths are compared ignoring case. Renaming "pad" to "Pad" therefore rewrites the file
    // in place, and the key keeps the file's existing spelling.
    if (target.getFullPathName().equalsIgnoreCase(file->getFullPathName()))
    {
        // Same file name apart from case: nothing moves, but the stored name still follows.
        target = *file;
        if (rewritten.has_value() &&
            SafeFileWriter::replaceExisting(*file, *rewritten) != SafeFileWriter::Outcome::success)
            return MutationOutcome::ioFailure;
    }
    else
    {
        // A different existing target is refused before anything is written.
        if (target.exists())
            return MutationOutcome::nameExists;
        const auto moved = moveWithDocument(*file, target, rewritten);
        if (moved != MutationOutcome::success)
            return moved;
    }

    // The inactive compare slot is fixed up first. The identity in force is changed only if it
    // still names the old key as a user preset.
    host.fixUpInactiveABSlotIdentity("user", oldKey, target.getFileName(), newName);
    if (const auto current = getIdentity(); current->origin == PresetOrigin::user && current->key == oldKey)
    {
        auto renamed = *current;
        renamed.key = target.getFileName();
        renamed.displayName = newName;
        adoptIdentity(std::move(renamed), nullptr);
    }
    return MutationOutcome::success;
}

MutationOutcome PresetManager::deleteCurrentUserPreset()
{
    const juce::ScopedLock lock(host.getStateLock());
    const auto oldKey = getIdentity()->key;
    const auto file = existingFileForKey(oldKey);
    if (!file.has_value())
        return MutationOutcome::notFound;
    // The file is removed before any identity changes, so a failed delete leaves the file, the
    // slot and the identity as they were.
    if (!file->deleteFile())
        return MutationOutcome::ioFailure;

    host.fixUpInactiveABSlotIdentity("user", oldKey, {}, {});
    if (const auto current = getIdentity(); current->origin == PresetOrigin::user && current->key == oldKey)
    {
        // The live values stay as they are, but they no longer name a preset. No undo entry is
        // made.
        adoptIdentity({PresetOrigin::custom, {}, {}, {}}, nullptr);
    }
    return MutationOutcome::success;
}
