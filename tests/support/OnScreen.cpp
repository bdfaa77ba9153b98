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

bool OnScreen::focus(juce::Component& child)
{
    child.grabKeyboardFocus();
    return pumpMessagesUntil([&child] { return child.hasKeyboardFocus(false); });
}
} // namespace testhelpers
