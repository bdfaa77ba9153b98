#pragma once

#include "editor/controls/ButtonFace.h"
#include "editor/controls/KeyboardNavigation.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A framework button (text or toggle) on the editor's keyboard rule: Space and Return click it, but only
// while the keyboard brought the focus to it (KeyboardNavigation); a focus a click left on it passes the
// keys on to the host. Its focus changes count for KeyboardNavigation like every control's. The click a
// key makes is the framework's own, delivered from the message loop.
//
// It draws its own focus ring when its owner follows the focus for it (followFocus() from the owner's
// timer), on the same rule as FocusablePressButton: a mouse press on the button hides the ring until a
// Tab brings the focus back. A button whose owner does not follow it never draws one (the editor rings
// its transparent click areas itself). Message thread only.
template <typename ButtonType> class KeyboardButton : public ButtonType
{
public:
    using ButtonType::ButtonType;

    bool keyPressed(const juce::KeyPress& key) override
    {
        if (!this->isEnabled() || !ButtonFace::isPressKey(key) || !KeyboardNavigation::takesKeys(*this))
            return false;
        this->triggerClick();
        return true;
    }

    void mouseDown(const juce::MouseEvent& event) override
    {
        focusFromMouse = true;
        ButtonType::mouseDown(event);
    }

    void focusGained(juce::Component::FocusChangeType cause) override
    {
        KeyboardNavigation::focusGained(cause);
        if (cause == juce::Component::focusChangedByTabKey)
            focusFromMouse = false;
        ButtonType::focusGained(cause);
    }

    void paint(juce::Graphics& g) override
    {
        ButtonType::paint(g);
        if (showFocusRing)
            ButtonFace::paintFocusRing(g, this->getLocalBounds().toFloat());
    }

    // Called by the owner's timer: shows or hides the ring as the focus moved, repainting on a change.
    void followFocus()
    {
        if (ButtonFace::followFocus(*this, showFocusRing, focusFromMouse))
            this->repaint();
    }

    bool showFocusRing = false;
    bool focusFromMouse = false;
};
