#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Holds a panel's place in the layout until the panel itself exists: draws nothing and lets clicks
// through to the editor, so the window behaves as if the area were empty.
class PlaceholderPanel : public juce::Component
{
public:
    explicit PlaceholderPanel(const juce::String& componentId)
    {
        setComponentID(componentId);
        setInterceptsMouseClicks(false, false);
    }
};
