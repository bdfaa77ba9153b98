#pragma once

#include "editor/controls/FocusablePressButton.h"

class SorvantaAudioProcessor;

// Resets the tone-shaping parameters (band frequency, gain and Q, tilt, phase mode, quality, contour
// and output trim) on a double-click, Space or Return, or an assistive press, as one ducked
// whole-state change and one undo step; a single click does nothing, so a stray click cannot wipe a
// setting. Band types, routings, slopes, auditions, the analyzer, bypass, polarity and auto gain are
// left alone. Message thread only; the reset itself runs later from the processor's ducked-change
// timer.
class ResetButton : public FocusablePressButton
{
public:
    explicit ResetButton(SorvantaAudioProcessor& processorToControl);

    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    // Hands the reset to the processor's ducked state change; refused quietly while another is pending.
    void resetAll();

    bool isFlashing() const noexcept;

private:
    // Flashes and resets: what a double-click, a key and an assistive press all do.
    void press() override;

    SorvantaAudioProcessor& processor;
    double flashUntilMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ResetButton)
};
