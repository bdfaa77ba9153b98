/*
 * Fills the base face in field order, so the inverted text becomes the on description and the
 * normal text the off one.
 */
#include "editor/controls/PolarityButton.h"

PolarityButton::PolarityButton(SorvantaAudioProcessor& processorToControl)
    : ParameterSwitchButton(processorToControl,
                            {"polarity", "Polarity",
                             "Polarity -- inverts the output signal. Click to toggle.", invertedDescription,
                             normalDescription, juce::String::charToString(0x00d8), 11.0f})
{
}
