#include "presets/UserPresetStore.h"

#include "presets/DisplayableText.h"
#include "presets/LoginName.h"
#include "presets/PresetFormat.h"
#include "presets/SafeFileWriter.h"
#include "presets/SafeXmlReader.h"

namespace
{
juce::File& directoryOverride()
{
    static juce::File folder;
    return folder;
}

juce::String loginFolderName()
{
    const auto name = SorvantaPresets::currentLoginName();
    // An account name is never a path, but it becomes one here: refuse anything that could leave
    // the folder.
    if (name.isEmpty() || name.containsAnyOf("/\\") || name == "." || name == "..")
        return "User";
    return name;
}

// Cuts text to at most maxBytes of UTF-8 without splitting a character.
juce::String truncateToUtf8Bytes(const juce::String& text, int maxBytes)
{
    juce::String result;
    int bytes = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const int size = (int)juce::CharPointer_UTF8::getBytesRequiredFor(*p);
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        result << juce::String::charToString(*p);
    }
    return result;
}

juce::String dropTrailingDotsAndSpaces(juce::String text)
{
    while (text.endsWithChar('.') || text.endsWithChar(' '))
        text = text.dropLastCharacters(1);
    return text;
}

bool isListable(const juce::File& file)
{
    const auto name = file.getFileName();
    return !name.startsWithChar('.') && !name.startsWith(SorvantaPresets::SafeFileWriter::kTemporaryPrefix);
}
} // namespace

juce::File UserPresetStore::getUserPresetDirectory()
{
    if (directoryOverride() != juce::File())
        return directoryOverride();
    return juce::File::getSpecialLocation(juce::File::userMusicDirectory)
        .getChildFile("Kestrano Audio")
        .getChildFile("Sorvanta")
        .getChildFile("Presets")
        .getChildFile(loginFolderName());
}

void UserPresetStore::setDirectoryOverrideForTest(const juce::File& folder)
{
    directoryOverride() = folder;
}

bool UserPresetStore::ensureDirectoryExists(juce::String& error)
{
    const auto folder = getUserPresetDirectory();
    if (folder.isDirectory())
        return true;

    const auto result = folder.createDirectory();
    if (result.wasOk() && folder.isDirectory())
        return true;

    const auto reason = result.failed() ? result.getErrorMessage() : juce::String("not a folder");
    error = "Could not create the user preset folder at \"" + folder.getFullPathName() + "\": " + reason;
    return false;
}

std::optional<juce::String> UserPresetStore::readPresetXml(const juce::File& file)
{
    const auto text = SorvantaPresets::SafeXmlReader::readSmallRegularFile(file);
    if (!text.has_value() || text->isEmpty())
        return std::nullopt;

    const auto root = SorvantaPresets::SafeXmlReader::parse(*text);
    if (root == nullptr || !SorvantaPresets::isPresetDocument(*root))
        return std::nullopt;
    return text;
}

bool UserPresetStore::isPlainPresetFileName(const juce::String& key)
{
    // Checked byte by byte: a name listed from the folder need not be valid UTF-8 (a file copied from
    // another system or an old archive), and its bytes, kept as they are, are what name the file.
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.toRawUTF8());
    if (bytes[0] == '~' || bytes[0] == '.')
        return false;

    size_t size = 0;
    for (; bytes[size] != 0; ++size)
        if (bytes[size] < 0x20 || bytes[size] == 0x7f || bytes[size] == '/' || bytes[size] == '\\' ||
            bytes[size] == ':')
            return false;

    const auto* extension = SorvantaPresets::kFileExtension.toRawUTF8(); // lower-case ASCII
    const auto extensionSize = SorvantaPresets::kFileExtension.getNumBytesAsUTF8();
    if (size <= extensionSize)
        return false;
    for (size_t i = 0; i < extensionSize; ++i)
        if (juce::CharacterFunctions::toLowerCase((juce::juce_wchar)bytes[size - extensionSize + i]) !=
            (juce::juce_wchar)extension[i])
            return false;
    return true;
}

std::optional<juce::File> UserPresetStore::findFileForKey(const juce::String& key)
{
    if (!isPlainPresetFileName(key))
        return std::nullopt;
    const auto folder = getUserPresetDirectory();
    const auto file = folder.getChildFile(key);
    if (file.getParentDirectory() != folder)
        return std::nullopt;
    return file;
}

juce::String UserPresetStore::sanitizeFilenameComponent(const juce::String& name)
{
    // Characters no file system we meet accepts, or that would leave the folder.
    auto text = name.removeCharacters(":/\\<>\"|?*");
    juce::String visible;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p >= 0x20 && *p != 0x7f)
            visible << juce::String::charToString(*p);

    // A leading "~" would name the home folder and a leading "." a hidden file.
    text = visible.trim();
    while (text.startsWithChar('~') || text.startsWithChar('.'))
        text = text.substring(1).trimStart();
    text = dropTrailingDotsAndSpaces(text);

    text = dropTrailingDotsAndSpaces(truncateToUtf8Bytes(text, SorvantaPresets::kMaxNameBytes));
    return text.isEmpty() ? juce::String("Preset") : text;
}

juce::Array<UserPresetStore::UserPresetEntry> UserPresetStore::scanFolderForTest(const juce::File& folder)
{
    juce::Array<UserPresetEntry> entries;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                  false, "*" + SorvantaPresets::kFileExtension))
    {
        if (!isListable(file))
            continue;
        const auto text = readPresetXml(file);
        if (!text.has_value())
            continue;
        // Only documents a load accepts are listed: a modern one without stored values would fail.
        const auto root = SorvantaPresets::SafeXmlReader::parse(*text);
        if (root == nullptr || SorvantaPresets::findStoredValues(*root) == nullptr)
            continue;

        UserPresetEntry entry;
        entry.file = file;
        entry.isLegacy = SorvantaPresets::isLegacyPresetRoot(*root);
        if (const auto metadata = SorvantaPresets::readMetadata(*root))
        {
            entry.displayName = SorvantaPresets::displayableName(metadata->name);
            entry.category = metadata->category;
        }
        else
            entry.displayName = SorvantaPresets::displayableName(file.getFileNameWithoutExtension());
        entries.add(entry);
    }

    // Names that are equal ignoring case fall back to the file name, so the order never changes
    // from one listing to the next.
    std::sort(entries.begin(), entries.end(),
              [](const UserPresetEntry& a, const UserPresetEntry& b)
              {
                  const int byName = a.displayName.compareIgnoreCase(b.displayName);
                  if (byName != 0)
                      return byName < 0;
                  return a.file.getFileName().compare(b.file.getFileName()) < 0;
              });
    return entries;
}

juce::Array<UserPresetStore::UserPresetEntry> UserPresetStore::listUserPresets()
{
    juce::String error;
    if (!ensureDirectoryExists(error))
        return {};
    return scanFolderForTest(getUserPresetDirectory());
}
