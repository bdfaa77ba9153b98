#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SorvantaAudioProcessor;

// Switches the "bypass" parameter: mouse, Space or Return, or an assistive press; each toggle is
// one host change gesture. Message thread only; polls the parameter's raw value every 33 ms so host
// automation shows within one tick.
class BypassButton : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    static inline const juce::String onDescription{
        "Bypass. On -- audio passes through unmodified. Press to turn off."};
    static inline const juce::String offDescription{"Bypass. Off. Press to turn on."};

    explicit BypassButton(SorvantaAudioProcessor& processorToControl);
    ~BypassButton() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void timerCallback() override;

    bool isShowingFocusRing() const noexcept { return showFocusRing; }

private:
    bool isOn() const noexcept;
    void toggle();
    void describe(bool on);

    SorvantaAudioProcessor& processor;
    std::atomic<float>* bypassValue = nullptr;
    juce::RangedAudioParameter* bypassParameter = nullptr;
    bool showFocusRing = false;
    bool focusFromMouse = false;
    bool describedOn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BypassButton)
};
