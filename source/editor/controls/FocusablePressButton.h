#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The keyboard and assistive side of the editor's small self-drawn buttons: the button takes keyboard
// focus, Space or Return and an assistive press call press(), and the focus ring shows only for focus
// the keyboard brought (KeyboardNavigation): a click gives the button the focus without a ring, and
// Space and Return then pass on to the host until the user reaches the button with the keyboard. A
// disabled button takes no key and offers no press. Every 33 ms it follows the focus, runs tick() and
// repaints, so changes made by the host show within one tick. Message thread only.
class FocusablePressButton : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    ~FocusablePressButton() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void focusGained(FocusChangeType cause) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void enablementChanged() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void timerCallback() override;

    bool isShowingFocusRing() const noexcept { return showFocusRing; }

protected:
    explicit FocusablePressButton(const juce::String& accessibilityTitle);

    // What a key, an assistive press and the button's own mouse gesture do.
    virtual void press() = 0;
    // Runs on every timer tick before the repaint.
    virtual void tick() {}

    void paintFocusRingIfShown(juce::Graphics& g, juce::Rectangle<float> bounds) const;

private:
    bool showFocusRing = false;
    bool focusFromMouse = false;

    JUCE_DECLARE_NON_COPYABLE(FocusablePressButton)
};
