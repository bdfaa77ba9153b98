#pragma once

#include "editor/controls/BypassButton.h"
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
    class UndoRedoButton : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        UndoRedoButton();
        ~UndoRedoButton() override;

        void mouseEnter(const juce::MouseEvent& event) override;
        void mouseExit(const juce::MouseEvent& event) override;
        void mouseDown(const juce::MouseEvent& event) override;
        void mouseUp(const juce::MouseEvent& event) override;
        void enablementChanged() override;
        void paint(juce::Graphics& g) override;
        bool keyPressed(const juce::KeyPress& key) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        void press();
        bool isFlashing() const noexcept;

        bool mirrored = false;
        std::function<void()> onClick;
        double flashUntilMs = 0.0;
        bool showFocusRing = false;
        bool focusFromMouse = false;
    };

    // Shows "A" and "B" with the active slot bright; a press asks for the other slot.
    class ABCompareButton : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        static inline const juce::String slotADescription{
            "A/B compare. Slot A is active. Press to switch to slot B."};
        static inline const juce::String slotBDescription{
            "A/B compare. Slot B is active. Press to switch to slot A."};

        ABCompareButton();
        ~ABCompareButton() override;

        void mouseEnter(const juce::MouseEvent& event) override;
        void mouseExit(const juce::MouseEvent& event) override;
        void mouseDown(const juce::MouseEvent& event) override;
        void mouseUp(const juce::MouseEvent& event) override;
        void paint(juce::Graphics& g) override;
        bool keyPressed(const juce::KeyPress& key) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        std::function<void()> onClick;
        bool slotIsA = true;
        bool showFocusRing = false;
        bool focusFromMouse = false;
        bool describedSlotIsA = true;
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
    void undo();
    void redo();

    SorvantaAudioProcessor& processor;
    PresetStripComponent presetStrip;
    UndoRedoButton undoButton;
    UndoRedoButton redoButton;
    ABCompareButton abButton;
    BypassButton bypassButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UtilityButtonsRow)
};
