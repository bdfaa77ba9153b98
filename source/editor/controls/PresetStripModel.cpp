/*
 * Turns preset facts into what the strip shows: an ordered list of factory and user presets, the
 * name button's texts, menu lines and item ids, the mapping of a chosen id back to its entry,
 * typed-name checks, alert texts, and tooltips. Everything except TooltipCache is a free function
 * that takes its inputs and returns a value. The caller builds one list and derives both the menu
 * lines and the id-to-entry map from it, so ids match when a result is resolved. TooltipCache
 * keeps state between calls and rereads preset text only when the shown identity changes or a
 * periodic stamp check finds the file different.
 */
#include "editor/controls/PresetStripModel.h"

#include "presets/DisplayableText.h"
#include "presets/FactoryPresetRegistry.h"
#include "presets/PresetManager.h"
#include "presets/SafeXmlReader.h"

#include <algorithm>

namespace PresetStripModel
{
namespace
{
using MutationOutcome = UserPresetStore::MutationOutcome;

// The Init entry is listed with "Init" as both its key and its category, so presetMenuLines gives
// it a header of its own.
const juce::String initKey{"Init"};
const juce::String customName{"Custom"};

// Returns nothing when there is no text or the text does not parse; otherwise returns whatever
// readMetadata yields.
std::optional<SorvantaPresets::PresetMetadata> metadataOf(const std::optional<juce::String>& text)
{
    if (!text.has_value())
        return std::nullopt;
    const auto root = SorvantaPresets::SafeXmlReader::parse(*text);
    return root != nullptr ? SorvantaPresets::readMetadata(*root) : std::nullopt;
}
} // namespace

// The order is Init first (if the registry has it), then factory presets grouped by category order
// and sorted case-insensitively by display name within each group, then user presets in the order
// given. A factory key whose category is not in the category order is not listed. A user entry's
// key is its file name.
std::vector<PresetListEntry>
orderedPresetList(const juce::Array<UserPresetStore::UserPresetEntry>& userPresets)
{
    std::vector<PresetListEntry> list;
    const auto keys = FactoryPresetRegistry::getAllKeys();
    if (keys.contains(initKey))
        list.push_back({PresetOrigin::factory, initKey, FactoryPresetRegistry::getDisplayNameForKey(initKey),
                        initKey, false});

    for (const auto& category : FactoryPresetRegistry::getCategoryOrder())
    {
        std::vector<PresetListEntry> inCategory;
        for (const auto& key : keys)
            if (FactoryPresetRegistry::getCategoryForKey(key) == category)
                inCategory.push_back({PresetOrigin::factory, key,
                                      FactoryPresetRegistry::getDisplayNameForKey(key), category, false});
        std::sort(inCategory.begin(), inCategory.end(),
                  [](const PresetListEntry& a, const PresetListEntry& b)
                  { return a.displayName.compareIgnoreCase(b.displayName) < 0; });
        list.insert(list.end(), inCategory.begin(), inCategory.end());
    }

    for (const auto& user : userPresets)
        list.push_back({PresetOrigin::user, user.file.getFileName(), user.displayName, user.category,
                        user.isLegacy, user.file});
    return list;
}

// Searches from the end, so if an origin and key pair occurs twice, the later index is returned.
// Returns -1 when the pair is absent.
int indexOfCurrent(const std::vector<PresetListEntry>& list, PresetOrigin origin, const juce::String& key)
{
    for (int i = (int)list.size() - 1; i >= 0; --i)
        if (list[(size_t)i].origin == origin && list[(size_t)i].key == key)
            return i;
    return -1;
}

// Wraps at both ends. With 5 entries: forward from 4 gives 0, backward from 0 gives 4, and from -1
// either direction gives 0. An empty list gives -1.
int steppedIndex(int listSize, int current, bool forward)
{
    if (listSize <= 0)
        return -1;
    const int last = listSize - 1;
    if (forward)
        return current < 0 || current >= last ? 0 : current + 1;
    if (current < 0)
        return 0;
    return current == 0 ? last : current - 1;
}

// Any origin other than factory or user counts as custom. The second text is a longer form of the
// label. A dirty "Warm Pad" yields "Warm Pad *" and "Warm Pad, modified".
NameDisplay describeIdentity(PresetOrigin origin, const juce::String& displayName, bool isDirty)
{
    if (origin != PresetOrigin::factory && origin != PresetOrigin::user)
        return {customName, "Custom (unsaved settings)"};
    const auto name = SorvantaPresets::displayableName(displayName);
    if (isDirty)
        return {name + " *", name + ", modified"};
    return {name, name};
}

// A factory entry whose category differs from the previous factory entry's opens a separator and
// an upper-cased header. The first user entry opens a single "USER PRESETS" section, and later
// user entries add none. Because of this, the menu starts with a separator line. An item is ticked
// when both its origin and its key match the current preset.
std::vector<MenuLine> presetMenuLines(const std::vector<PresetListEntry>& list, PresetOrigin origin,
                                      const juce::String& key)
{
    std::vector<MenuLine> lines;
    juce::String lastCategory;
    bool userHeaderAdded = false;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& entry = list[i];
        if (entry.origin == PresetOrigin::user && !userHeaderAdded)
        {
            lines.push_back({MenuLine::Kind::separator});
            lines.push_back({MenuLine::Kind::header, "USER PRESETS"});
            userHeaderAdded = true;
        }
        else if (entry.origin == PresetOrigin::factory && entry.category != lastCategory)
        {
            lines.push_back({MenuLine::Kind::separator});
            lines.push_back({MenuLine::Kind::header, entry.category.toUpperCase()});
            lastCategory = entry.category;
        }
        // Ids are list positions plus one (index 0 gives id 1), which keeps 0 free for a dismissed
        // menu and matches presetMenuEntries.
        lines.push_back({MenuLine::Kind::item, entry.displayName, (int)i + 1,
                         entry.origin == origin && entry.key == key});
    }
    lines.push_back({MenuLine::Kind::separator});
    lines.push_back({MenuLine::Kind::item, "Save As...", saveAsItemId(list), false});
    return lines;
}

std::map<int, PresetListEntry> presetMenuEntries(const std::vector<PresetListEntry>& list)
{
    // Uses the same numbering as presetMenuLines, so the id the menu returns looks up the entry
    // that was shown under it.
    std::map<int, PresetListEntry> entries;
    for (size_t i = 0; i < list.size(); ++i)
        entries[(int)i + 1] = list[i];
    return entries;
}

std::vector<MenuLine> contextMenuLines()
{
    return {{MenuLine::Kind::item, "Rename...", renameItemId, false},
            {MenuLine::Kind::item, "Delete...", deleteItemId, false}};
}

juce::PopupMenu toPopupMenu(const std::vector<MenuLine>& lines)
{
    juce::PopupMenu menu;
    for (const auto& line : lines)
        switch (line.kind)
        {
        case MenuLine::Kind::separator:
            menu.addSeparator();
            break;
        case MenuLine::Kind::header:
            menu.addSectionHeader(line.text);
            break;
        case MenuLine::Kind::item:
            // Every item is added enabled.
            menu.addItem(line.itemId, line.text, true, line.ticked);
            break;
        }
    return menu;
}

PresetMenuChoice resolvePresetMenuResult(int result, const std::map<int, PresetListEntry>& entries,
                                         int saveAsId)
{
    // A popup menu reports 0 when it is dismissed without a choice, so 0 yields an empty choice.
    if (result == 0)
        return {};
    // Save As is checked before the map, so its id wins even if it ever equalled an entry's id. An
    // id found in neither place also yields an empty choice.
    if (result == saveAsId)
        return {PresetMenuChoice::Action::saveAs, {}};
    if (const auto found = entries.find(result); found != entries.end())
        return {PresetMenuChoice::Action::load, found->second};
    return {};
}

TypedName checkTypedName(const juce::String& typed)
{
    // Every verdict carries the trimmed name. The limit counts UTF-8 bytes, not characters, so a
    // name of two-byte letters reaches kMaxNameBytes at half as many characters.
    const auto name = typed.trim();
    if (name.isEmpty())
        return {TypedName::Verdict::empty, name};
    // A longer name could not name its own file (the store would cut it short) and, at its extreme,
    // would make a file too large to load.
    if ((int)name.getNumBytesAsUTF8() > SorvantaPresets::kMaxNameBytes)
        return {TypedName::Verdict::tooLong, name};
    return {TypedName::Verdict::usable, name};
}

AlertText loadFailedAlert()
{
    return {
        "Preset Load Failed",
        "The selected preset could not be loaded. It may have been moved, deleted, or is no longer valid."};
}

AlertText saveFailedAlert()
{
    return {"Preset Save Failed",
            "The preset could not be written. Check the preset folder permissions and available disk space."};
}

AlertText nameTooLongAlert(bool isRename)
{
    return {isRename ? "Rename Failed" : "Preset Save Failed",
            "That name is too long for a preset file. Choose a shorter name."};
}

AlertText mutationFailedAlert(MutationOutcome outcome, bool isRename)
{
    const juce::String title = isRename ? "Rename Failed" : "Delete Failed";
    // Name clashes and missing files get their own messages; any other outcome is reported as a
    // folder-permissions problem.
    if (outcome == MutationOutcome::nameExists)
        return {title, "A preset with that name already exists. Choose a different name."};
    if (outcome == MutationOutcome::notFound)
        return {title, isRename
                           ? "The preset could not be renamed -- it may have already been moved or deleted."
                           : "The preset could not be deleted -- it may have already been removed."};
    return {title, isRename ? "The preset could not be renamed. Check the preset folder permissions."
                            : "The preset could not be deleted. Check the preset folder permissions."};
}

AlertText deleteConfirmation(const juce::String& displayName)
{
    // The name goes through displayableName, as it does on the strip, so the confirmation quotes
    // the same text the button shows.
    return {"Delete Preset",
            "Delete \"" + SorvantaPresets::displayableName(displayName) + "\"? This cannot be undone."};
}

// Returns the cached text unless the identity changed or kDiskCheckIntervalMs has passed since the
// last check. The unsigned subtraction still gives the right interval when the millisecond counter
// wraps. After a check, the text is reread only if the new stamp differs. For example, a user
// preset saved again from outside changes its size or modification time and is reread at the next
// check.
juce::String TooltipCache::tooltipFor(PresetOrigin origin, const juce::String& key, juce::uint32 nowMs)
{
    const bool identityChanged =
        !cachedStamp.has_value() || cachedStamp->origin != origin || cachedStamp->key != key;
    if (!identityChanged && nowMs - lastDiskCheckMs < kDiskCheckIntervalMs)
        return cachedTooltip;

    lastDiskCheckMs = nowMs;
    const auto stamp = stampOf(origin, key);
    if (identityChanged || !(*cachedStamp == stamp))
    {
        cachedTooltip = readTooltip(origin, key);
        cachedStamp = stamp;
    }
    return cachedTooltip;
}

TooltipCache::Stamp TooltipCache::stampOf(PresetOrigin origin, const juce::String& key)
{
    // Factory and custom stamps hold only origin and key, so for them only an identity change
    // leads to a reread. A user key with no file keeps the stamp's default file fields.
    Stamp stamp{origin, key};
    if (origin == PresetOrigin::user)
        if (const auto file = UserPresetStore::findFileForKey(key))
        {
            stamp.exists = file->existsAsFile();
            stamp.size = file->getSize();
            stamp.modifiedMs = file->getLastModificationTime().toMilliseconds();
        }
    return stamp;
}

juce::String TooltipCache::readTooltip(PresetOrigin origin, const juce::String& key)
{
    // A factory preset shows its description, or nothing if it has no metadata. A user preset
    // falls back to "User preset." when it has no description. Any other origin gets the
    // unsaved-settings text.
    if (origin == PresetOrigin::factory)
    {
        const auto metadata = metadataOf(FactoryPresetRegistry::getXmlForKey(key));
        return metadata.has_value() ? SorvantaPresets::displayableDescription(metadata->description)
                                    : juce::String();
    }
    if (origin == PresetOrigin::user)
    {
        const auto metadata = metadataOf(PresetManager::fetchPresetText(PresetOrigin::user, key));
        return metadata.has_value() && metadata->description.isNotEmpty()
                   ? SorvantaPresets::displayableDescription(metadata->description)
                   : juce::String("User preset.");
    }
    return "The current settings do not exactly match a saved preset.";
}
} // namespace PresetStripModel
