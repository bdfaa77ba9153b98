#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SorvantaAudioProcessor;

// Resets the tone-shaping parameters (band frequency, gain and Q, tilt, phase mode, quality, contour
// and output trim) on a double-click, as one ducked whole-state change and one undo step. Band
// types, routings, slopes, auditions, the analyzer, bypass, polarity and auto gain are left alone.
// Message thread only; the reset itself runs later from the processor's ducked-change timer.
class ResetButton : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    explicit ResetButton(SorvantaAudioProcessor& processorToControl);
    ~ResetButton() override;

    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    // Hands the reset to the processor's ducked state change; refused quietly while another is pending.
    void resetAll();

    bool isFlashing() const noexcept;

private:
    SorvantaAudioProcessor& processor;
    double flashUntilMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ResetButton)
};
