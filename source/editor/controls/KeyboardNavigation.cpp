#include "editor/controls/KeyboardNavigation.h"

namespace
{
// Starts on: until the user presses the mouse, any focus a control gets came from the keyboard, from
// assistive technology or from the program on their behalf.
bool navigatingByKeyboard = true;
} // namespace

bool KeyboardNavigation::isActive() noexcept
{
    return navigatingByKeyboard;
}

bool KeyboardNavigation::showsFocusRing(const juce::Component& component)
{
    return navigatingByKeyboard && component.hasKeyboardFocus(false);
}

bool KeyboardNavigation::takesKeys(const juce::Component& component)
{
    return navigatingByKeyboard || !component.hasKeyboardFocus(false);
}

void KeyboardNavigation::focusGained(juce::Component::FocusChangeType cause) noexcept
{
    if (cause == juce::Component::focusChangedByTabKey)
        navigatingByKeyboard = true;
    else if (cause == juce::Component::focusChangedByMouseClick)
        navigatingByKeyboard = false;
}

void KeyboardNavigation::tabPressed() noexcept
{
    navigatingByKeyboard = true;
}

void KeyboardNavigation::mousePressed() noexcept
{
    navigatingByKeyboard = false;
}

KeyboardNavigation::PressWatcher::PressWatcher()
{
    juce::Desktop::getInstance().addGlobalMouseListener(this);
}

KeyboardNavigation::PressWatcher::~PressWatcher()
{
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
}

void KeyboardNavigation::PressWatcher::mouseDown(const juce::MouseEvent&)
{
    mousePressed();
}
