#pragma once

#include "editor/controls/ButtonFace.h"
#include "editor/controls/KeyboardNavigation.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A framework button (text or toggle) on the editor's keyboard rule: Space and Return click it, but only
// while the keyboard brought the focus to it (KeyboardNavigation); a focus a click left on it passes the
// keys on to the host. Its focus changes count for KeyboardNavigation like every control's. The click a
// key makes is the framework's own, delivered from the message loop. Message thread only.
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

    void focusGained(juce::Component::FocusChangeType cause) override
    {
        KeyboardNavigation::focusGained(cause);
        ButtonType::focusGained(cause);
    }
};
