#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SorvantaAudioProcessor;

// Switches the "polarity" parameter with a click, one host change gesture per toggle. Message thread
// only; repaints every 33 ms so host automation shows within one tick.
class PolarityButton : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    explicit PolarityButton(SorvantaAudioProcessor& processorToControl);
    ~PolarityButton() override;

    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void timerCallback() override;

private:
    SorvantaAudioProcessor& processor;
    std::atomic<float>* polarityValue = nullptr;
    juce::RangedAudioParameter* polarityParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PolarityButton)
};
