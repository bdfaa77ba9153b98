/*
 * Runs the preset strip. The chevrons step through an ordered preset list, and the name button
 * opens a menu to load a preset or save as. A popup-menu click on the name button offers rename
 * and delete for the current user preset. Menus and dialogs answer later through static handlers
 * that hold a SafePointer, so a strip deleted in the meantime is skipped. A 33 ms timer re-reads
 * the preset manager's identity, so loads, saves and host restores all reach the name, tooltip and
 * description. Alerts and the name box sit inside the top-level window when the strip has one.
 */
#include "editor/controls/PresetStripComponent.h"

#include "editor/Fonts.h"
#include "editor/controls/PresetStripLookAndFeels.h"
#include "presets/DisplayableText.h"
#include "presets/PresetManager.h"
#include "presets/SafeXmlReader.h"
#include "processor/PluginProcessor.h"

using namespace PresetStripModel;
using MutationOutcome = UserPresetStore::MutationOutcome;
using StripPointer = juce::Component::SafePointer<PresetStripComponent>;

namespace
{
// The name typed when saving or renaming: "Preset Name", the text, and a confirm and a cancel button.
// While it is up the keyboard stays in its field: Return confirms and Escape cancels. Opened from a menu
// picked with the mouse, the window's focus comes back to the control it was on when the menu closes
// (after the dialog has opened); the field takes it back.
class SaveAsDialogContent : public juce::Component, private juce::FocusChangeListener
{
public:
    // The save callback is kept here and called only from triggerSave, after the box is dismissed,
    // and only with non-empty text.
    SaveAsDialogContent(const juce::String& initialName, std::function<void(juce::String)> onSaveToCall,
                        const juce::String& confirmText)
        : onSave(std::move(onSaveToCall))
    {
        label.setText("Preset Name", juce::dontSendNotification);
        label.setFont(Fonts::get().medium(13.0f));
        label.setColour(juce::Label::textColourId, SorvantaLookAndFeel::textMuted);
        addAndMakeVisible(label);

        editor.setColour(juce::TextEditor::backgroundColourId, SorvantaLookAndFeel::backgroundPanel);
        editor.setColour(juce::TextEditor::textColourId, SorvantaLookAndFeel::textPrimary);
        editor.setColour(juce::TextEditor::outlineColourId, SorvantaLookAndFeel::borderIdle);
        editor.setColour(juce::TextEditor::focusedOutlineColourId, SorvantaLookAndFeel::accent);
        editor.setColour(juce::TextEditor::highlightColourId,
                         SorvantaLookAndFeel::accent.withAlpha((juce::uint8)0x59));
        editor.setColour(juce::TextEditor::highlightedTextColourId, SorvantaLookAndFeel::textPrimary);
        editor.setColour(juce::CaretComponent::caretColourId, SorvantaLookAndFeel::accent);
        editor.setFont(Fonts::get().regular(15.0f));
        editor.setText(initialName, false);
        // Selecting everything on focus lets typing replace the suggested name at once.
        editor.setSelectAllWhenFocused(true);
        editor.onReturnKey = [this]
        {
            triggerSave();
        };
        editor.onEscapeKey = [this]
        {
            dismiss();
        };
        addAndMakeVisible(editor);

        confirmButton.setButtonText(confirmText);
        confirmButton.setColour(juce::TextButton::buttonColourId, SorvantaLookAndFeel::accent);
        confirmButton.setColour(juce::TextButton::textColourOnId, SorvantaLookAndFeel::textPrimary);
        confirmButton.setColour(juce::TextButton::textColourOffId, SorvantaLookAndFeel::textPrimary);
        confirmButton.onClick = [this]
        {
            triggerSave();
        };
        addAndMakeVisible(confirmButton);

        cancelButton.setButtonText("Cancel");
        cancelButton.setColour(juce::TextButton::buttonColourId, SorvantaLookAndFeel::backgroundPanel);
        cancelButton.setColour(juce::TextButton::textColourOffId, SorvantaLookAndFeel::textMuted);
        cancelButton.onClick = [this]
        {
            dismiss();
        };
        addAndMakeVisible(cancelButton);

        setSize(240, 96);
        // Listening to every focus change on the desktop lets the field reclaim focus that leaves
        // the box. The destructor removes the listener before this object is gone.
        juce::Desktop::getInstance().addFocusChangeListener(this);
    }

    ~SaveAsDialogContent() override { juce::Desktop::getInstance().removeFocusChangeListener(this); }

    // The 10 px margin leaves a 220 px wide column. The buttons row puts confirm at the far right,
    // then a 6 px gap, then cancel, each 72 px wide.
    void resized() override
    {
        auto area = getLocalBounds().reduced(10);
        label.setBounds(area.removeFromTop(16));
        area.removeFromTop(4);
        editor.setBounds(area.removeFromTop(26));
        area.removeFromTop(8);
        auto buttons = area.removeFromTop(24);
        confirmButton.setBounds(buttons.removeFromRight(72));
        buttons.removeFromRight(6);
        cancelButton.setBounds(buttons.removeFromRight(72));
    }

    void focusEditor() { editor.grabKeyboardFocus(); }

private:
    // Reclaims focus only while the enclosing call-out box is modal and showing, and only when
    // focus has gone outside it or to nothing. Moving between the field and the two buttons inside
    // the box is left alone.
    void globalFocusChanged(juce::Component* focused) override
    {
        auto* box = findParentComponentOfClass<juce::CallOutBox>();
        if (box != nullptr && box->isCurrentlyModal() && isShowing() &&
            (focused == nullptr || !box->isParentOf(focused)))
            editor.grabKeyboardFocus();
    }

    // The name is read before the box is dismissed. A blank name calls nothing, so confirming an
    // emptied field behaves like cancel.
    void triggerSave()
    {
        const auto name = editor.getText();
        dismiss();
        if (onSave && name.isNotEmpty())
            onSave(name);
    }

    void dismiss()
    {
        if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    }

    juce::Label label;
    juce::TextEditor editor;
    juce::TextButton confirmButton;
    juce::TextButton cancelButton;
    std::function<void(juce::String)> onSave;
};

// Holds an alert for as long as it is up, as the framework holds a call-out box, so the window goes when
// it is answered and also when the editor it sits in is deleted first. Left to delete itself, it would
// stay behind in that case: the framework then only ends its modal state.
class AlertKeeper final : public juce::ModalComponentManager::Callback
{
public:
    AlertKeeper(std::unique_ptr<juce::AlertWindow> alertToKeep, std::function<void(int)> onResultToCall)
        : alert(std::move(alertToKeep)), onResult(std::move(onResultToCall))
    {
    }

    // The OK-only alerts pass a null onResult; the window then simply closes.
    void modalStateFinished(int result) override
    {
        if (onResult)
            onResult(result);
    }

private:
    std::unique_ptr<juce::AlertWindow> alert;
    std::function<void(int)> onResult;
};

// One alert button: its caption, the result code modalStateFinished receives when it is pressed,
// and its shortcut key.
struct AlertButton
{
    juce::String text;
    int result;
    juce::KeyPress key;
};

// An alert with the warning icon. Attached to `parent` when there is one, it sits inside the
// editor's window instead of floating where the host's own window can cover it.
void launchAlert(juce::Component* parent, const AlertText& text, const std::vector<AlertButton>& buttons,
                 std::function<void(int)> onResult)
{
    auto owned =
        std::make_unique<juce::AlertWindow>(text.title, text.message, juce::MessageBoxIconType::WarningIcon);
    // A raw pointer is kept because ownership moves into the keeper below while the alert still
    // has to be placed and shown.
    auto* alert = owned.get();
    alert->setLookAndFeel(&getPresetDialogLookAndFeel());
    for (const auto& button : buttons)
        alert->addButton(button.text, button.result, button.key);
    if (parent != nullptr)
    {
        parent->addAndMakeVisible(alert);
        // As a child of the parent, the alert is centred in the parent's local coordinates.
        alert->setCentrePosition(parent->getLocalBounds().getCentre());
    }
    // The modal manager owns the keeper passed here. The final false leaves deleting the window to
    // the keeper, which owns it.
    alert->enterModalState(true, new AlertKeeper(std::move(owned), std::move(onResult)), false);
}

void showDeletePresetConfirmation(juce::Component* parent, const juce::String& name,
                                  std::function<void()> onConfirm)
{
    // Return maps to Delete (result 1) and Escape to Cancel (0). Only result 1 runs the
    // confirmation, so any other ending deletes nothing.
    launchAlert(parent, deleteConfirmation(name),
                {{"Delete", 1, juce::KeyPress(juce::KeyPress::returnKey)},
                 {"Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey)}},
                [confirm = std::move(onConfirm)](int result)
                {
                    if (result == 1 && confirm)
                        confirm();
                });
}

void showPresetMutationFailedAlert(juce::Component* parent, MutationOutcome outcome, bool isRename)
{
    launchAlert(parent, mutationFailedAlert(outcome, isRename),
                {{"OK", 0, juce::KeyPress(juce::KeyPress::returnKey)}}, nullptr);
}

// Clears the fill in both on and off states and the outline colour, so only the text is drawn, in
// one colour either way.
void configureTransparentButton(juce::TextButton& button, juce::Colour textColour)
{
    button.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour(juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    button.setColour(juce::TextButton::textColourOffId, textColour);
    button.setColour(juce::TextButton::textColourOnId, textColour);
    button.setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
}
} // namespace

//==============================================================================
PresetStripComponent::NameButton::~NameButton() = default;

// A popup-menu click, such as a right click, skips the normal press, so it never opens the preset
// menu. Instead it sets focusFromMouse and asks for the context menu.
void PresetStripComponent::NameButton::mouseDown(const juce::MouseEvent& event)
{
    if (!event.mods.isPopupMenu())
    {
        KeyboardButton::mouseDown(event);
        return;
    }
    focusFromMouse = true;
    if (onPopupMenuRequested)
        onPopupMenuRequested();
}

//==============================================================================
PresetStripComponent::PresetStripComponent(SorvantaAudioProcessor& processorToBrowse)
    : processor(processorToBrowse)
{
    // Both chevrons get the same muted, transparent look and share the chevron look-and-feel.
    for (auto* chevron : {&prevButton, &nextButton})
    {
        configureTransparentButton(*chevron, SorvantaLookAndFeel::textMuted);
        chevron->setLookAndFeel(&getChevronNavLookAndFeel());
    }
    configureTransparentButton(nameButton, SorvantaLookAndFeel::textPrimary);
    nameButton.setLookAndFeel(&getPresetDialogLookAndFeel());

    prevButton.setTooltip("Previous preset");
    prevButton.setTitle("Previous preset");
    prevButton.onClick = [this]
    {
        stepPreset(false);
    };
    addAndMakeVisible(prevButton);

    nextButton.setTooltip("Next preset");
    nextButton.setTitle("Next preset");
    nextButton.onClick = [this]
    {
        stepPreset(true);
    };
    addAndMakeVisible(nextButton);

    nameButton.setTitle("Preset");
    nameButton.onClick = [this]
    {
        showPresetMenu();
    };
    nameButton.onPopupMenuRequested = [this]
    {
        showActivePresetContextMenu();
    };
    addAndMakeVisible(nameButton);

    // Filled once before the first tick so the name shows immediately; the timer then re-reads it
    // every 33 ms.
    refreshFromState();
    startTimer(33);
}

PresetStripComponent::~PresetStripComponent()
{
    // The timer stops first, and each button's look-and-feel is cleared before the members are
    // destroyed.
    stopTimer();
    for (auto* button : std::initializer_list<juce::Button*>{&prevButton, &nextButton, &nameButton})
        button->setLookAndFeel(nullptr);
}

// Left empty because the three buttons draw everything.
void PresetStripComponent::paint(juce::Graphics&) {}

// 18 px chevrons sit at each end with 3 px gaps. For example, on a 200 px strip the name button
// gets 200 - 42 = 158 px.
void PresetStripComponent::resized()
{
    auto area = getLocalBounds();
    prevButton.setBounds(area.removeFromLeft(18));
    area.removeFromLeft(3);
    nextButton.setBounds(area.removeFromRight(18));
    area.removeFromRight(3);
    nameButton.setBounds(area);
}

// Nothing notifies the strip of state changes, such as a host restoring its state, so each tick
// polls the identity. Each tick also calls followFocus on all three buttons.
void PresetStripComponent::timerCallback()
{
    refreshFromState();
    prevButton.followFocus();
    nextButton.followFocus();
    nameButton.followFocus();
}

void PresetStripComponent::refreshFromState()
{
    // One copy of the identity for the whole refresh: a host may restore its state meanwhile.
    const auto identity = processor.presetManager.getIdentity();
    // The dirty check is made against this same identity, so the name and the dirty flag come from
    // one snapshot.
    const auto display =
        describeIdentity(identity->origin, identity->displayName, processor.presetManager.isDirty(*identity));
    if (nameButton.getButtonText() != display.shown)
        nameButton.setButtonText(display.shown);
    nameButton.setTooltip(
        tooltipCache.tooltipFor(identity->origin, identity->key, juce::Time::getMillisecondCounter()));
    nameButton.setDescription("Preset: " + display.spoken);
}

// The list is built anew on every call and never cached, so each step and each menu opening sees
// the current user preset listing.
std::vector<PresetStripComponent::PresetListEntry> PresetStripComponent::buildOrderedPresetList() const
{
    return orderedPresetList(UserPresetStore::listUserPresets());
}

void PresetStripComponent::stepPreset(bool forward)
{
    const auto list = buildOrderedPresetList();
    const auto identity = processor.presetManager.getIdentity();
    // steppedIndex gets the list size, the current position and the direction. Only a non-negative
    // result loads anything.
    const int index =
        steppedIndex((int)list.size(), indexOfCurrent(list, identity->origin, identity->key), forward);
    if (index >= 0)
        loadEntry(list[(size_t)index]);
}

void PresetStripComponent::loadEntry(const PresetListEntry& entry)
{
    // A listed user preset is read from the file it was listed from.
    const auto text = entry.origin == PresetOrigin::user && entry.file != juce::File()
                          ? UserPresetStore::readPresetXml(entry.file)
                          : PresetManager::fetchPresetText(entry.origin, entry.key);
    // No text counts as an invalid root, so a preset that cannot be read is reported as a load
    // failure.
    const auto result = text.has_value()
                            ? processor.presetManager.loadPreset(*text, entry.origin, entry.key, {})
                            : PresetManager::LoadResult::invalidRoot;
    // A pick made while an earlier one is still fading in is dropped, as whole-state changes are: that
    // is no failure, and the strip goes on naming the preset in force.
    if (result != PresetManager::LoadResult::success && result != PresetManager::LoadResult::refused)
    {
        showLoadFailure();
        return;
    }
    // Refreshes right away instead of waiting up to one tick.
    refreshFromState();
}

void PresetStripComponent::showLoadFailure()
{
    // A handler set by the owner replaces the built-in alert.
    if (onLoadFailed)
        onLoadFailed();
    else
        showAlert(loadFailedAlert());
}

//==============================================================================
void PresetStripComponent::showPresetMenu()
{
    // The menu lines and the result map come from the same list, so item IDs match entries even if
    // preset files change while the menu is open.
    const auto list = buildOrderedPresetList();
    const auto identity = processor.presetManager.getIdentity();
    auto menu = toPopupMenu(presetMenuLines(list, identity->origin, identity->key));
    menu.setLookAndFeel(&getPresetPopupLookAndFeel());
    // The callback captures the entries by value and a SafePointer, and the handler is static, so
    // nothing here needs a live strip until the pointer is checked.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&nameButton),
                       [strip = StripPointer(this), entries = presetMenuEntries(list),
                        saveAsId = saveAsItemId(list)](int result)
                       { handlePresetMenuResult(strip, result, entries, saveAsId); });
}

void PresetStripComponent::handlePresetMenuResult(StripPointer strip, int result,
                                                  const std::map<int, PresetListEntry>& entries, int saveAsId)
{
    if (strip == nullptr)
        return;
    // Choices other than save-as and load do nothing.
    const auto choice = resolvePresetMenuResult(result, entries, saveAsId);
    if (choice.action == PresetMenuChoice::Action::saveAs)
        strip->showSaveAsDialog();
    else if (choice.action == PresetMenuChoice::Action::load)
        strip->loadEntry(choice.entry);
}

// Only a user preset whose text is found and parses to a non-legacy root gets the menu; every
// other case returns without showing anything.
void PresetStripComponent::showActivePresetContextMenu()
{
    const auto identity = processor.presetManager.getIdentity();
    if (identity->origin != PresetOrigin::user)
        return;
    // Offered for modern files only: a legacy file keeps its text, so it is not renamed from here.
    const auto text = PresetManager::fetchPresetText(identity->origin, identity->key);
    // Missing text leaves root null, and the null check below then covers both missing and
    // unparsable text.
    const auto root = text.has_value() ? SorvantaPresets::SafeXmlReader::parse(*text) : nullptr;
    if (root == nullptr || SorvantaPresets::isLegacyPresetRoot(*root))
        return;

    auto menu = toPopupMenu(contextMenuLines());
    menu.setLookAndFeel(&getPresetPopupLookAndFeel());
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&nameButton),
                       [strip = StripPointer(this)](int result) { handleContextMenuResult(strip, result); });
}

void PresetStripComponent::handleContextMenuResult(StripPointer strip, int result)
{
    if (strip == nullptr)
        return;
    // Other results, including 0 for a dismissed menu, do nothing.
    if (result == renameItemId)
        strip->showRenameDialog();
    else if (result == deleteItemId)
        strip->showDeleteConfirmation();
}

void PresetStripComponent::showSaveAsDialog()
{
    const auto identity = processor.presetManager.getIdentity();
    const bool isPreset = identity->origin == PresetOrigin::factory || identity->origin == PresetOrigin::user;
    // A factory or user preset suggests its own displayable name; any other origin suggests My
    // Preset.
    showNameDialog(isPreset ? SorvantaPresets::displayableName(identity->displayName)
                            : juce::String("My Preset"),
                   "Save", [strip = StripPointer(this)](juce::String typed) { saveTypedName(strip, typed); });
}

void PresetStripComponent::showRenameDialog()
{
    const auto identity = processor.presetManager.getIdentity();
    // The key is captured now, so the rename later applies only if that same preset is still the
    // current one.
    showNameDialog(SorvantaPresets::displayableName(identity->displayName), "Rename",
                   [strip = StripPointer(this), chosenKey = identity->key](juce::String typed)
                   { renameTo(strip, chosenKey, typed); });
}

void PresetStripComponent::showDeleteConfirmation()
{
    const auto identity = processor.presetManager.getIdentity();
    // The key is captured at confirmation time, for the same check deleteChosen makes before
    // deleting.
    showDeletePresetConfirmation(dialogParent(), identity->displayName,
                                 [strip = StripPointer(this), chosenKey = identity->key]
                                 { deleteChosen(strip, chosenKey); });
}

void PresetStripComponent::saveTypedName(StripPointer strip, const juce::String& typed)
{
    if (strip == nullptr)
        return;
    // usableName raises its own alert for an over-long name, so here any unusable name just ends
    // the save.
    const auto name = strip->usableName(typed, false);
    if (!name.has_value())
        return;
    // Only a failed save shows the alert; success refreshes the name at once.
    if (strip->processor.presetManager.saveAsUserPreset(*name).failed())
        strip->showAlert(saveFailedAlert());
    else
        strip->refreshFromState();
}

std::optional<juce::String> PresetStripComponent::usableName(const juce::String& typed, bool isRename)
{
    const auto checked = checkTypedName(typed);
    // An over-long name alerts and is refused. Any other unusable verdict, such as a blank name,
    // is refused silently.
    if (checked.verdict == TypedName::Verdict::tooLong)
        showAlert(nameTooLongAlert(isRename));
    if (checked.verdict != TypedName::Verdict::usable)
        return std::nullopt; // a blank name just closes the dialog
    return checked.name;
}

// Guards rename and delete: the key captured by the dialog must still name the current user
// preset.
bool PresetStripComponent::isCurrentUserPreset(const juce::String& chosenKey) const
{
    const auto identity = processor.presetManager.getIdentity();
    return identity->origin == PresetOrigin::user && identity->key == chosenKey;
}

void PresetStripComponent::renameTo(StripPointer strip, const juce::String& chosenKey,
                                    const juce::String& typed)
{
    if (strip == nullptr)
        return;
    const auto name = strip->usableName(typed, true);
    if (!name.has_value())
        return;
    // If another preset became current while the dialog was open, the rename is skipped and
    // reported as not found.
    const auto outcome = strip->isCurrentUserPreset(chosenKey)
                             ? strip->processor.presetManager.renameCurrentUserPreset(*name)
                             : MutationOutcome::notFound;
    // Failure is reported through the free alert function with the dialog parent; success
    // refreshes the strip's name.
    if (outcome != MutationOutcome::success)
        showPresetMutationFailedAlert(strip->dialogParent(), outcome, true);
    else
        strip->refreshFromState();
}

void PresetStripComponent::deleteChosen(StripPointer strip, const juce::String& chosenKey)
{
    if (strip == nullptr)
        return;
    // As with rename, a preset no longer current is not deleted and reports notFound.
    const auto outcome = strip->isCurrentUserPreset(chosenKey)
                             ? strip->processor.presetManager.deleteCurrentUserPreset()
                             : MutationOutcome::notFound;
    if (outcome != MutationOutcome::success)
        showPresetMutationFailedAlert(strip->dialogParent(), outcome, false);
    else
        strip->refreshFromState();
}

//==============================================================================
juce::Component* PresetStripComponent::dialogParent()
{
    // A strip without a parent is its own top-level component. The null returned then makes alerts
    // and the name box appear on the desktop instead of inside the strip.
    auto* top = getTopLevelComponent();
    return top != this ? top : nullptr;
}

void PresetStripComponent::showAlert(const AlertText& text)
{
    launchAlert(dialogParent(), text, {{"OK", 0, juce::KeyPress(juce::KeyPress::returnKey)}}, nullptr);
}

void PresetStripComponent::showNameDialog(const juce::String& initialName, const juce::String& confirmText,
                                          std::function<void(juce::String)> onConfirm)
{
    // The raw pointer stays valid after the move because the box now owns the content.
    auto content = std::make_unique<SaveAsDialogContent>(initialName, std::move(onConfirm), confirmText);
    auto* dialog = content.get();
    auto* parent = dialogParent();
    // With a parent, the button's bounds are mapped into the parent's coordinates; without one,
    // screen bounds are used, as a desktop box needs.
    const auto area = parent != nullptr ? parent->getLocalArea(&nameButton, nameButton.getLocalBounds())
                                        : nameButton.getScreenBounds();
    auto& box = juce::CallOutBox::launchAsynchronously(std::move(content), area, parent);
    box.setLookAndFeel(&getPresetDialogLookAndFeel());
    // Focus is taken after the box has launched. globalFocusChanged then keeps it in the field if
    // a closing menu hands focus back elsewhere.
    dialog->focusEditor();
}
