/*
 * Declares the polarity switch. Its two spoken descriptions are public static strings, and the
 * constructor hands them to the base as the on and off descriptions.
 */
#pragma once

#include "editor/controls/ParameterSwitchButton.h"

// Switches the "polarity" parameter (see ParameterSwitchButton). Message thread only.
class PolarityButton : public ParameterSwitchButton
{
public:
    static inline const juce::String invertedDescription{
        "Polarity. Inverted. Press to restore normal polarity."};
    static inline const juce::String normalDescription{"Polarity. Normal. Press to invert."};

    explicit PolarityButton(SorvantaAudioProcessor& processorToControl);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PolarityButton)
};
