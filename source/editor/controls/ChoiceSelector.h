#pragma once

#include "editor/controls/ParameterHandle.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A segmented switch bound to one choice parameter: one equal-width segment per choice, the current one
// highlighted, a click on a segment selects it as one host change gesture, and each segment answers its
// own tooltip. While the owner marks it disabled it shows disabledText instead of the segments, ignores
// clicks and keys, and answers its own tooltip text.
//
// Keyboard and assistive technology: the selector takes keyboard focus, never from a mouse press; its
// ring shows and its keys act only while the keyboard brought the focus (KeyboardNavigation), so a click
// on it leaves a focus it already had passing keys on. Left/Up and Right/Down select the neighbouring
// segment, Space and Return the next one round. Its title is set by the owner; its value is the current
// choice.
//
// Message thread only. Reads the parameter through its raw value and repaints every 33 ms, so changes
// made elsewhere (host automation, undo) show.
class ChoiceSelector : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    ChoiceSelector(juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                   const juce::StringArray& labels);
    ~ChoiceSelector() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void timerCallback() override;
    juce::String getTooltip() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // The segment under `p` (in this component's coordinates), or -1.
    int segmentAt(juce::Point<float> p) const;
    juce::String tooltipAt(juce::Point<float> p);
    // The highlighted segment: the parameter's choice, 0 without one.
    int currentSegment() const;
    // Writes `index` as one change gesture; nothing while disabled, without a parameter or out of range.
    void select(int index);
    // What the selector shows: the current segment's label, or disabledText while disabled.
    juce::String valueText() const;

    juce::StringArray segmentLabels;
    juce::StringArray segmentTooltips; // assigned by the owner right after construction
    bool disabled = false;
    juce::String disabledText;

private:
    class Value;

    float segmentWidth() const;
    void step(int direction, bool wrap);

    ParameterHandle handle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChoiceSelector)
};
