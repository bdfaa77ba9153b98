#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace KestranoGUI
{
// What assistive technology sees of a self-drawn button: a button with one action, press, which runs
// the given function. Built on the message thread by the button's createAccessibilityHandler.
class PressableAccessibility : public juce::AccessibilityHandler
{
public:
    PressableAccessibility(juce::Component& button, std::function<void()> press);
    ~PressableAccessibility() override;
};
} // namespace KestranoGUI
