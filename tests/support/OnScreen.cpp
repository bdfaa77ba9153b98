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
void pressAndReleaseThroughWindow(juce::Component& component, juce::Point<int> p, juce::ModifierKeys button)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return;
    const auto at = peer->getComponent().getLocalPoint(&component, p).toFloat();
    const auto send = [&](juce::ModifierKeys mods)
    {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                               juce::MouseInputSource::defaultPressure, 0.0f,
                               juce::Time::currentTimeMillis());
    };
    send({});
    send(button);
    send({});
}
} // namespace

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
} // namespace testhelpers
