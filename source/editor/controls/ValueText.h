#pragma once

#include <juce_graphics/juce_graphics.h>

// How the editor writes values out, shared by the graph's read-out and every value control.
namespace ValueText
{
// 1500 Hz reads "1.50 kHz", 249.6 Hz reads "250 Hz". The unit follows the value at the frequency
// parameters' 0.01 Hz step: 999.996 Hz is 1000.00 Hz and reads "1.00 kHz", 999.6 Hz reads "1000 Hz".
juce::String frequency(float hz);
// "+" for 0 dB and above, one decimal: "+0.0 dB", "-3.5 dB".
juce::String gain(float db);
// The framework's default monospaced typeface, used for numeric read-outs and typed-entry fields.
juce::Font valueFont(float height);
} // namespace ValueText
