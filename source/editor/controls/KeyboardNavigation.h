#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Whether the control holding the keyboard focus was brought there by the keyboard.
//
// Controls take the keyboard focus from Tab and Shift-Tab and, as the framework hands it out, from a
// mouse press on them or on the panel around them. Focus left behind by a click must not act on a key
// the user meant for something else (a Space to start the host's transport must not reset the EQ), so
// from every mouse press until the next Tab the focused control shows no focus ring and passes its keys
// on, to the editor and the host. Focus moved by the program (the window coming back to the front, a
// typed entry handing the focus back) keeps whichever way the user was working.
//
// Message thread only. One state for the process, as there is one keyboard focus; a PressWatcher (the
// editor owns one) tells it about the mouse presses in every window.
class KeyboardNavigation
{
public:
    // No mouse press since the last Tab.
    static bool isActive() noexcept;
    // `component` holds the keyboard focus and the keyboard brought it there: it draws its focus ring.
    static bool showsFocusRing(const juce::Component& component);
    // Whether `component` may act on a key: not while it holds the focus that a click left it.
    static bool takesKeys(const juce::Component& component);

    // Called by the focusable controls from focusGained: a Tab starts keyboard navigation, a press ends it.
    static void focusGained(juce::Component::FocusChangeType cause) noexcept;
    static void tabPressed() noexcept;
    static void mousePressed() noexcept;

    // Tells the state about every mouse press in the process's windows while it lives.
    class PressWatcher : public juce::MouseListener
    {
    public:
        PressWatcher();
        ~PressWatcher() override;
        PressWatcher(const PressWatcher&) = delete;
        PressWatcher& operator=(const PressWatcher&) = delete;

        void mouseDown(const juce::MouseEvent& e) override;
    };
};
