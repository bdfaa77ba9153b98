#include "editor/controls/ValueText.h"

namespace ValueText
{
juce::String frequency(float hz)
{
    if (hz >= 1000.0f)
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
