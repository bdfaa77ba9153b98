#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A floating read-out of the value being adjusted, shown above (or below) the control and
// hidden half a second after the last adjustment. Clicks pass through it.
class ValueMagnifier : public juce::Component, public juce::Timer
{
public:
    static constexpr int boxHeight = 46;
    static constexpr int hideDelayMs = 500;

    ValueMagnifier();
    ~ValueMagnifier() override;

    void showFor(juce::Component* targetComponent, juce::Rectangle<int> anchorInTarget,
                 const juce::String& newText);
    void scheduleHide();
    void layout();

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    juce::Component* getTarget() const noexcept { return target.getComponent(); }
    const juce::String& getText() const noexcept { return text; }

    // The box goes below its anchor rather than above it when it would start higher than this.
    int minTop = 0;

private:
    juce::Component::SafePointer<juce::Component> target;
    juce::Rectangle<int> anchorArea;
    juce::String text;
};
