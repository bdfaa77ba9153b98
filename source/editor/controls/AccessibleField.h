#pragma once

#include "editor/controls/ParameterHandle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The keyboard and screen-reader face of one field that a control draws itself. The control lays one
// of these over each of its fields; it paints only a focus ring and lets every mouse event through to
// the control, so mouse behaviour stays the control's own.
//
// Keys: an adjustable field steps with Up and Down (one wheel step each) and opens its typed entry with
// Return; a cycle or a toggle acts with Space or Return. Only focus the keyboard brought takes keys and
// shows the ring (KeyboardNavigation): the framework hands a field the focus when the control around it
// is clicked, and such a field passes its keys on. Assistive technology reads the title and the value
// text, presses cycles and toggles, and sets adjustable values, each write one change gesture.
//
// Message thread only. The functions are bound by the owning control and outlive nothing of it.
class AccessibleField : public juce::Component
{
public:
    enum class Kind
    {
        adjustable, // a number: drag, wheel, typed entry
        cycle,      // a tap steps through choices
        toggle      // a tap switches on and off
    };

    AccessibleField(const juce::String& title, Kind kind);

    Kind getKind() const noexcept { return kind; }

    std::function<juce::String()> valueText; // what the field shows, e.g. "1.50 kHz"
    std::function<bool()> isOn;              // toggles
    std::function<void()> press;             // cycles and toggles
    std::function<void(float deltaY)> step;  // adjustables: one wheel step
    std::function<void()> openEntry;         // adjustables: the typed entry
    ParameterHandle parameter;               // adjustables: the value assistive technology sets

    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    class Handler;
    class Value;

    Kind kind;
};
