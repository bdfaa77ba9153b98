#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SorvantaAudioProcessor;

// Resets the tone-shaping parameters (band frequency, gain and Q, tilt, phase mode, quality, contour
// and output trim) on a double-click, Space or Return, or an assistive press, as one ducked
// whole-state change and one undo step; a single click does nothing, so a stray click cannot wipe a
// setting. Band types, routings, slopes, auditions, the analyzer, bypass, polarity and auto gain are
// left alone. Message thread only; the reset itself runs later from the processor's ducked-change timer.
class ResetButton : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    explicit ResetButton(SorvantaAudioProcessor& processorToControl);
    ~ResetButton() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void timerCallback() override;

    // Hands the reset to the processor's ducked state change; refused quietly while another is pending.
    void resetAll();

    bool isFlashing() const noexcept;
    bool isShowingFocusRing() const noexcept { return showFocusRing; }

private:
    // Flashes and resets: what a double-click, a key and an assistive press all do.
    void press();

    SorvantaAudioProcessor& processor;
    double flashUntilMs = 0.0;
    bool showFocusRing = false;
    bool focusFromMouse = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ResetButton)
};
