#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace testhelpers
{
// Drives a component with mouse events as the framework delivers them: press, drags and release of one
// button, double-clicks, and the desktop's global listeners told about each press after the component.
// Components need no window: the handlers are called directly.
class SyntheticMouse
{
public:
    static inline const juce::ModifierKeys left{juce::ModifierKeys::leftButtonModifier};
    static inline const juce::ModifierKeys right{juce::ModifierKeys::rightButtonModifier};
    static inline const juce::ModifierKeys leftWithAlt{juce::ModifierKeys::leftButtonModifier |
                                                       juce::ModifierKeys::altModifier};

    // Listeners that hear every press, as the desktop's global mouse listeners do.
    std::vector<juce::MouseListener*> globalListeners;

    void press(juce::Component& component, juce::Point<float> position, juce::ModifierKeys buttons = left)
    {
        target = &component;
        downPosition = position;
        held = buttons;
        dragged = false;
        const auto e = makeEvent(position, buttons, 1);
        component.mouseDown(e);
        for (auto* listener : globalListeners)
            listener->mouseDown(e);
    }

    void drag(juce::Point<float> position) { drag(position, held); }

    // A drag with other modifier keys down (the held button stays).
    void drag(juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        dragged = true;
        if (target != nullptr)
            target->mouseDrag(makeEvent(position, modifiers, 1));
    }

    void release(juce::Point<float> position)
    {
        if (target != nullptr)
            target->mouseUp(makeEvent(position, held.withoutMouseButtons(), 1));
        target = nullptr;
    }

    void release() { release(downPosition); }

    void click(juce::Component& component, juce::Point<float> position, juce::ModifierKeys buttons = left)
    {
        press(component, position, buttons);
        release(position);
    }

    // The second press of a double-click, its release and the double-click itself.
    void doubleClick(juce::Component& component, juce::Point<float> position)
    {
        click(component, position);
        press(component, position);
        release(position);
        component.mouseDoubleClick(makeEvent(position, left, 2));
    }

    static juce::MouseEvent eventAt(juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys buttons = left)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, buttons, 0.0f,
                                0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false);
    }

private:
    juce::MouseEvent makeEvent(juce::Point<float> position, juce::ModifierKeys modifiers, int clicks) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers, 0.0f,
                                0.0f, 0.0f, 0.0f, 0.0f, target, target, now, downPosition, now, clicks,
                                dragged);
    }

    juce::Component* target = nullptr;
    juce::Point<float> downPosition;
    juce::ModifierKeys held;
    bool dragged = false;
};
} // namespace testhelpers
