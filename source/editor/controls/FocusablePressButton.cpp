/*
 * Gives the self-drawn buttons their shared focus, key and accessibility behaviour, and leaves
 * press() and tick() to the subclass. A mouse press marks the focus as mouse-given, and only a Tab
 * focus clears that mark. The 33 ms timer keeps the ring in step with that mark and with
 * KeyboardNavigation.
 */
#include "editor/controls/FocusablePressButton.h"

#include "editor/controls/ButtonFace.h"
#include "editor/controls/KeyboardNavigation.h"
#include "editor/controls/PressableAccessibility.h"

FocusablePressButton::FocusablePressButton(const juce::String& accessibilityTitle)
{
    setWantsKeyboardFocus(true);
    setTitle(accessibilityTitle);
    startTimer(33);
}

FocusablePressButton::~FocusablePressButton()
{
    stopTimer();
}

void FocusablePressButton::mouseDown(const juce::MouseEvent&)
{
    focusFromMouse = true;
}

void FocusablePressButton::focusGained(FocusChangeType cause)
{
    KeyboardNavigation::focusGained(cause);
    if (cause == focusChangedByTabKey)
        focusFromMouse = false;
}

bool FocusablePressButton::keyPressed(const juce::KeyPress& key)
{
    if (!isEnabled() || !ButtonFace::isPressKey(key))
        return false;
    // The mark is set even when the press changes no focus, so clicking a button that already had
    // keyboard focus also stops it taking Space and Return until a Tab reaches it again.
    if (!KeyboardNavigation::takesKeys(*this) || (focusFromMouse && hasKeyboardFocus(false)))
        return false;
    press();
    return true;
}

void FocusablePressButton::enablementChanged()
{
    invalidateAccessibilityHandler(); // a disabled button offers no press action
}

std::unique_ptr<juce::AccessibilityHandler> FocusablePressButton::createAccessibilityHandler()
{
    // Rebuilt on each enablement change, so the press action comes and goes with enablement.
    if (!isEnabled())
        return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::button);
    return std::make_unique<KestranoGUI::PressableAccessibility>(*this, [this] { press(); });
}

void FocusablePressButton::timerCallback()
{
    ButtonFace::followFocus(*this, showFocusRing, focusFromMouse);
    tick();
    repaint();
}

void FocusablePressButton::paintFocusRingIfShown(juce::Graphics& g, juce::Rectangle<float> bounds) const
{
    if (showFocusRing)
        ButtonFace::paintFocusRing(g, bounds);
}
