/*
 * Declares the bypass switch: a ParameterSwitchButton bound to the "bypass" parameter, its on and
 * off descriptions held as static strings so the constructor can pass them to the base.
 */
#pragma once

#include "editor/controls/ParameterSwitchButton.h"

// Switches the "bypass" parameter (see ParameterSwitchButton). Message thread only.
class BypassButton : public ParameterSwitchButton
{
public:
    static inline const juce::String onDescription{
        "Bypass. On -- audio passes through unmodified. Press to turn off."};
    static inline const juce::String offDescription{"Bypass. Off. Press to turn on."};

    explicit BypassButton(SorvantaAudioProcessor& processorToControl);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BypassButton)
};
