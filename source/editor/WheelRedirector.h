#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Listens to every wheel event of the process and passes those over the editor to the
// wheel-scrollable control directly under the pointer.
class WheelRedirector : public juce::MouseListener
{
public:
    explicit WheelRedirector(juce::Component& editorToServe);
    ~WheelRedirector() override;

    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    // The routing itself, for an editor that is on screen. Returns true when a control took the event.
    bool route(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);

private:
    bool happenedInsideEditor(const juce::Component* eventComponent) const;

    juce::Component& editor;
};
