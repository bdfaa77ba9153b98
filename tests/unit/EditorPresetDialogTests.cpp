/*
 * Exercises the preset strip's Save As, Rename and Delete dialogs, its menus and its failure
 * alerts inside a real editor shown on a display. The user preset folder is redirected to a
 * temporary directory, and the tests check that folder's files afterwards. The fixture opens the
 * editor in SetUp and finds the strip through the "utilityRow" child; its helpers locate name
 * boxes, alert windows and menu items by walking component trees and the desktop. Because menus,
 * dialogs and alerts finish through the message loop, most steps pump messages until a condition
 * holds.
 */
#include "editor/PluginEditor.h"
#include "editor/controls/PresetStripComponent.h"
#include "editor/controls/PresetStripLookAndFeels.h"
#include "editor/controls/UtilityButtonsRow.h"
#include "presets/DisplayableText.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/FolderListing.h"
#include "support/OnScreen.h"
#include "support/PixelCount.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/GestureRecorder.h"
#include "support/SyntheticMouse.h"
#include "support/UserPresetText.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <tuple>

using PresetOrigin = SorvantaPresets::PresetOrigin;

namespace
{
// A press and release at the component's centre.
void click(juce::Component& component, juce::ModifierKeys buttons = testhelpers::SyntheticMouse::left)
{
    // Uses a new SyntheticMouse for each call and clicks at the centre of the component's local
    // bounds.
    testhelpers::SyntheticMouse().click(component, component.getLocalBounds().getCentre().toFloat(), buttons);
}
} // namespace

namespace
{
// Searches depth-first: each child is tested before its own subtree and before later siblings, and
// the first match wins; returns null when nothing matches.
template <typename Type> Type* findDescendant(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*>(child))
            return found;
        if (auto* found = findDescendant<Type>(*child))
            return found;
    }
    return nullptr;
}

// The preset strip inside a real editor window, as a user meets its menus, dialogs and alerts.
struct PresetDialogs : ::testing::Test
{
    void SetUp() override
    {
        // Dialogs and menus need real windows, so without a display the whole test is skipped.
        if (!testhelpers::hasDisplay())
            GTEST_SKIP() << "dialogs need a window on a display; scripts/test.sh starts Xvfb";
        // The override is in place before the editor is created; creating the folder as a
        // directory must then succeed.
        UserPresetStore::setDirectoryOverrideForTest(folder);
        ASSERT_TRUE(folder.createDirectory());
        openEditor();
    }

    void openEditor()
    {
        // Replaces any previous editor; the closing tests call this again after destroying one.
        editor.reset(dynamic_cast<SorvantaAudioProcessorEditor*>(processor.createEditor()));
        // The editor must really be showing, because menus and alerts are later found through
        // windows and the desktop.
        onScreen = std::make_unique<testhelpers::OnScreen>(*editor);
        ASSERT_TRUE(onScreen->isShowing());
        auto* row = dynamic_cast<UtilityButtonsRow*>(editor->findChildWithID("utilityRow"));
        ASSERT_NE(row, nullptr);
        // strip points into the editor, so tests that destroy the editor also reset strip to null.
        strip = &row->getPresetStrip();
    }

    void TearDown() override
    {
        // Cancelling modal components and then pumping lets open alerts and dialogs close, and
        // their queued callbacks run, while the editor still exists.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        testhelpers::pumpMessages(30);
        // The on-screen window is released before the editor it holds, and a second pump lets any
        // pending deletions finish.
        onScreen.reset();
        editor.reset();
        testhelpers::pumpMessages(30);
        // Resetting the override with an empty File takes the temporary folder out of use before
        // it is deleted with its contents.
        UserPresetStore::setDirectoryOverrideForTest({});
        folder.deleteRecursively();
    }

    juce::File presetFile(const juce::String& name) const
    {
        // Preset files are the preset name plus ".sorvantapreset", the same form that makeCurrent
        // uses for the identity key.
        return folder.getChildFile(name + ".sorvantapreset");
    }
    // Snapshots the folder as file name to file text, so a comparison catches added, removed or
    // changed files.
    std::map<juce::String, juce::String> folderContents() const
    {
        std::map<juce::String, juce::String> contents;
        for (const auto& name : testhelpers::sortedChildNames(folder))
            contents[name] = folder.getChildFile(name).loadFileAsString();
        return contents;
    }

    // Returns the first AlertWindow anywhere under the editor; several tests also check that the
    // editor is its parent.
    juce::AlertWindow* alert() const { return findDescendant<juce::AlertWindow>(*editor); }
    // Returns an empty string when no alert or label is found.
    juce::String alertMessage() const
    {
        auto* window = alert();
        auto* label = window != nullptr ? findDescendant<juce::Label>(*window) : nullptr;
        // The window's accessible text reads "<title>. <message>".
        return label != nullptr ? label->getText().fromFirstOccurrenceOf(". ", false, false) : juce::String();
    }
    // Answers the open alert with a key, as the user would, and waits for it to go.
    void answerAlert(int keyCode)
    {
        // The SafePointer turns null when the alert is deleted, which is how the wait below knows
        // it has gone.
        juce::Component::SafePointer<juce::AlertWindow> open(alert());
        ASSERT_NE(open.getComponent(), nullptr);
        // Calling keyPressed through a Component pointer still reaches the alert's override by
        // virtual dispatch.
        static_cast<juce::Component*>(open.getComponent())
            ->keyPressed(juce::KeyPress(keyCode)); // as the window delivers it
        ASSERT_TRUE(testhelpers::pumpMessagesUntil([&open] { return open == nullptr; }));
        // Extra pumping after the alert closes lets any follow-up, such as a second alert, appear
        // before the test goes on.
        testhelpers::pumpMessages(20);
    }

    juce::TextEditor* nameField() const
    {
        // Name dialogs are found as CallOutBoxes under the editor, and the field is the first
        // TextEditor inside one.
        auto* box = findDescendant<juce::CallOutBox>(*editor);
        return box != nullptr ? findDescendant<juce::TextEditor>(*box) : nullptr;
    }
    // Waits for the open name dialog to close; its answer has been acted on by then.
    bool nameDialogCloses() const
    {
        // Returns true once no CallOutBox is left under the editor, and false if the wait gives
        // up.
        return testhelpers::pumpMessagesUntil(
            [this] { return findDescendant<juce::CallOutBox>(*editor) == nullptr; });
    }
    // Types a name into the open dialog and presses Return.
    void typeAndConfirm(const juce::String& text)
    {
        auto* field = nameField();
        ASSERT_NE(field, nullptr);
        // The text is set with change notification and then Return is pressed. The dialog must
        // close before the pump lets the result, a written file or an alert, appear.
        field->setText(text, true);
        field->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        ASSERT_TRUE(nameDialogCloses());
        testhelpers::pumpMessages(30);
    }
    // A press and release of `button` at the centre of `component`, through the window holding it.
    static void mouseClick(juce::Component& component,
                           juce::ModifierKeys button = testhelpers::SyntheticMouse::left)
    {
        // Sends the press and release through the window that holds the component, as a real click
        // arrives.
        testhelpers::clickThroughWindow(component, component.getLocalBounds().getCentre(), button);
    }
    // The item of an open menu that reads `text`.
    static juce::Component* openMenuItem(const juce::String& text)
    {
        // Menus are their own desktop windows, so the search covers every top-level desktop
        // component rather than just the editor.
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* found = findByTitle(*desktop.getComponent(i), text))
                return found;
        return nullptr;
    }
    static juce::Component* findByTitle(juce::Component& parent, const juce::String& title)
    {
        for (auto* child : parent.getChildren())
        {
            // Matches on the accessibility title; the tests rely on a menu item carrying its text
            // as that title.
            if (auto* handler = child->getAccessibilityHandler();
                handler != nullptr && handler->getTitle() == title)
                return child;
            if (auto* found = findByTitle(*child, title))
                return found;
        }
        return nullptr;
    }
    // Whether the open menu's item reading `text` is highlighted, so that a release over it picks it.
    // The menu highlights the item under the pointer on a mouse move or on its own timer, and a
    // highlighted item takes the accessibility focus.
    static bool isHighlighted(const juce::String& text)
    {
        auto* item = openMenuItem(text);
        auto* handler = item != nullptr ? item->getAccessibilityHandler() : nullptr;
        return handler != nullptr && handler->hasFocus(false);
    }
    // Opens the preset menu (or, with the right button, the context menu) and picks `item`, all with the
    // mouse; `beforePicking` runs while the menu is open. Returns once what the pick opened is up: a
    // name dialog holding the keyboard focus, ready for typing, or an alert.
    void pickWithTheMouse(const juce::String& item,
                          juce::ModifierKeys button = testhelpers::SyntheticMouse::left,
                          const std::function<void()>& beforePicking = {})
    {
        // With the right button this opens the context menu rather than the preset menu; the wait
        // lets the popup's window appear.
        mouseClick(strip->getNameButton(), button);
        ASSERT_TRUE(testhelpers::pumpMessagesUntil([&] { return openMenuItem(item) != nullptr; })) << item;
        // beforePicking runs once the item exists but before the pointer reaches it, so for
        // example a file can be removed while the menu is open.
        if (beforePicking)
            beforePicking();
        auto& picked = *openMenuItem(item);
        // The pointer moves over the item first, and waiting for its highlight makes sure the
        // release that follows picks it.
        testhelpers::moveThroughWindow(picked, picked.getLocalBounds().getCentre());
        ASSERT_TRUE(testhelpers::pumpMessagesUntil([&] { return isHighlighted(item); })) << item;
        mouseClick(picked);
        // Returns only once a name field holds the keyboard focus or an alert is open, so the keys
        // that follow reach the right place.
        ASSERT_TRUE(testhelpers::pumpMessagesUntil(
            [this]
            {
                auto* field = nameField();
                return (field != nullptr && field->hasKeyboardFocus(false)) || alert() != nullptr;
            }))
            << "nothing opened after picking " << item;
    }
    // Keys as the window delivers them: to whatever has the keyboard focus.
    void typeKeys(const juce::String& text) { testhelpers::typeThroughWindow(*editor, text); }
    // Keys go to whatever holds focus, so they reach the name field only because pickWithTheMouse
    // waited for it to take focus.
    void pressKey(int keyCode) { testhelpers::pressKeyThroughWindow(*editor, juce::KeyPress(keyCode)); }

    void saveCurrentAs(const juce::String& name)
    {
        // Saves through the preset manager directly; later tests rely on the saved preset becoming
        // current and on its file appearing in the folder.
        ASSERT_TRUE(processor.presetManager.saveAsUserPreset(name).wasOk());
    }
    // Another user preset becomes current, as a host restore or an undo would make it.
    void makeCurrent(const juce::String& name)
    {
        // Changes only the manager's identity and reads or writes no file. This lets tests make
        // the current preset differ from the one an open dialog was asked about.
        processor.presetManager.setIdentity({PresetOrigin::user, name + ".sorvantapreset", name, {}});
    }

    // createTempFile gives a fresh, unused path, which SetUp then creates as a directory.
    juce::File folder = juce::File::createTempFile("dialog-presets");
    SorvantaAudioProcessor processor;
    std::unique_ptr<SorvantaAudioProcessorEditor> editor;
    std::unique_ptr<testhelpers::OnScreen> onScreen;
    PresetStripComponent* strip = nullptr;
};
} // namespace

TEST_F(PresetDialogs, SaveAsProposesANameTrimsTheTypedOneAndShowsTheNewPreset)
{
    // With custom settings current, the proposed name is "My Preset", selected in full as
    // characters 0 to 9.
    strip->showSaveAsDialog();
    auto* field = nameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getText(), "My Preset");
    auto* box = findDescendant<juce::CallOutBox>(*editor);
    EXPECT_EQ(box->getParentComponent(), editor.get()) << "inside the editor, where no host window covers it";
    EXPECT_EQ(field->getHighlightedRegion(), juce::Range<int>(0, 9)) << "typing replaces the proposal";

    // Surrounding spaces are trimmed before the file name and the stored name are made from the
    // text.
    typeAndConfirm("  Bright mix  ");
    EXPECT_EQ(alert(), nullptr);
    ASSERT_TRUE(presetFile("Bright mix").existsAsFile());
    EXPECT_TRUE(presetFile("Bright mix").loadFileAsString().contains("name=\"Bright mix\""));
    EXPECT_EQ(strip->getNameButton().getButtonText(), "Bright mix");

    // A factory preset proposes its own name; a name already taken gets the next number.
    ASSERT_EQ(
        processor.presetManager.loadPreset(*PresetManager::fetchPresetText(PresetOrigin::factory, "Init"),
                                           PresetOrigin::factory, "Init", {}),
        PresetManager::LoadResult::success);
    // After the factory preset loads, the numbered file is expected, while the name button's text
    // stays without the number.
    strip->showSaveAsDialog();
    ASSERT_NE(nameField(), nullptr);
    EXPECT_EQ(nameField()->getText(), "Init");
    typeAndConfirm("Bright mix");
    EXPECT_TRUE(presetFile("Bright mix (2)").existsAsFile());
    EXPECT_EQ(strip->getNameButton().getButtonText(), "Bright mix");
}

TEST_F(PresetDialogs, RefusedNamesAndFailedWritesLeaveEveryPresetFileAsItWas)
{
    saveCurrentAs("Kept");
    const auto before = folderContents();

    strip->showSaveAsDialog();
    // A name of only spaces trims to nothing.
    typeAndConfirm("    ");
    EXPECT_EQ(alert(), nullptr) << "a blank name just closes the dialog";

    strip->showSaveAsDialog();
    // "long " repeated 60 times makes 300 characters, refused with its own message.
    typeAndConfirm(juce::String::repeatedString("long ", 60));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->getName(), "Preset Save Failed");
    EXPECT_EQ(alertMessage(), "That name is too long for a preset file. Choose a shorter name.");
    // The alert is parented to the editor rather than opening in a window of its own.
    EXPECT_EQ(alert()->getParentComponent(), editor.get());
    answerAlert(juce::KeyPress::returnKey);

    {
        // The limit holds only inside this block, so the save fails while it is in force and the
        // limit is lifted before the alert is inspected and answered.
        testhelpers::ScopedFileSizeLimit fullDisk(256);
        strip->showSaveAsDialog();
        typeAndConfirm("Kept");
    }
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->getName(), "Preset Save Failed");
    EXPECT_EQ(alertMessage(),
              "The preset could not be written. Check the preset folder permissions and available "
              "disk space.");
    answerAlert(juce::KeyPress::returnKey);

    // None of the failed attempts may leave a new or changed file, and the current preset must
    // still be "Kept".
    EXPECT_EQ(folderContents(), before);
    EXPECT_EQ(processor.presetManager.getIdentity()->key, "Kept.sorvantapreset");
}

TEST_F(PresetDialogs, RenameAndDeleteReportTakenNamesAndVanishedFiles)
{
    saveCurrentAs("Other");
    saveCurrentAs("Mine");
    auto before = folderContents();

    // Rename proposes the current preset's name, "Mine", the last one saved.
    strip->showRenameDialog();
    ASSERT_NE(nameField(), nullptr);
    EXPECT_EQ(nameField()->getText(), "Mine");
    typeAndConfirm("Other");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->getName(), "Rename Failed");
    EXPECT_EQ(alertMessage(), "A preset with that name already exists. Choose a different name.");
    answerAlert(juce::KeyPress::returnKey);
    EXPECT_EQ(folderContents(), before);

    // The file goes behind the program's back while the confirmation is open.
    strip->showDeleteConfirmation();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->getName(), "Delete Preset");
    EXPECT_EQ(alertMessage(), "Delete \"Mine\"? This cannot be undone.");
    // Deleting the file while the confirmation is up makes the confirmed delete fail with its own
    // alert, and "Other" must be left untouched.
    ASSERT_TRUE(presetFile("Mine").deleteFile());
    answerAlert(juce::KeyPress::returnKey);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->getName(), "Delete Failed");
    EXPECT_EQ(alertMessage(), "The preset could not be deleted -- it may have already been removed.");
    answerAlert(juce::KeyPress::returnKey);
    EXPECT_TRUE(presetFile("Other").existsAsFile());
}

TEST_F(PresetDialogs, DeleteAsksFirstAndActsOnlyOnThePresetItWasAskedAbout)
{
    saveCurrentAs("Keep me");
    saveCurrentAs("Delete me");

    // Escape answers the confirmation with no.
    strip->showDeleteConfirmation();
    answerAlert(juce::KeyPress::escapeKey);
    EXPECT_TRUE(presetFile("Delete me").existsAsFile()) << "Escape cancels";

    // Another preset becomes current (a host restore, an undo) while the question is open.
    strip->showDeleteConfirmation();
    // The confirmation asked about "Delete me"; once the identity changes, Return must delete
    // neither file and report a failure instead.
    makeCurrent("Keep me");
    answerAlert(juce::KeyPress::returnKey);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->getName(), "Delete Failed");
    EXPECT_EQ(alertMessage(), "The preset could not be deleted -- it may have already been removed.");
    answerAlert(juce::KeyPress::returnKey);
    EXPECT_TRUE(presetFile("Keep me").existsAsFile());
    EXPECT_TRUE(presetFile("Delete me").existsAsFile());

    // The same for a rename.
    makeCurrent("Delete me");
    // The rename dialog opens for "Delete me", then the identity changes before the name is
    // confirmed, so the rename fails and both files keep their names.
    strip->showRenameDialog();
    makeCurrent("Keep me");
    typeAndConfirm("Renamed");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->getName(), "Rename Failed");
    answerAlert(juce::KeyPress::returnKey);
    EXPECT_EQ(testhelpers::sortedChildNames(folder),
              juce::StringArray({"Delete me.sorvantapreset", "Keep me.sorvantapreset"}));

    makeCurrent("Delete me");
    strip->showDeleteConfirmation();
    // With the identity and the question matching again, Return deletes the file and the name
    // button falls back to "Custom".
    answerAlert(juce::KeyPress::returnKey);
    EXPECT_FALSE(presetFile("Delete me").exists()) << "Return deletes";
    EXPECT_EQ(strip->getNameButton().getButtonText(), "Custom");
}

TEST_F(PresetDialogs, LoadFailureShowsItsAlertInsideTheEditor)
{
    // The file holds plain text rather than a preset, so loadEntry must fail.
    ASSERT_TRUE(presetFile("Garbled").replaceWithText("not a preset"));
    strip->loadEntry({PresetOrigin::user, "Garbled.sorvantapreset", "Garbled", "", false});
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->getName(), "Preset Load Failed");
    EXPECT_EQ(alert()->getParentComponent(), editor.get());
    answerAlert(juce::KeyPress::returnKey);
}

TEST_F(PresetDialogs, NameButtonOpensThePresetMenuOnClickAndTheContextMenuOnRightClickOnly)
{
    auto& name = strip->getNameButton();
    // With custom settings current, a right click opens no menu, so dismissAllActiveMenus has
    // nothing to close and returns false.
    click(name, testhelpers::SyntheticMouse::right);
    testhelpers::pumpMessages(50);
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus()) << "custom settings have no context menu";

    saveCurrentAs("Mine");
    // Once a user preset is current, the same right click opens a context menu.
    click(name, testhelpers::SyntheticMouse::right);
    EXPECT_TRUE(testhelpers::dismissOpenMenu()) << "a user preset's context menu";
    testhelpers::pumpMessages(50);

    // The left-button preset menu, dismissed without a pick, must open no alert.
    strip->showPresetMenu();
    EXPECT_TRUE(testhelpers::dismissOpenMenu());
    testhelpers::pumpMessages(30);
    EXPECT_EQ(alert(), nullptr) << "a dismissed menu does nothing";
}

TEST_F(PresetDialogs, ClosingTheEditorWithADialogOpenSavesNothing)
{
    strip->showSaveAsDialog();
    // A SafePointer lets the field be checked after the editor goes; Return is sent only if the
    // field still exists.
    juce::Component::SafePointer<juce::TextEditor> field(nameField());
    ASSERT_NE(field.getComponent(), nullptr);
    field->setText("After close", true);

    // The window and then the editor are destroyed while the Save As dialog is still open.
    onScreen.reset();
    editor.reset();
    if (field != nullptr)
        field->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    testhelpers::pumpMessages(100);
    // Nothing named "After close" is written, and the folder stays empty because nothing was saved
    // before.
    EXPECT_FALSE(presetFile("After close").exists());
    EXPECT_TRUE(testhelpers::sortedChildNames(folder).isEmpty());
}

// A host deletes the editor, window and all, whatever is open on it. An open question or alert goes with it,
// and an answer still on its way when it closed reaches no strip and changes no file.
TEST_F(PresetDialogs, ClosingTheEditorWithAnAlertOpenDoesNothingAndTakesTheAlertAlong)
{
    saveCurrentAs("Other");
    saveCurrentAs("Mine");
    const auto before = folderContents();

    const auto confirmDelete = [this]
    {
        strip->showDeleteConfirmation();
    };
    const auto failRename = [this]
    {
        strip->showRenameDialog();
        typeAndConfirm("Other");
    };
    // Each case holds a label, how to open the alert, and an optional result passed to
    // exitModalState just before the editor is destroyed. The values 1 and 0 are the answers the
    // labels describe; nullopt leaves the alert unanswered.
    const std::tuple<const char*, std::function<void()>, std::optional<int>> cases[] = {
        {"delete confirmation left open", confirmDelete, std::nullopt},
        {"Delete pressed as the editor closes", confirmDelete, 1},
        {"failure alert left open", failRename, std::nullopt},
        {"failure alert answered as the editor closes", failRename, 0},
    };
    for (const auto& [name, openAlert, answer] : cases)
    {
        // The previous case destroyed the editor, so every case after the first opens a new one.
        if (editor == nullptr)
            openEditor();
        openAlert();
        juce::Component::SafePointer<juce::AlertWindow> open(alert());
        ASSERT_NE(open.getComponent(), nullptr) << name;
        if (answer.has_value())
            open->exitModalState(*answer); // its callback comes after the editor has gone

        // Here the editor is destroyed before the window, the reverse of TearDown's order, and
        // strip is cleared because it pointed into the editor.
        editor.reset();
        strip = nullptr;
        onScreen.reset();
        // The alert must be deleted along with the editor, whether or not it was answered.
        EXPECT_TRUE(testhelpers::pumpMessagesUntil([&open] { return open == nullptr; }))
            << name << ": the alert is left behind";
        testhelpers::pumpMessages(30);
        // No modal component may remain, no file may change, and the current preset must stay
        // "Mine".
        EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << name;
        EXPECT_EQ(folderContents(), before) << name;
        EXPECT_EQ(processor.presetManager.getIdentity()->key, "Mine.sorvantapreset") << name;
    }
}

TEST_F(PresetDialogs, NameDialogsOpenedWithTheMouseTakeTheKeyboard)
{
    saveCurrentAs("Mine");
    const auto right = testhelpers::SyntheticMouse::right;

    // Save As is picked from the left-button preset menu; the proposal "Mine" is selected as
    // characters 0 to 4.
    pickWithTheMouse("Save As...");
    ASSERT_NE(nameField(), nullptr);
    EXPECT_TRUE(nameField()->hasKeyboardFocus(false));
    EXPECT_EQ(nameField()->getHighlightedRegion(), juce::Range<int>(0, 4)) << "the proposal is selected";
    // Keys are typed through the window, so they land in the field only because it holds focus;
    // they replace the selected proposal, giving "Typed".
    typeKeys("Typed");
    pressKey(juce::KeyPress::returnKey);
    ASSERT_TRUE(nameDialogCloses());
    EXPECT_TRUE(presetFile("Typed").existsAsFile());
    EXPECT_EQ(processor.presetManager.getIdentity()->key, "Typed.sorvantapreset");

    // Rename is picked from the right-click context menu; renaming "Typed" to "Retyped" moves the
    // file.
    pickWithTheMouse("Rename...", right);
    ASSERT_NE(nameField(), nullptr);
    EXPECT_TRUE(nameField()->hasKeyboardFocus(false));
    typeKeys("Retyped");
    pressKey(juce::KeyPress::returnKey);
    ASSERT_TRUE(nameDialogCloses());
    EXPECT_TRUE(presetFile("Retyped").existsAsFile());
    EXPECT_FALSE(presetFile("Typed").exists());

    // Escape closes either dialog and nothing is written.
    const auto before = folderContents();
    // Each dialog is opened, typed into and escaped, and the folder and the current preset must
    // stay as the rename left them.
    for (const auto& [item, button] :
         {std::pair{"Save As...", testhelpers::SyntheticMouse::left}, std::pair{"Rename...", right}})
    {
        pickWithTheMouse(item, button);
        ASSERT_NE(nameField(), nullptr) << item;
        typeKeys("Escaped");
        pressKey(juce::KeyPress::escapeKey);
        EXPECT_TRUE(nameDialogCloses()) << item;
        EXPECT_EQ(folderContents(), before) << item;
    }
    EXPECT_EQ(processor.presetManager.getIdentity()->key, "Retyped.sorvantapreset");
}

TEST_F(PresetDialogs, AlertsOpenedWithTheMouseTakeReturnAndEscapeInTheEditorsLook)
{
    saveCurrentAs("Other");
    saveCurrentAs("Mine");
    const auto right = testhelpers::SyntheticMouse::right;

    // Answers the alert now open with a key through the window, and waits for it to go.
    const auto answerWith = [this](int keyCode, const juce::String& expectedTitle)
    {
        // The failure alert that follows Return in a name dialog arrives later, so the lambda
        // waits for an alert first.
        testhelpers::pumpMessagesUntil([this] { return alert() != nullptr; });
        juce::Component::SafePointer<juce::AlertWindow> open(alert());
        ASSERT_NE(open.getComponent(), nullptr) << expectedTitle;
        EXPECT_EQ(open->getName(), expectedTitle);
        pressKey(keyCode);
        EXPECT_TRUE(testhelpers::pumpMessagesUntil([&open] { return open == nullptr; }))
            << expectedTitle << " stays open after key " << keyCode;
        testhelpers::pumpMessages(30);
    };

    // The delete confirmation: drawn as the editor's panels are, its sign inside its own edges.
    pickWithTheMouse("Delete...", right);
    ASSERT_NE(alert(), nullptr);
    // Snapshot of the alert window alone, in its own coordinates.
    const auto image = alert()->createComponentSnapshot(alert()->getLocalBounds());
    // Every pixel of the top-left 12 by 12 corner must exactly match either the panel background
    // or the idle border colour.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            EXPECT_TRUE(pixel == SorvantaLookAndFeel::backgroundPanel ||
                        pixel == SorvantaLookAndFeel::borderIdle)
                << "corner pixel " << x << "," << y << " is " << pixel.toDisplayString(true);
        }
    // More than 20 reddish pixels in the square from 20,20 to 60,60 are taken as the warning sign
    // drawn inside the alert.
    const int signPixels =
        testhelpers::countPixels(image, {20, 20, 40, 40}, [](juce::Colour c) { return c.getRed() > 0x80; });
    EXPECT_GT(signPixels, 20) << "the warning sign";
    answerWith(juce::KeyPress::escapeKey, "Delete Preset");
    EXPECT_TRUE(presetFile("Mine").existsAsFile()) << "Escape keeps the preset";

    // Both Escape and Return must close each failure alert: a rename to a taken name, a
    // 300-character save name and a load whose file has gone.
    for (const auto key : {juce::KeyPress::escapeKey, juce::KeyPress::returnKey})
    {
        pickWithTheMouse("Rename...", right);
        typeKeys("Other");
        pressKey(juce::KeyPress::returnKey);
        answerWith(key, "Rename Failed");

        pickWithTheMouse("Save As...");
        typeKeys(juce::String::repeatedString("n", 300));
        pressKey(juce::KeyPress::returnKey);
        answerWith(key, "Preset Save Failed");

        // The picked preset's file goes while the menu is open.
        const auto other = presetFile("Other").loadFileAsString();
        // The file is deleted after the menu lists "Other" but before it is picked, then restored
        // afterwards so the next round fails the same way.
        pickWithTheMouse("Other", testhelpers::SyntheticMouse::left,
                         [this] { ASSERT_TRUE(presetFile("Other").deleteFile()); });
        answerWith(key, "Preset Load Failed");
        ASSERT_TRUE(presetFile("Other").replaceWithText(other));
    }
    // None of the failures changed the current preset.
    EXPECT_EQ(processor.presetManager.getIdentity()->key, "Mine.sorvantapreset");

    pickWithTheMouse("Delete...", right);
    answerWith(juce::KeyPress::returnKey, "Delete Preset");
    EXPECT_FALSE(presetFile("Mine").exists()) << "Return deletes";
}

// A preset file (under the read limit) whose name is 900,000 characters long: the menu opens at once and
// no wider than its other items allow.
TEST_F(PresetDialogs, APresetWithAHugeNameLeavesTheMenuNarrow)
{
    // The name is 900,000 characters long; the menu item is looked up by the name as
    // displayableName renders it.
    const auto huge = juce::String::repeatedString("W", 900000);
    ASSERT_TRUE(presetFile("Huge").replaceWithText(testhelpers::userPresetText(huge)));
    const auto before = presetFile("Huge").loadFileAsString();

    mouseClick(strip->getNameButton());
    const auto shown = SorvantaPresets::displayableName(huge);
    ASSERT_TRUE(testhelpers::pumpMessagesUntil([&] { return openMenuItem(shown) != nullptr; }));
    auto* menuWindow = openMenuItem(shown)->getTopLevelComponent();
    // The menu window may be at most 40 px wider than the look-and-feel's maximum item width.
    EXPECT_LE(menuWindow->getWidth(), PresetPopupLookAndFeel::kMaxItemWidth + 40);
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    testhelpers::pumpMessages(50);
    // Opening and dismissing the menu must leave the file as it was.
    EXPECT_EQ(presetFile("Huge").loadFileAsString(), before);
}
