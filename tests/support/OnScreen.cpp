#include "support/OnScreen.h"

#include "support/AudioTestHelpers.h"
#include "support/XErrorHandling.h"

#include <cstdlib>

namespace testhelpers
{
bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0;
}

OnScreen::OnScreen(juce::Component& component) : target(&component)
{
    ignoreHarmlessXErrors();
    if (component.getWidth() == 0)
        component.setSize(200, 100);
    component.setTopLeftPosition(30, 30);
    component.addToDesktop(0);
    ignoreHarmlessXErrors();
    component.setVisible(true);
    pumpMessagesUntil([this] { return isShowing(); });
    pumpMessages(50);
}

OnScreen::~OnScreen()
{
    if (target == nullptr)
        return;
    target->removeFromDesktop();
    pumpMessages(20);
}

bool showEditorWindow(juce::Component& editor)
{
    ignoreHarmlessXErrors();
    editor.setTopLeftPosition(940, 40);
    editor.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    ignoreHarmlessXErrors();
    editor.setVisible(true);
    return pumpMessagesUntil([&editor] { return editor.isShowing(); });
}

namespace
{
// Mouse events at `p` of `component`, entering through the peer of the window it is on, with these
// buttons down in turn. The peer and the position are taken first: the last event may close the window
// (a menu's, on a pick).
void sendThroughWindow(juce::Component& component, juce::Point<int> p,
                       std::initializer_list<juce::ModifierKeys> buttonsInTurn)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return;
    const auto at = peer->getComponent().getLocalPoint(&component, p).toFloat();
    for (const auto buttons : buttonsInTurn)
    {
        // Code that asks for the buttons held (a menu does) reads the modifier state that the windowing
        // system keeps, and sets as each event comes in.
        juce::ModifierKeys::currentModifiers = buttons;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                               juce::MouseInputSource::defaultPressure, 0.0f,
                               juce::Time::currentTimeMillis());
    }
    juce::ModifierKeys::currentModifiers = {};
}

// The pointer arrives, then the button goes down and up.
void pressAndReleaseThroughWindow(juce::Component& component, juce::Point<int> p, juce::ModifierKeys button)
{
    sendThroughWindow(component, p, {juce::ModifierKeys(), button, juce::ModifierKeys()});
}
} // namespace

void moveThroughWindow(juce::Component& component, juce::Point<int> p)
{
    sendThroughWindow(component, p, {juce::ModifierKeys()});
}

void clickThroughWindow(juce::Component& component, juce::Point<int> p, juce::ModifierKeys button)
{
    pumpMessages(450);
    pressAndReleaseThroughWindow(component, p, button);
    pumpMessages(30);
}

void doubleClickThroughWindow(juce::Component& component, juce::Point<int> p)
{
    pumpMessages(450);
    pressAndReleaseThroughWindow(component, p, juce::ModifierKeys::leftButtonModifier);
    pressAndReleaseThroughWindow(component, p, juce::ModifierKeys::leftButtonModifier);
    pumpMessages(30);
}

void pressKeyThroughWindow(juce::Component& component, const juce::KeyPress& key)
{
    if (auto* peer = component.getPeer())
        peer->handleKeyPress(key);
}

void typeThroughWindow(juce::Component& component, const juce::String& text)
{
    for (const auto c : text)
        pressKeyThroughWindow(component, juce::KeyPress((int)c, {}, c));
}

bool dismissOpenMenu()
{
    return pumpMessagesUntil([] { return juce::PopupMenu::dismissAllActiveMenus(); });
}
} // namespace testhelpers
