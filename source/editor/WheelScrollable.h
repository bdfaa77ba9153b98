#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A control that takes wheel input. The controls never handle wheel events the ordinary way;
// the editor's WheelRedirector hands each wheel event to the one under the pointer instead.
class WheelScrollable
{
public:
    virtual ~WheelScrollable() = default;

    // `position` is the pointer in the implementing component's own coordinates.
    virtual void handleWheelScroll(juce::Point<float> position, const juce::MouseWheelDetails& wheel) = 0;
};
