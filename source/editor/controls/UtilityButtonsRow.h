#pragma once

#include "editor/controls/BypassButton.h"
#include "editor/controls/FocusablePressButton.h"
#include "editor/controls/PresetStripComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SorvantaAudioProcessor;

// The header's row of small controls, left to right: undo, redo, the preset strip, A/B compare and
// bypass. Polls the processor's undo history and active compare slot every 33 ms, so what it shows
// follows undo, redo and slot switches whoever made them. Message thread only.
class UtilityButtonsRow : public juce::Component, private juce::Timer
{
public:
    // An arrow button (mirrored for redo) that flashes on a press and greys out while disabled.
    class UndoRedoButton : public FocusablePressButton
    {
    public:
        UndoRedoButton(const juce::String& title, bool mirroredArrow);
        ~UndoRedoButton() override;

        void mouseUp(const juce::MouseEvent& event) override;
        void paint(juce::Graphics& g) override;

        // Flashes and runs onClick, when there is one.
        void press() override;
        bool isFlashing() const noexcept;

        const bool mirrored;
        std::function<void()> onClick;
        double flashUntilMs = 0.0;
    };

    // Shows "A" and "B" with the active slot bright; a press asks for the other slot.
    class ABCompareButton : public FocusablePressButton
    {
    public:
        static inline const juce::String slotADescription{
            "A/B compare. Slot A is active. Press to switch to slot B."};
        static inline const juce::String slotBDescription{
            "A/B compare. Slot B is active. Press to switch to slot A."};

        ABCompareButton();
        ~ABCompareButton() override;

        void mouseUp(const juce::MouseEvent& event) override;
        void paint(juce::Graphics& g) override;

        std::function<void()> onClick;
        bool slotIsA = true;
        bool describedSlotIsA = true;

    private:
        void press() override;
    };

    explicit UtilityButtonsRow(SorvantaAudioProcessor& processorToControl);
    ~UtilityButtonsRow() override;

    void resized() override;
    void timerCallback() override;

    PresetStripComponent& getPresetStrip() noexcept { return presetStrip; }
    UndoRedoButton& getUndoButton() noexcept { return undoButton; }
    UndoRedoButton& getRedoButton() noexcept { return redoButton; }
    ABCompareButton& getABButton() noexcept { return abButton; }
    BypassButton& getBypassButton() noexcept { return bypassButton; }

private:
    SorvantaAudioProcessor& processor;
    PresetStripComponent presetStrip;
    UndoRedoButton undoButton{"Undo", false};
    UndoRedoButton redoButton{"Redo", true};
    ABCompareButton abButton;
    BypassButton bypassButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UtilityButtonsRow)
};
