/*
 * Makes a self-drawn control look like a button to assistive technology, with one press action
 * that calls the given function.
 */
#include "editor/controls/PressableAccessibility.h"

namespace KestranoGUI
{
PressableAccessibility::PressableAccessibility(juce::Component& button, std::function<void()> press)
    : juce::AccessibilityHandler(
          button, juce::AccessibilityRole::button,
          juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press, std::move(press)))
{
}

PressableAccessibility::~PressableAccessibility() = default;
} // namespace KestranoGUI
