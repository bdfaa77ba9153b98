#pragma once

#include "editor/controls/KeyboardButton.h"
#include "editor/controls/PresetStripModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

class SorvantaAudioProcessor;

// The header's preset browser: previous and next chevrons around a button showing the current
// preset ("Custom" for unsaved settings, " *" once modified). The name button opens the preset menu;
// a right-click on it opens the current user preset's Rename/Delete menu. Holds no preset data: it
// reads the processor's preset manager every 33 ms and after each operation it starts.
// Message thread only. Menus, dialogs and alerts report back asynchronously through callbacks that
// hold only a safe pointer to the strip, so closing the editor while one is open is harmless.
class PresetStripComponent : public juce::Component, private juce::Timer
{
public:
    using PresetListEntry = PresetStripModel::PresetListEntry;

    // The previous and next preset buttons, drawn as chevrons.
    using ChevronButton = KeyboardButton<juce::TextButton>;

    // Shows the current preset; a click opens the preset menu, a right- or Control-click asks for
    // the context menu instead (and never clicks).
    class NameButton : public KeyboardButton<juce::TextButton>
    {
    public:
        using KeyboardButton::KeyboardButton;
        ~NameButton() override;
        void mouseDown(const juce::MouseEvent& event) override;

        std::function<void()> onPopupMenuRequested;
    };

    explicit PresetStripComponent(SorvantaAudioProcessor& processorToBrowse);
    ~PresetStripComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    void refreshFromState();
    std::vector<PresetListEntry> buildOrderedPresetList() const;
    void loadEntry(const PresetListEntry& entry);
    void stepPreset(bool forward);

    void showPresetMenu();
    void showActivePresetContextMenu();
    void showSaveAsDialog();
    void showRenameDialog();
    void showDeleteConfirmation();

    // What the menus' result functions run, given a safe pointer that may have gone null since.
    static void handlePresetMenuResult(juce::Component::SafePointer<PresetStripComponent> strip, int result,
                                       const std::map<int, PresetListEntry>& entries, int saveAsId);
    static void handleContextMenuResult(juce::Component::SafePointer<PresetStripComponent> strip, int result);
    // What the name dialogs and the delete confirmation run. Rename and delete act on the preset
    // that was current when the menu item was chosen: if another one is current by then (a host
    // restore, an undo), they answer "not found" and touch no file.
    static void saveTypedName(juce::Component::SafePointer<PresetStripComponent> strip,
                              const juce::String& typed);
    static void renameTo(juce::Component::SafePointer<PresetStripComponent> strip,
                         const juce::String& chosenKey, const juce::String& typed);
    static void deleteChosen(juce::Component::SafePointer<PresetStripComponent> strip,
                             const juce::String& chosenKey);

    // Called instead of the load-failure alert when set.
    std::function<void()> onLoadFailed;

    ChevronButton& getPreviousButton() noexcept { return prevButton; }
    ChevronButton& getNextButton() noexcept { return nextButton; }
    NameButton& getNameButton() noexcept { return nameButton; }

private:
    void showAlert(const PresetStripModel::AlertText& text);
    void showLoadFailure();
    void showNameDialog(const juce::String& initialName, const juce::String& confirmText,
                        std::function<void(juce::String)> onConfirm);
    // Where dialogs and alerts go: inside the editor's window, so a host never puts them behind it.
    juce::Component* dialogParent();
    bool isCurrentUserPreset(const juce::String& chosenKey) const;
    // The typed name without the blanks around it, when a preset can take it; an over-long one is
    // refused with an alert of its own (it is no disk problem), a blank one closes quietly.
    std::optional<juce::String> usableName(const juce::String& typed, bool isRename);

    SorvantaAudioProcessor& processor;
    ChevronButton prevButton{"<"};
    ChevronButton nextButton{">"};
    NameButton nameButton;
    PresetStripModel::TooltipCache tooltipCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetStripComponent)
};
