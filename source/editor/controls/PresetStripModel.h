#pragma once

#include "presets/PresetFormat.h"
#include "presets/UserPresetStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <optional>
#include <vector>

// What the preset strip shows, lists and asks, as plain functions of the preset identity and the
// preset list, so the strip's components only wire them to buttons, menus and dialogs. Message
// thread only (the tooltip cache reads preset files).
namespace PresetStripModel
{
using PresetOrigin = SorvantaPresets::PresetOrigin;

// One preset of the strip's ordered list.
struct PresetListEntry
{
    PresetOrigin origin = PresetOrigin::none;
    juce::String key;         // factory key, or the user preset's file name with extension
    juce::String displayName; // shown in the menu
    juce::String category;
    bool isLegacy = false;
    juce::File file; // the user preset's file as listed: loading reads it, not a file found again by key
};

// Init, the factory presets by category and then by name, then the user presets as listed.
std::vector<PresetListEntry>
orderedPresetList(const juce::Array<UserPresetStore::UserPresetEntry>& userPresets);

// The last entry that is the current preset; -1 when none is (always for custom settings).
int indexOfCurrent(const std::vector<PresetListEntry>& list, PresetOrigin origin, const juce::String& key);
// The entry a chevron loads, wrapping round at both ends; -1 for an empty list.
int steppedIndex(int listSize, int current, bool forward);

struct NameDisplay
{
    juce::String shown;  // on the name button
    juce::String spoken; // in the accessibility description, after "Preset: "
};
// The name is shown bounded (it may come from a host project): see SorvantaPresets::displayableName.
NameDisplay describeIdentity(PresetOrigin origin, const juce::String& displayName, bool isDirty);

// One line of a menu before it becomes a juce::PopupMenu.
struct MenuLine
{
    enum class Kind
    {
        separator,
        header,
        item
    };
    Kind kind = Kind::item;
    juce::String text;
    int itemId = 0;
    bool ticked = false;
    bool operator==(const MenuLine& other) const
    {
        return kind == other.kind && text == other.text && itemId == other.itemId && ticked == other.ticked;
    }
};

// The preset menu: a header per factory category, one for the user presets, every preset under
// item ID index + 1 (the current one ticked), and "Save As..." last, under saveAsItemId(list).
std::vector<MenuLine> presetMenuLines(const std::vector<PresetListEntry>& list, PresetOrigin origin,
                                      const juce::String& key);
inline int saveAsItemId(const std::vector<PresetListEntry>& list)
{
    return (int)list.size() + 1;
}
std::map<int, PresetListEntry> presetMenuEntries(const std::vector<PresetListEntry>& list);

std::vector<MenuLine> contextMenuLines();
inline constexpr int renameItemId = 1;
inline constexpr int deleteItemId = 2;

juce::PopupMenu toPopupMenu(const std::vector<MenuLine>& lines);

// What a chosen preset-menu item asks for.
struct PresetMenuChoice
{
    enum class Action
    {
        nothing,
        saveAs,
        load
    };
    Action action = Action::nothing;
    PresetListEntry entry;
};
PresetMenuChoice resolvePresetMenuResult(int result, const std::map<int, PresetListEntry>& entries,
                                         int saveAsId);

// A name typed in the save or rename dialog, with the blanks around it dropped.
struct TypedName
{
    enum class Verdict
    {
        usable,
        empty,  // nothing but blanks: the dialog just closes
        tooLong // its file name could not be made on disk
    };
    Verdict verdict = Verdict::empty;
    juce::String name;
};
TypedName checkTypedName(const juce::String& typed);

struct AlertText
{
    juce::String title;
    juce::String message;
    bool operator==(const AlertText& other) const { return title == other.title && message == other.message; }
};
AlertText loadFailedAlert();
AlertText saveFailedAlert();
AlertText nameTooLongAlert(bool isRename);
AlertText mutationFailedAlert(UserPresetStore::MutationOutcome outcome, bool isRename);
AlertText deleteConfirmation(const juce::String& displayName);

// The name button's tooltip. A preset's description lives in its file, so it is read when the
// identity changes, and otherwise the file is looked at (size, modification time, existence) at most
// once a second, not on every 33 ms refresh; it is read again only when it has changed.
class TooltipCache
{
public:
    static constexpr juce::uint32 kDiskCheckIntervalMs = 1000;

    // nowMs: the millisecond counter (juce::Time::getMillisecondCounter).
    juce::String tooltipFor(PresetOrigin origin, const juce::String& key, juce::uint32 nowMs);

private:
    struct Stamp
    {
        PresetOrigin origin = PresetOrigin::none;
        juce::String key;
        bool exists = false;
        juce::int64 size = 0;
        juce::int64 modifiedMs = 0;
        bool operator==(const Stamp& other) const
        {
            return origin == other.origin && key == other.key && exists == other.exists &&
                   size == other.size && modifiedMs == other.modifiedMs;
        }
    };
    static Stamp stampOf(PresetOrigin origin, const juce::String& key);
    static juce::String readTooltip(PresetOrigin origin, const juce::String& key);

    std::optional<Stamp> cachedStamp;
    juce::String cachedTooltip;
    juce::uint32 lastDiskCheckMs = 0;
};
} // namespace PresetStripModel
