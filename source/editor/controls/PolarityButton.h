#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SorvantaAudioProcessor;

// Switches the "polarity" parameter: a click released inside, Space or Return, or an assistive press;
// each toggle is one host change gesture. Message thread only; polls the parameter's raw value every
// 33 ms so host automation shows within one tick.
class PolarityButton : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    static inline const juce::String invertedDescription{
        "Polarity. Inverted. Press to restore normal polarity."};
    static inline const juce::String normalDescription{"Polarity. Normal. Press to invert."};

    explicit PolarityButton(SorvantaAudioProcessor& processorToControl);
    ~PolarityButton() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void timerCallback() override;

    bool isShowingFocusRing() const noexcept { return showFocusRing; }

private:
    bool isInverted() const noexcept;
    void toggle();
    void describe(bool inverted);

    SorvantaAudioProcessor& processor;
    std::atomic<float>* polarityValue = nullptr;
    juce::RangedAudioParameter* polarityParameter = nullptr;
    bool showFocusRing = false;
    bool focusFromMouse = false;
    bool describedInverted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PolarityButton)
};
