#include "editor/controls/ValueText.h"

#include <cmath>

namespace ValueText
{
juce::String frequency(float hz)
{
    // A frequency set to 1000 Hz can read back a hair under it (999.99994 after the trip through its
    // parameter's skewed normalised range), so the unit is chosen on the value at the frequency
    // parameters' 0.01 Hz step rather than on the raw float.
    if (std::round((double)hz * 100.0) >= 100000.0)
        return juce::String(hz / 1000.0f, 2) + " kHz";
    return juce::String(juce::roundToInt(hz)) + " Hz";
}

juce::String gain(float db)
{
    return (db >= 0.0f ? "+" : "") + juce::String(db, 1) + " dB";
}

juce::Font valueFont(float height)
{
    return juce::Font(
        juce::FontOptions(juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain));
}
} // namespace ValueText
