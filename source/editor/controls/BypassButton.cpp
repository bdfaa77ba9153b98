/*
 * Builds the bypass switch by handing ParameterSwitchButton the "bypass" ID, its name, tooltip, on
 * and off descriptions, and the caption "BYPASS" with 9.0f.
 */
#include "editor/controls/BypassButton.h"

BypassButton::BypassButton(SorvantaAudioProcessor& processorToControl)
    : ParameterSwitchButton(
          processorToControl,
          {"bypass", "Bypass",
           "Bypass -- passes audio through unmodified (bands, Tilt, Phase engine, and Output "
           "Trim are all skipped). Click to toggle.",
           onDescription, offDescription, "BYPASS", 9.0f})
{
}
