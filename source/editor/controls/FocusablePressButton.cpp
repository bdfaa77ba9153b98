#include "editor/controls/FocusablePressButton.h"

#include "editor/controls/ButtonFace.h"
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

bool FocusablePressButton::keyPressed(const juce::KeyPress& key)
{
    if (!ButtonFace::isPressKey(key))
        return false;
    press();
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> FocusablePressButton::createAccessibilityHandler()
{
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
