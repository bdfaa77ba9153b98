#include "editor/WheelRedirector.h"

#include "editor/WheelScrollable.h"

WheelRedirector::WheelRedirector(juce::Component& editorToServe) : editor(editorToServe)
{
    juce::Desktop::getInstance().addGlobalMouseListener(this);
}

WheelRedirector::~WheelRedirector()
{
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
}

void WheelRedirector::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (!editor.isShowing())
        return;

    route(e, wheel);
}

bool WheelRedirector::route(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Global listeners hear every window of the process, including another instance's editor
    // lying over this one on screen, so only events that happened in this editor count.
    if (!happenedInsideEditor(e.eventComponent))
        return false;

    // The framework still tells global listeners about wheel events that an open dialog or
    // menu blocked; acting on them would change a control hidden under that dialog.
    if (e.eventComponent->isCurrentlyBlockedByAnotherModalComponent())
        return false;

    const auto screenPoint = e.eventComponent->localPointToGlobal(e.getPosition());
    const auto p = editor.getLocalPoint(nullptr, screenPoint);
    if (p.x < 0 || p.y < 0 || p.x >= editor.getWidth() || p.y >= editor.getHeight())
        return false;

    auto* target = editor.getComponentAt(p);
    if (target == nullptr || target->isCurrentlyBlockedByAnotherModalComponent())
        return false;

    // Only the component right under the pointer is asked, never its parents: a wheel over an
    // open text field or a selector inside a control must not change the control.
    auto* scrollable = dynamic_cast<WheelScrollable*>(target);
    if (scrollable == nullptr)
        return false;

    scrollable->handleWheelScroll(target->getLocalPoint(&editor, p).toFloat(), wheel);
    return true;
}

bool WheelRedirector::happenedInsideEditor(const juce::Component* eventComponent) const
{
    return eventComponent != nullptr && (eventComponent == &editor || editor.isParentOf(eventComponent));
}
