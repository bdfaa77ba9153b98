/*
 * Tests the preset strip and the utility row that holds it against a real processor whose user
 * presets are redirected into a temporary folder. The PresetStripModel functions are checked
 * directly: list order, menu lines and item IDs, how menu results resolve, alert texts and
 * typed-name checks. Component tests drive PresetStripComponent and UtilityButtonsRow through
 * clicks, keys and accessibility actions, then call timerCallback by hand, because both components
 * pick up processor changes on their refresh tick. Loads, A/B switches and ducked state changes
 * finish later, so tests pump the message loop or process audio blocks until the processor reaches
 * the expected state.
 */
#include "editor/PluginEditor.h"
#include "editor/controls/PresetStripComponent.h"
#include "editor/controls/PresetStripModel.h"
#include "editor/controls/UtilityButtonsRow.h"
#include "presets/DisplayableText.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/FolderListing.h"
#include "support/OnScreen.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/GestureRecorder.h"
#include "support/SyntheticMouse.h"
#include "support/UserPresetText.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace PresetStripModel;
using MutationOutcome = UserPresetStore::MutationOutcome;
using Kind = MenuLine::Kind;
using testhelpers::setParameter;
using testhelpers::userPresetText;

namespace
{
// A press and release at the component's centre.
void click(juce::Component& component, juce::ModifierKeys buttons = testhelpers::SyntheticMouse::left)
{
    // The click goes through a synthetic mouse at the centre point, so it reaches the component
    // the same way a real press would, including any enabled check.
    testhelpers::SyntheticMouse().click(component, component.getLocalBounds().getCentre().toFloat(), buttons);
}
} // namespace

namespace
{
// Display name of the last factory entry, index 19 in the ordered list; the wrap-round tests
// expect to land on it when stepping back from Init.
const juce::String lastFactoryName{"Vocal - Warm and Intimate"};

// A processor whose user presets live in a folder of the test's own.
struct PresetFolderFixture : ::testing::Test
{
    // The member initialisers run before this body, so the folder path already exists as a unique
    // temp name; createTempFile does not create anything on disk, which is why the directory is
    // made here.
    PresetFolderFixture()
    {
        UserPresetStore::setDirectoryOverrideForTest(folder);
        folder.createDirectory();
    }
    ~PresetFolderFixture() override
    {
        // The override is cleared before the folder is deleted, so later tests use the default
        // folder again and never point at a path that no longer exists.
        UserPresetStore::setDirectoryOverrideForTest({});
        folder.deleteRecursively();
    }

    juce::File presetFile(const juce::String& name) const
    {
        // User preset keys are these file names, extension included, while display names drop it,
        // as the list checks below show.
        return folder.getChildFile(name + ".sorvantapreset");
    }
    void writePreset(const juce::String& name, const juce::String& description = {}) const
    {
        // A fatal assertion in a helper returns only from the helper, so a failed write lets the
        // calling test carry on with the file missing.
        ASSERT_TRUE(presetFile(name).replaceWithText(userPresetText(name, description)));
    }
    // Every file name and its bytes: what a failed operation must leave exactly as it was.
    std::map<juce::String, juce::String> folderContents() const
    {
        std::map<juce::String, juce::String> contents;
        // The whole folder is read into a sorted map so that one equality check covers added,
        // removed, renamed and changed files.
        for (const auto& name : testhelpers::sortedChildNames(folder))
            contents[name] = folder.getChildFile(name).loadFileAsString();
        return contents;
    }
    // Loads through the preset manager and asserts the identity key, so every later check starts
    // from a known current preset.
    void makeCurrent(PresetOrigin origin, const juce::String& key)
    {
        const auto text = PresetManager::fetchPresetText(origin, key);
        ASSERT_TRUE(text.has_value()) << key;
        ASSERT_EQ(processor.presetManager.loadPreset(*text, origin, key, {}),
                  PresetManager::LoadResult::success);
        ASSERT_EQ(processor.presetManager.getIdentity()->key, key);
    }

    juce::File folder = juce::File::createTempFile("strip-presets");
    SorvantaAudioProcessor processor;
};

struct StripFixture : PresetFolderFixture
{
    StripFixture()
    {
        strip.setBounds(0, 0, 162, 22);
        // Replacing the failure callback with a counter keeps a modal alert from opening during
        // the test and lets each test count failures.
        strip.onLoadFailed = [this]
        {
            ++loadFailures; // in place of the alert
        };
    }
    juce::String shownName() { return strip.getNameButton().getButtonText(); }
    PresetStripComponent strip{processor};
    int loadFailures = 0;
};
} // namespace

// The user presets are written as "b user" then "A user", yet they are listed A before b, so their
// order depends on neither write order nor letter case. The expected size of 22 is 20 factory
// entries, Init first, followed by the 2 user presets.
TEST_F(PresetFolderFixture, PresetMenuListsEveryPresetUnderItsHeaderWithTheCurrentOneTicked)
{
    writePreset("b user");
    writePreset("A user");
    const auto list = orderedPresetList(UserPresetStore::listUserPresets());
    ASSERT_EQ(list.size(), 22u);
    EXPECT_EQ(list.front().key, "Init");
    EXPECT_EQ(list[19].displayName, lastFactoryName);
    EXPECT_EQ(list[20].displayName, "A user");
    EXPECT_EQ(list[21].key, "b user.sorvantapreset");

    // Only the entry matching both the given origin and the given key is expected to be ticked.
    const auto lines = presetMenuLines(list, PresetOrigin::factory, "Master - Subtle Smile");
    std::vector<juce::String> headers;
    int ticked = 0;
    for (const auto& line : lines)
    {
        if (line.kind == Kind::header)
            headers.push_back(line.text);
        if (line.ticked)
        {
            ++ticked;
            EXPECT_EQ(line.text, "Master - Subtle Smile");
        }
    }
    EXPECT_EQ(ticked, 1);
    EXPECT_EQ(headers, (std::vector<juce::String>{"INIT", "MASTER", "DRUMS", "BASS", "GUITAR", "KEYS",
                                                  "VOCAL", "USER PRESETS"}));
    // Master's items follow its header in name order, under IDs 2 to 7.
    const std::vector<MenuLine> masterStart = {{Kind::separator},
                                               {Kind::header, "MASTER"},
                                               {Kind::item, "Master - Clean and Open", 2, false},
                                               {Kind::item, "Master - Focus and Air", 3, false}};
    EXPECT_TRUE(std::equal(masterStart.begin(), masterStart.end(), lines.begin() + 3));
    const std::vector<MenuLine> end = {{Kind::header, "USER PRESETS"},
                                       {Kind::item, "A user", 21, false},
                                       {Kind::item, "b user", 22, false},
                                       {Kind::separator},
                                       {Kind::item, "Save As...", 23, false}};
    // With 22 entries the users sit at indices 20 and 21, so they get IDs 21 and 22, and Save As
    // takes the next ID, 23.
    EXPECT_TRUE(std::equal(end.begin(), end.end(), lines.end() - 5));
    EXPECT_EQ(saveAsItemId(list), 23);

    // The framework drops the leading separator, so the menu opens with the Init header.
    const auto menu = toPopupMenu(lines);
    // PopupMenu drops the leading separator, so the first item the iterator yields must be the
    // INIT header.
    juce::PopupMenu::MenuItemIterator items(menu);
    ASSERT_TRUE(items.next());
    EXPECT_TRUE(items.getItem().isSectionHeader);
    EXPECT_EQ(items.getItem().text, "INIT");

    // With the custom origin and an empty key, no line matches the current preset.
    for (const auto& line : presetMenuLines(list, PresetOrigin::custom, {}))
        EXPECT_FALSE(line.ticked) << "custom settings tick nothing";
}

TEST(PresetStripMenus, ResultsChooseSaveAsALoadOrNothing)
{
    // Two entries give item IDs 1 and 2, so Save As is 3; 0, -1 and anything above 3 resolve to
    // nothing, with 0 being what a dismissed menu returns.
    const std::vector<PresetListEntry> list = {
        {PresetOrigin::factory, "Init", "Init", "Init", false},
        {PresetOrigin::user, "Mine.sorvantapreset", "Mine", "", false}};
    const auto entries = presetMenuEntries(list);
    const int saveAs = saveAsItemId(list);
    const std::pair<int, PresetMenuChoice::Action> cases[] = {
        {0, PresetMenuChoice::Action::nothing}, {1, PresetMenuChoice::Action::load},
        {2, PresetMenuChoice::Action::load},    {3, PresetMenuChoice::Action::saveAs},
        {4, PresetMenuChoice::Action::nothing}, {-1, PresetMenuChoice::Action::nothing}};
    for (const auto& [result, action] : cases)
        EXPECT_EQ(resolvePresetMenuResult(result, entries, saveAs).action, action) << result;
    // ID 2 maps back to list index 1, the user entry.
    EXPECT_EQ(resolvePresetMenuResult(2, entries, saveAs).entry.key, "Mine.sorvantapreset");

    EXPECT_EQ(contextMenuLines(), (std::vector<MenuLine>{{Kind::item, "Rename...", renameItemId, false},
                                                         {Kind::item, "Delete...", deleteItemId, false}}));

    // A menu or dialog answering after its strip is gone does nothing: no dialog or alert opens.
    auto& modal = *juce::ModalComponentManager::getInstance();
    // Each static handler takes a SafePointer, so a reply that arrives after its strip is
    // destroyed finds it null. The modal count staying the same shows that no dialog or alert was
    // opened for the dead strip.
    const int modalBefore = modal.getNumModalComponents();
    juce::Component::SafePointer<PresetStripComponent> gone;
    PresetStripComponent::handlePresetMenuResult(gone, 3, entries, saveAs);
    PresetStripComponent::handleContextMenuResult(gone, deleteItemId);
    PresetStripComponent::saveTypedName(gone, "Anything");
    PresetStripComponent::renameTo(gone, "Mine.sorvantapreset", "Anything");
    PresetStripComponent::deleteChosen(gone, "Mine.sorvantapreset");
    EXPECT_EQ(modal.getNumModalComponents(), modalBefore);
}

TEST(PresetStripMenus, EveryOutcomeHasItsAlertText)
{
    const juce::String permissions = "Check the preset folder permissions.";
    // Each outcome is checked for both rename and delete; nameExists gives the same message for
    // both and only the title changes.
    const std::tuple<MutationOutcome, bool, AlertText> cases[] = {
        {MutationOutcome::nameExists,
         true,
         {"Rename Failed", "A preset with that name already exists. Choose a different name."}},
        {MutationOutcome::nameExists,
         false,
         {"Delete Failed", "A preset with that name already exists. Choose a different name."}},
        {MutationOutcome::notFound,
         true,
         {"Rename Failed", "The preset could not be renamed -- it may have already been moved or deleted."}},
        {MutationOutcome::notFound,
         false,
         {"Delete Failed", "The preset could not be deleted -- it may have already been removed."}},
        {MutationOutcome::ioFailure,
         true,
         {"Rename Failed", "The preset could not be renamed. " + permissions}},
        {MutationOutcome::ioFailure,
         false,
         {"Delete Failed", "The preset could not be deleted. " + permissions}},
    };
    for (const auto& [outcome, isRename, expected] : cases)
        EXPECT_EQ(mutationFailedAlert(outcome, isRename), expected) << (int)outcome << isRename;

    EXPECT_EQ(loadFailedAlert(),
              (AlertText{"Preset Load Failed", "The selected preset could not be loaded. It may "
                                               "have been moved, deleted, or is no longer valid."}));
    EXPECT_EQ(saveFailedAlert(),
              (AlertText{"Preset Save Failed", "The preset could not be written. Check the preset "
                                               "folder permissions and available disk space."}));
    EXPECT_EQ(deleteConfirmation("Bright"),
              (AlertText{"Delete Preset", "Delete \"Bright\"? This cannot be undone."}));
    // A name that is too long is refused by a length check, not by a disk error, so its message
    // must not send the user off to check permissions.
    EXPECT_EQ(nameTooLongAlert(false).title, "Preset Save Failed");
    EXPECT_EQ(nameTooLongAlert(true).title, "Rename Failed");
    EXPECT_FALSE(nameTooLongAlert(false).message.contains("permissions")) << "not a disk problem";
}

TEST(PresetStripMenus, TypedNamesAreTrimmedAndChecked)
{
    // 255 bytes less the 6 of " (999)" and the 15 of ".sorvantapreset" leaves 234, so 234
    // characters pass and 235 fail.
    const juce::String fits = juce::String::repeatedString("n", 255 - 6 - 15); // " (999)" and the extension
    const std::tuple<juce::String, TypedName::Verdict, juce::String> cases[] = {
        {"  Bright mix ", TypedName::Verdict::usable, "Bright mix"},
        {"   ", TypedName::Verdict::empty, ""},
        {"\t\n", TypedName::Verdict::empty, ""},
        {fits, TypedName::Verdict::usable, fits},
        {fits + "n", TypedName::Verdict::tooLong, fits + "n"},
        {juce::String::repeatedString(juce::String::charToString(0x00e9), 120),
         TypedName::Verdict::tooLong,
         {}},
        {juce::String::repeatedString("?", 400), TypedName::Verdict::tooLong, {}},
    };
    for (const auto& [typed, verdict, name] : cases)
    {
        const auto checked = checkTypedName(typed);
        EXPECT_EQ(checked.verdict, verdict) << typed.length();
        // The returned name is compared only when a name is expected or the verdict is empty; for
        // the too-long cases with no expected name it is not checked.
        if (name.isNotEmpty() || verdict == TypedName::Verdict::empty)
            EXPECT_EQ(checked.name, name);
    }
}

TEST_F(StripFixture, ShowsTheCurrentPresetItsStateAndDescription)
{
    // A fresh processor has custom settings, so the strip shows "Custom" together with the
    // unsaved-settings tooltip and description.
    const std::tuple<juce::String, juce::String, juce::String> before = {
        shownName(), strip.getNameButton().getTooltip(), strip.getNameButton().getDescription()};
    EXPECT_EQ(before,
              std::make_tuple(juce::String("Custom"),
                              juce::String("The current settings do not exactly match a saved preset."),
                              juce::String("Preset: Custom (unsaved settings)")));
    EXPECT_EQ(strip.getNameButton().getTitle(), "Preset");
    EXPECT_EQ(strip.getPreviousButton().getTooltip(), "Previous preset");
    EXPECT_EQ(strip.getNextButton().getTitle(), "Next preset");
    // In the 162-pixel strip the name button starts at 21 and runs to 141, and the next chevron
    // starts at 144 and ends exactly at 162.
    EXPECT_EQ(strip.getNameButton().getBounds(), juce::Rectangle<int>(21, 0, 120, 22));
    EXPECT_EQ(strip.getNextButton().getBounds(), juce::Rectangle<int>(144, 0, 18, 22));

    makeCurrent(PresetOrigin::factory, "Init");
    // The strip's timer is called by hand so that the text is refreshed at once, without waiting
    // on the real timer.
    strip.timerCallback();
    EXPECT_EQ(shownName(), "Init");
    EXPECT_EQ(strip.getNameButton().getTooltip(), "Neutral starting state.");
    EXPECT_EQ(strip.getNameButton().getDescription(), "Preset: Init");

    // Moving any parameter away from the preset's value marks it modified: the name gains " *" and
    // the description gains ", modified".
    setParameter(processor, "band4Gain", 1.5f);
    strip.timerCallback();
    EXPECT_EQ(shownName(), "Init *");
    EXPECT_EQ(strip.getNameButton().getDescription(), "Preset: Init, modified");

    writePreset("Plain");
    makeCurrent(PresetOrigin::user, "Plain.sorvantapreset");
    strip.timerCallback();
    EXPECT_EQ(shownName(), "Plain");
    // A user preset saved with no description falls back to the generic "User preset." tooltip.
    EXPECT_EQ(strip.getNameButton().getTooltip(), "User preset.") << "no description in the file";
}

// The description is read from the preset file when the identity changes; otherwise the file is looked at
// no more than once a second (not on every 33 ms refresh), and read again only when it has changed.
TEST_F(PresetFolderFixture, TooltipLooksAtThePresetFileAtMostOnceASecond)
{
    writePreset("Described", "First words");
    const juce::String key = "Described.sorvantapreset";
    const auto file = presetFile("Described");
    TooltipCache cache;
    // The counter is 256 milliseconds short of wrapping, so start + 1000 lands past zero; the
    // re-read at that point shows the elapsed time is counted across the wrap.
    const juce::uint32 start = 0xffffff00; // the millisecond counter wraps round in between
    EXPECT_EQ(cache.tooltipFor(PresetOrigin::user, key, start), "First words");

    ASSERT_TRUE(file.replaceWithText(userPresetText("Described", "Second, longer words")));
    // At 33 and 999 ms after the first read the cache does not look at the file, so the new text
    // is not seen yet; at 1000 ms it looks, sees the file has changed and reads it.
    EXPECT_EQ(cache.tooltipFor(PresetOrigin::user, key, start + 33), "First words");
    EXPECT_EQ(cache.tooltipFor(PresetOrigin::user, key, start + 999), "First words");
    EXPECT_EQ(cache.tooltipFor(PresetOrigin::user, key, start + 1000), "Second, longer words");

    const auto modified = file.getLastModificationTime();
    // "Thirds, longer words" is the same length as "Second, longer words", and the old
    // modification time is then put back, so neither size nor time shows a change.
    ASSERT_TRUE(file.replaceWithText(userPresetText("Described", "Thirds, longer words")));
    ASSERT_TRUE(file.setLastModificationTime(modified));
    EXPECT_EQ(cache.tooltipFor(PresetOrigin::user, key, start + 2000), "Second, longer words")
        << "same size and time: not read again";
    ASSERT_TRUE(file.setLastModificationTime(modified + juce::RelativeTime::seconds(5.0)));
    EXPECT_EQ(cache.tooltipFor(PresetOrigin::user, key, start + 3000), "Thirds, longer words");

    // Another identity is read at once.
    EXPECT_EQ(cache.tooltipFor(PresetOrigin::factory, "Init", start + 3001), "Neutral starting state.");
    ASSERT_TRUE(file.deleteFile());
    // Once the file is deleted, the user key falls back to the generic user tooltip.
    EXPECT_EQ(cache.tooltipFor(PresetOrigin::user, key, start + 3002), "User preset.");
}

TEST_F(StripFixture, ChevronsStepThroughTheListAndWrapRound)
{
    // The click only asks for a load; pumping messages lets it complete, and the timer tick then
    // updates the shown name.
    const auto stepTo = [&](bool forward)
    {
        (forward ? strip.getNextButton() : strip.getPreviousButton()).triggerClick();
        testhelpers::pumpMessages(30);
        strip.timerCallback();
        return shownName();
    };
    EXPECT_EQ(stepTo(true), "Init") << "from custom settings, next loads the first entry";
    EXPECT_EQ(stepTo(false), lastFactoryName) << "previous from the first wraps to the last";
    EXPECT_EQ(stepTo(true), "Init") << "next from the last wraps to the first";
    EXPECT_EQ(stepTo(true), "Master - Clean and Open");

    // The state is modified, but the next step still moves on from the current preset's place in
    // the list.
    setParameter(processor, "band2Gain", 4.0f); // modified: stepping still goes on from the preset
    EXPECT_EQ(stepTo(true), "Master - Focus and Air");

    // Zed is written after the strip was built, yet the step back from Init reaches it, so the
    // list is rebuilt when stepping rather than cached.
    writePreset("Zed");
    EXPECT_EQ(stepTo(false), "Master - Clean and Open");
    EXPECT_EQ(stepTo(false), "Init");
    EXPECT_EQ(stepTo(false), "Zed") << "user presets come last";

    // With a custom identity there is no place in the list, so previous goes to the first entry,
    // the same as next does.
    processor.presetManager.setIdentity({PresetOrigin::custom, {}, {}, {}});
    EXPECT_EQ(stepTo(false), "Init") << "from custom settings, previous loads the first entry too";
}

TEST_F(StripFixture, UnloadablePresetsReportAndChangeNothing)
{
    // The XML is cut off partway, so the file exists but cannot be parsed.
    ASSERT_TRUE(presetFile("Garbled").replaceWithText("<SorvantaPreset schemaVersion=\"1\"><Meta"));
    setParameter(processor, "band2Gain", 3.0f);

    // Three kinds of failure: a user file that is missing, a user file that cannot be parsed, and
    // a factory key that matches no factory preset.
    const PresetListEntry unloadable[] = {
        {PresetOrigin::user, "Gone.sorvantapreset", "Gone", "", false},
        {PresetOrigin::user, "Garbled.sorvantapreset", "Garbled", "", false},
        {PresetOrigin::factory, "No such preset", "", "", false}};
    for (const auto& entry : unloadable)
        strip.loadEntry(entry);
    EXPECT_EQ(loadFailures, 3);
    // Each failed load leaves the parameters untouched: band2Gain keeps the 3.0 set above.
    EXPECT_EQ(processor.apvts.getRawParameterValue("band2Gain")->load(), 3.0f);
    EXPECT_EQ(processor.presetManager.getIdentity()->origin, PresetOrigin::none);
}

// A pick made while the previous pick is still fading in is dropped, as every whole-state change is then:
// no failure is reported, and the strip and the state agree on the preset in force.
TEST_F(StripFixture, ASecondQuickPickIsDroppedQuietly)
{
    // Preparing the processor and playing a block makes audio count as running, so a recall waits
    // for the output to fade out instead of being applied at once.
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    const auto play = [&]
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
    };
    // Picks 1 and 2 are the first two factory entries after Init; the second comes while the first
    // is still pending.
    const auto list = strip.buildOrderedPresetList();
    // With audio running, a recall waits for the output to fade out. Audio counts as running for half a
    // second after a block, so the two picks follow the block at once.
    play();
    strip.loadEntry(list[1]);
    strip.loadEntry(list[2]);
    EXPECT_EQ(loadFailures, 0) << "nothing failed";

    // Blocks are played and messages pumped until the pending recall is applied, which shows as a
    // factory identity.
    ASSERT_TRUE(testhelpers::repeatUntil(
        [&]
        {
            play();
            testhelpers::pumpMessages(2);
        },
        [&] { return processor.presetManager.getIdentity()->origin == PresetOrigin::factory; }));
    // Extra pumping lets any late result of the dropped pick show up before the checks.
    testhelpers::pumpMessages(20);
    strip.timerCallback();
    const auto inForce = *processor.presetManager.getIdentity();
    EXPECT_EQ(inForce.key, list[1].key) << "the first pick is the one recalled";
    EXPECT_EQ(shownName(), inForce.displayName);
    // The preset key and display name stored in the processor state must agree with the identity
    // the strip shows.
    EXPECT_EQ(processor.apvts.state["currentPresetKey"].toString(), inForce.key);
    EXPECT_EQ(processor.apvts.state["currentPresetDisplayName"].toString(), inForce.displayName);
    EXPECT_EQ(loadFailures, 0);
    processor.releaseResources();
}

// A user preset whose file name is not valid UTF-8 (bytes FF FE, from another system or an old archive)
// is listed, loads, and the chevrons step through it and every other preset without a failure.
TEST_F(StripFixture, EveryListedPresetLoadsAndTheChevronsPassThemAll)
{
    {
        // The path is built as raw bytes through std::ofstream, so the FF FE bytes go into the
        // file name unchanged rather than being turned into a valid string first.
        std::ofstream out(folder.getFullPathName().toStdString() + "/\xff\xfe Odd.sorvantapreset",
                          std::ios::binary);
        out << userPresetText("Odd", {}).toStdString();
    }
    writePreset("Zed");
    const auto list = strip.buildOrderedPresetList();
    // 20 factory entries plus "Odd" at index 20 and "Zed" at index 21, so the odd name sorts ahead
    // of Zed.
    ASSERT_EQ(list.size(), 22u);
    EXPECT_EQ(list[20].displayName, "Odd");

    // Starting from custom settings, 23 clicks visit indices 0 to 21 and then wrap back to 0, and
    // each click must reach its expected key before the next one.
    for (size_t step = 0; step <= list.size(); ++step) // from custom settings round to Init again
    {
        const auto& expected = list[step % list.size()];
        strip.getNextButton().triggerClick();
        ASSERT_TRUE(testhelpers::pumpMessagesUntil(
            [&] { return processor.presetManager.getIdentity()->key == expected.key; }))
            << expected.displayName;
        if (expected.displayName == "Odd")
        {
            strip.timerCallback();
            EXPECT_EQ(shownName(), "Odd");
            // The 2.5 on band2Gain shows the preset's parameters were applied and not just its
            // name.
            EXPECT_EQ(processor.apvts.getRawParameterValue("band2Gain")->load(), 2.5f);
        }
    }
    EXPECT_EQ(loadFailures, 0);
}

// Names (and descriptions) read from preset files are shown bounded, with control characters replaced,
// whatever the file holds; the files stay as they are.
TEST_F(StripFixture, HostilePresetNamesAreShownBoundedAndTheirFilesStayUntouched)
{
    // 900000 one-byte characters keep the file under the 1 MiB (1 << 20) read limit, so the name
    // really is read instead of the file being refused for its size.
    const auto huge = juce::String::repeatedString("W", 900000);
    ASSERT_TRUE(presetFile("Huge").replaceWithText(userPresetText(huge, {})));
    ASSERT_LT(presetFile("Huge").getSize(), 1 << 20) << "under the read limit";
    const auto longDescription = juce::String::repeatedString("words&#10;", 2000);
    ASSERT_TRUE(
        presetFile("Control").replaceWithText(userPresetText("&#10;Ctrl&#9;name&#27;", longDescription)));
    // Snapshot taken before any listing or loading, so the final check shows that reading names
    // never rewrites or renames a file.
    const auto before = folderContents();

    // Text is showable when it is non-empty, fits the byte budget and holds none of the listed
    // control characters.
    const auto isShowable = [](const juce::String& text, int maxBytes)
    {
        return (int)text.getNumBytesAsUTF8() <= maxBytes && text.isNotEmpty() &&
               !text.containsAnyOf("\n\t\r\x1b");
    };
    const auto list = strip.buildOrderedPresetList();
    for (const auto& line : presetMenuLines(list, PresetOrigin::custom, {}))
        EXPECT_TRUE(isShowable(line.text, SorvantaPresets::kMaxNameBytes) || line.kind == Kind::separator)
            << line.text.substring(0, 40);
    // Each control character, the leading newline included, becomes a single space, so the name
    // keeps its length and word breaks.
    EXPECT_EQ(list[20].displayName, " Ctrl name ");
    // The huge name is cut and ends in "...", so it stays within kMaxNameBytes.
    EXPECT_TRUE(list[21].displayName.startsWith("WWWW") && list[21].displayName.endsWith("..."));

    makeCurrent(PresetOrigin::user, "Huge.sorvantapreset");
    strip.timerCallback();
    EXPECT_TRUE(isShowable(shownName(), SorvantaPresets::kMaxNameBytes));
    // The accessible description adds a prefix to the name, and it is held to 300 bytes.
    EXPECT_TRUE(isShowable(strip.getNameButton().getDescription(), 300));
    EXPECT_TRUE(isShowable(processor.apvts.state["currentPresetDisplayName"].toString(),
                           SorvantaPresets::kMaxNameBytes))
        << "the name kept in the host state and the undo history is the bounded one";

    makeCurrent(PresetOrigin::user, "Control.sorvantapreset");
    strip.timerCallback();
    EXPECT_EQ(shownName(), " Ctrl name ");
    EXPECT_TRUE(isShowable(strip.getNameButton().getTooltip(), SorvantaPresets::kMaxDescriptionBytes));
    EXPECT_TRUE(strip.getNameButton().getTooltip().startsWith("words words"));

    // A host project can carry such a name too.
    processor.presetManager.setIdentity({PresetOrigin::user, "Huge.sorvantapreset", huge, {}});
    strip.timerCallback();
    EXPECT_TRUE(isShowable(shownName(), SorvantaPresets::kMaxNameBytes));

    EXPECT_EQ(folderContents(), before);
}

//==============================================================================
namespace
{
struct RowFixture : PresetFolderFixture
{
    RowFixture()
    {
        // A 300-pixel row leaves the preset strip its full 162 pixels.
        row.setBounds(0, 0, 300, 22);
        // Building the processor and the row may have recorded undo steps; clearing them lets the
        // tests start with both arrows disabled, and the tick shows that state.
        processor.undoManager.clearUndoHistory();
        row.timerCallback();
    }

    // Begin, set and end as one gesture, so the change becomes one undoable step.
    void editWithGesture(const juce::String& id, float value)
    {
        auto* parameter = processor.apvts.getParameter(id);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        parameter->endChangeGesture();
    }
    float raw(const juce::String& id) { return processor.apvts.getRawParameterValue(id)->load(); }

    UtilityButtonsRow row{processor};
};
} // namespace

TEST_F(RowFixture, LaysOutItsFiveChildrenAndShortensTheRightmostFirst)
{
    const auto xs = [&]
    {
        return std::vector<int>{row.getUndoButton().getX(), row.getRedoButton().getX(),
                                row.getPresetStrip().getX(), row.getABButton().getX(),
                                row.getBypassButton().getX()};
    };
    // Undo and redo take 26 pixels each, the strip starts at 52 and is 162 wide, then A/B at 218
    // and bypass at 248.
    EXPECT_EQ(xs(), (std::vector<int>{0, 26, 52, 218, 248}));
    EXPECT_EQ(row.getBypassButton().getWidth(), 46);
    // At 250 pixels only the rightmost button shrinks: bypass keeps its x of 248 and gets the 2
    // pixels left, while A/B and the strip keep their widths.
    row.setSize(250, 22);
    EXPECT_EQ(row.getBypassButton().getWidth(), 2);
    EXPECT_EQ(row.getABButton().getWidth(), 26);
    EXPECT_EQ(row.getPresetStrip().getWidth(), 162);

    EXPECT_EQ(row.getUndoButton().getTitle(), "Undo");
    EXPECT_EQ(row.getRedoButton().getDescription(), "Redo the last undone gesture.");
    EXPECT_EQ(row.getABButton().getTitle(), "A/B compare");
    EXPECT_EQ(row.getABButton().getDescription(),
              "A/B compare. Slot A is active. Press to switch to slot B.");
}

TEST_F(RowFixture, UndoAndRedoFollowTheHistoryAndOnlyPressWhenEnabled)
{
    auto& undo = row.getUndoButton();
    auto& redo = row.getRedoButton();
    EXPECT_FALSE(undo.isEnabled());
    EXPECT_FALSE(redo.isEnabled());
    // A disabled arrow ignores clicks, keys and assistive technology.
    click(undo);
    // A disabled arrow must not consume Space or Return, so the key press reports false.
    EXPECT_FALSE(undo.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_FALSE(undo.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_FALSE(
        undo.createAccessibilityHandler()->getActions().contains(juce::AccessibilityActionType::press));
    EXPECT_FALSE(undo.isFlashing());

    editWithGesture("band3Gain", 6.0f);
    // The arrows' enabled state follows the undo history only after a row tick.
    row.timerCallback();
    EXPECT_TRUE(undo.isEnabled());
    EXPECT_FALSE(redo.isEnabled());

    // Each way of pressing is used on undo and then on redo, so all three input paths are checked
    // against the same history.
    const std::pair<const char*, std::function<void(UtilityButtonsRow::UndoRedoButton&)>> ways[] = {
        {"click",
         [](auto& button)
         {
             click(button);
         }},
        {"Return",
         [](auto& button)
         {
             EXPECT_TRUE(button.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
         }},
        {"assistive press",
         [](auto& button)
         {
             EXPECT_TRUE(button.createAccessibilityHandler()->getActions().invoke(
                 juce::AccessibilityActionType::press));
         }},
    };
    for (const auto& [way, press] : ways)
    {
        press(undo);
        row.timerCallback();
        // The undo restores band3Gain's earlier value of 0.
        EXPECT_EQ(raw("band3Gain"), 0.0f) << way;
        EXPECT_FALSE(undo.isEnabled()) << way;
        EXPECT_TRUE(redo.isEnabled()) << way;
        press(redo);
        // The redo arrow is already flashing before the tick, so the flash starts on the press
        // itself.
        EXPECT_TRUE(redo.isFlashing()) << way << ": the mirrored arrow flashes";
        row.timerCallback();
        EXPECT_EQ(raw("band3Gain"), 6.0f) << way;
        EXPECT_TRUE(undo.isEnabled()) << way;
    }
}

TEST_F(RowFixture, UndoingARecallBringsBackTheEarlierPresetName)
{
    auto& strip = row.getPresetStrip();
    // Two recalls in a row give two undo steps, each with its own preset identity.
    makeCurrent(PresetOrigin::factory, "Init");
    makeCurrent(PresetOrigin::factory, "Bass - Deep and Clear");
    row.timerCallback();
    strip.timerCallback();
    EXPECT_EQ(strip.getNameButton().getButtonText(), "Bass - Deep and Clear");

    click(row.getUndoButton());
    strip.timerCallback();
    EXPECT_EQ(strip.getNameButton().getButtonText(), "Init");
    // No row tick is needed before the second undo because the undo arrow is still enabled;
    // undoing the first recall returns to custom settings.
    click(row.getUndoButton());
    strip.timerCallback();
    EXPECT_EQ(strip.getNameButton().getButtonText(), "Custom");
    // Redo was disabled at the last tick, so this tick must enable it before the click can go
    // through.
    row.timerCallback();
    click(row.getRedoButton());
    strip.timerCallback();
    EXPECT_EQ(strip.getNameButton().getButtonText(), "Init");
}

TEST_F(RowFixture, ABButtonShowsTheProcessorsSlotAfterEachSwitch)
{
    auto& ab = row.getABButton();
    editWithGesture("band1Gain", 2.0f);
    row.timerCallback();
    ASSERT_TRUE(row.getUndoButton().isEnabled());

    click(ab);
    // The switch is carried out later; the loop waits until the processor reports slot B.
    testhelpers::pumpMessagesUntil([&] { return !processor.activeSlotIsA.load(); });
    // The button's letter only follows the processor on the row's next tick.
    EXPECT_TRUE(ab.slotIsA) << "changes on the next tick";
    row.timerCallback();
    EXPECT_FALSE(ab.slotIsA);
    EXPECT_EQ(ab.getDescription(), "A/B compare. Slot B is active. Press to switch to slot A.");
    EXPECT_FALSE(row.getUndoButton().isEnabled()) << "a slot switch clears the history";
    // Slot B holds its own values, so band1Gain is back to 0 there, and the undo history is empty.
    EXPECT_EQ(raw("band1Gain"), 0.0f);

    // Space, and then an assistive press, each switch once, which takes the slot back to A and
    // then to B again.
    EXPECT_TRUE(ab.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    testhelpers::pumpMessagesUntil([&] { return processor.activeSlotIsA.load(); });
    EXPECT_TRUE(ab.createAccessibilityHandler()->getActions().invoke(juce::AccessibilityActionType::press));
    testhelpers::pumpMessagesUntil([&] { return !processor.activeSlotIsA.load(); });
    row.timerCallback();
    EXPECT_FALSE(ab.slotIsA);

    // While a whole-state change is pending the switch is refused, and the letters stay.
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // One processed block makes audio count as running, so the ducked state change below stays
    // pending instead of being applied at once.
    processor.processBlock(buffer, midi);
    // An empty change is requested only to hold a whole-state change pending while the A/B button
    // is clicked.
    ASSERT_TRUE(processor.requestDuckedStateChange([] {}));
    click(ab);
    row.timerCallback();
    EXPECT_FALSE(ab.slotIsA);
    // Even after the message loop runs, the refused switch has not been queued: both the button
    // and the processor stay on slot B.
    testhelpers::pumpMessages(100);
    row.timerCallback();
    EXPECT_FALSE(ab.slotIsA);
    EXPECT_FALSE(processor.activeSlotIsA.load());
    processor.releaseResources();
}
