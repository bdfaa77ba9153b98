#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testhelpers
{
// Whether an X display is there to put windows on (scripts/test.sh starts Xvfb when none is set).
bool hasDisplay();

// Puts a component on the screen as a window of its own while this lives, for what only a showing
// component does: take keyboard focus, or hold a modal alert or call-out box attached to it.
class OnScreen
{
public:
    explicit OnScreen(juce::Component& component);
    // Takes the window down unless the component went first, as a host deletes an editor window and all.
    ~OnScreen();

    bool isShowing() const { return target != nullptr && target->isShowing(); }

private:
    juce::Component::SafePointer<juce::Component> target;
};

// Puts an editor on the screen as a window of its own, beside the area the host tests' screenshot grabs
// (which may be taken at the same time); true once it shows. The caller takes it down with
// removeFromDesktop before deleting it.
bool showEditorWindow(juce::Component& editor);

// A press and release at `p` of `component`, entering through the peer of the window it is on, as the
// windowing system delivers them: the pointer arrives, then the button goes down and up, with the
// modifier state the system keeps following it. The framework hands out the keyboard focus and tells
// the global mouse listeners as it does for a user. It first waits out the double-click time, so no
// two clicks merge.
void clickThroughWindow(juce::Component& component, juce::Point<int> p,
                        juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier);
// Two clicks at `p` within the double-click time.
void doubleClickThroughWindow(juce::Component& component, juce::Point<int> p);
// The pointer arriving at `p` of `component` with no button down, through the window it is on.
void moveThroughWindow(juce::Component& component, juce::Point<int> p);
// A key press entering through the peer of the window `component` is on, delivered to the focused
// component and, unused, to its parents.
void pressKeyThroughWindow(juce::Component& component, const juce::KeyPress& key);
// Each character of `text` as a key press through the window `component` is on.
void typeThroughWindow(juce::Component& component, const juce::String& text);

// Closes the pop-up menu that is open or about to open (a menu's window may take a moment to come up
// on a loaded machine); false when none came up.
bool dismissOpenMenu();
} // namespace testhelpers
