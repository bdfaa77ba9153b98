#include "editor/PluginEditor.h"
#include "editor/controls/PresetStripComponent.h"
#include "editor/controls/UtilityButtonsRow.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/FolderListing.h"
#include "support/OnScreen.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/GestureRecorder.h"
#include "support/SyntheticMouse.h"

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
    testhelpers::SyntheticMouse().click(component, component.getLocalBounds().getCentre().toFloat(), buttons);
}
} // namespace

namespace
{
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
        if (!testhelpers::hasDisplay())
            GTEST_SKIP() << "dialogs need a window on a display; scripts/test.sh starts Xvfb";
        UserPresetStore::setDirectoryOverrideForTest(folder);
        ASSERT_TRUE(folder.createDirectory());
        openEditor();
    }

    void openEditor()
    {
        editor.reset(dynamic_cast<SorvantaAudioProcessorEditor*>(processor.createEditor()));
        onScreen = std::make_unique<testhelpers::OnScreen>(*editor);
        ASSERT_TRUE(onScreen->isShowing());
        auto* row = dynamic_cast<UtilityButtonsRow*>(editor->findChildWithID("utilityRow"));
        ASSERT_NE(row, nullptr);
        strip = &row->getPresetStrip();
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        testhelpers::pumpMessages(30);
        onScreen.reset();
        editor.reset();
        testhelpers::pumpMessages(30);
        UserPresetStore::setDirectoryOverrideForTest({});
        folder.deleteRecursively();
    }

    juce::File presetFile(const juce::String& name) const
    {
        return folder.getChildFile(name + ".sorvantapreset");
    }
    std::map<juce::String, juce::String> folderContents() const
    {
        std::map<juce::String, juce::String> contents;
        for (const auto& name : testhelpers::sortedChildNames(folder))
            contents[name] = folder.getChildFile(name).loadFileAsString();
        return contents;
    }

    juce::AlertWindow* alert() const { return findDescendant<juce::AlertWindow>(*editor); }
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
        juce::Component::SafePointer<juce::AlertWindow> open(alert());
        ASSERT_NE(open.getComponent(), nullptr);
        static_cast<juce::Component*>(open.getComponent())
            ->keyPressed(juce::KeyPress(keyCode)); // as the window delivers it
        ASSERT_TRUE(testhelpers::pumpMessagesUntil([&open] { return open == nullptr; }));
        testhelpers::pumpMessages(20);
    }

    juce::TextEditor* nameField() const
    {
        auto* box = findDescendant<juce::CallOutBox>(*editor);
        return box != nullptr ? findDescendant<juce::TextEditor>(*box) : nullptr;
    }
    // Types a name into the open dialog and presses Return.
    void typeAndConfirm(const juce::String& text)
    {
        auto* field = nameField();
        ASSERT_NE(field, nullptr);
        field->setText(text, true);
        field->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        ASSERT_TRUE(testhelpers::pumpMessagesUntil(
            [this] { return findDescendant<juce::CallOutBox>(*editor) == nullptr; }));
        testhelpers::pumpMessages(30);
    }
    void saveCurrentAs(const juce::String& name)
    {
        ASSERT_TRUE(processor.presetManager.saveAsUserPreset(name).wasOk());
    }

    juce::File folder = juce::File::createTempFile("dialog-presets");
    SorvantaAudioProcessor processor;
    std::unique_ptr<SorvantaAudioProcessorEditor> editor;
    std::unique_ptr<testhelpers::OnScreen> onScreen;
    PresetStripComponent* strip = nullptr;
};
} // namespace

TEST_F(PresetDialogs, SaveAsProposesANameTrimsTheTypedOneAndShowsTheNewPreset)
{
    strip->showSaveAsDialog();
    auto* field = nameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getText(), "My Preset");
    auto* box = findDescendant<juce::CallOutBox>(*editor);
    EXPECT_EQ(box->getParentComponent(), editor.get()) << "inside the editor, where no host window covers it";
    EXPECT_EQ(field->getHighlightedRegion(), juce::Range<int>(0, 9)) << "typing replaces the proposal";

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
    typeAndConfirm("    ");
    EXPECT_EQ(alert(), nullptr) << "a blank name just closes the dialog";

    strip->showSaveAsDialog();
    typeAndConfirm(juce::String::repeatedString("long ", 60));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->getName(), "Preset Save Failed");
    EXPECT_EQ(alertMessage(), "That name is too long for a preset file. Choose a shorter name.");
    EXPECT_EQ(alert()->getParentComponent(), editor.get());
    answerAlert(juce::KeyPress::returnKey);

    {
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

    EXPECT_EQ(folderContents(), before);
    EXPECT_EQ(processor.presetManager.key, "Kept.sorvantapreset");
}

TEST_F(PresetDialogs, RenameAndDeleteReportTakenNamesAndVanishedFiles)
{
    saveCurrentAs("Other");
    saveCurrentAs("Mine");
    auto before = folderContents();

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

    strip->showDeleteConfirmation();
    answerAlert(juce::KeyPress::escapeKey);
    EXPECT_TRUE(presetFile("Delete me").existsAsFile()) << "Escape cancels";

    // Another preset becomes current (a host restore, an undo) while the question is open.
    strip->showDeleteConfirmation();
    processor.presetManager.key = "Keep me.sorvantapreset";
    processor.presetManager.displayName = "Keep me";
    answerAlert(juce::KeyPress::returnKey);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->getName(), "Delete Failed");
    EXPECT_EQ(alertMessage(), "The preset could not be deleted -- it may have already been removed.");
    answerAlert(juce::KeyPress::returnKey);
    EXPECT_TRUE(presetFile("Keep me").existsAsFile());
    EXPECT_TRUE(presetFile("Delete me").existsAsFile());

    // The same for a rename.
    processor.presetManager.key = "Delete me.sorvantapreset";
    strip->showRenameDialog();
    processor.presetManager.key = "Keep me.sorvantapreset";
    typeAndConfirm("Renamed");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->getName(), "Rename Failed");
    answerAlert(juce::KeyPress::returnKey);
    EXPECT_EQ(testhelpers::sortedChildNames(folder),
              juce::StringArray({"Delete me.sorvantapreset", "Keep me.sorvantapreset"}));

    processor.presetManager.key = "Delete me.sorvantapreset";
    strip->showDeleteConfirmation();
    answerAlert(juce::KeyPress::returnKey);
    EXPECT_FALSE(presetFile("Delete me").exists()) << "Return deletes";
    EXPECT_EQ(strip->getNameButton().getButtonText(), "Custom");
}

TEST_F(PresetDialogs, LoadFailureShowsItsAlertInsideTheEditor)
{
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
    click(name, testhelpers::SyntheticMouse::right);
    testhelpers::pumpMessages(50);
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus()) << "custom settings have no context menu";

    saveCurrentAs("Mine");
    // Menu windows may take a moment to open on a loaded machine: wait for one to close.
    const auto dismissOpenMenu = []
    {
        return testhelpers::pumpMessagesUntil([] { return juce::PopupMenu::dismissAllActiveMenus(); });
    };
    click(name, testhelpers::SyntheticMouse::right);
    EXPECT_TRUE(dismissOpenMenu()) << "a user preset's context menu";
    testhelpers::pumpMessages(50);

    strip->showPresetMenu();
    EXPECT_TRUE(dismissOpenMenu());
    testhelpers::pumpMessages(30);
    EXPECT_EQ(alert(), nullptr) << "a dismissed menu does nothing";
}

TEST_F(PresetDialogs, ClosingTheEditorWithADialogOpenSavesNothing)
{
    strip->showSaveAsDialog();
    juce::Component::SafePointer<juce::TextEditor> field(nameField());
    ASSERT_NE(field.getComponent(), nullptr);
    field->setText("After close", true);

    onScreen.reset();
    editor.reset();
    if (field != nullptr)
        field->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    testhelpers::pumpMessages(100);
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
    const std::tuple<const char*, std::function<void()>, std::optional<int>> cases[] = {
        {"delete confirmation left open", confirmDelete, std::nullopt},
        {"Delete pressed as the editor closes", confirmDelete, 1},
        {"failure alert left open", failRename, std::nullopt},
        {"failure alert answered as the editor closes", failRename, 0},
    };
    for (const auto& [name, openAlert, answer] : cases)
    {
        if (editor == nullptr)
            openEditor();
        openAlert();
        juce::Component::SafePointer<juce::AlertWindow> open(alert());
        ASSERT_NE(open.getComponent(), nullptr) << name;
        if (answer.has_value())
            open->exitModalState(*answer); // its callback comes after the editor has gone

        editor.reset();
        strip = nullptr;
        onScreen.reset();
        EXPECT_TRUE(testhelpers::pumpMessagesUntil([&open] { return open == nullptr; }))
            << name << ": the alert is left behind";
        testhelpers::pumpMessages(30);
        EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << name;
        EXPECT_EQ(folderContents(), before) << name;
        EXPECT_EQ(processor.presetManager.key, "Mine.sorvantapreset") << name;
    }
}
