/*
 * Maps frequencies and levels to plot positions and back: frequency along a log10 axis of three
 * decades from 20 Hz, gain linearly with +24 dB at the top, and analyzer level from 0 dB at the
 * top to -72 dB at the bottom.
 */
#include "editor/EQGraphPlot.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
constexpr float log10MinFrequency = 1.30103f;
constexpr float decades = 3.0f; // 20 Hz to 20 kHz
} // namespace

EQGraphPlot::EQGraphPlot(int componentWidth, int componentHeight) noexcept
    : width(juce::jmax(0.0f, (float)componentWidth - 2.0f * inset)),
      height(juce::jmax(0.0f, (float)componentHeight - 2.0f * inset)), right(inset + width),
      bottom(inset + height)
{
}

float EQGraphPlot::xForFrequency(float frequency) const noexcept
{
    const float clamped = juce::jlimit(minFrequency, maxFrequency, frequency);
    // For example, 632 Hz is about 1.5 decades above 20 Hz, so x is left plus half the width.
    return left + width * (std::log10(clamped) - log10MinFrequency) / decades;
}

float EQGraphPlot::yForGain(float gainDb) const noexcept
{
    // 0 dB lands at mid-height, +24 dB at the top, -24 dB at the bottom.
    return top + height * (gainRangeDb - gainDb) / (2.0f * gainRangeDb);
}

float EQGraphPlot::yForAnalyzerDb(float levelDb) const noexcept
{
    // Levels below -72 dB sit on the bottom edge and levels above 0 dB sit on the top edge.
    return bottom - height * juce::jlimit(0.0f, 1.0f, (levelDb + analyzerRangeDb) / analyzerRangeDb);
}

float EQGraphPlot::frequencyAtFraction(float t) noexcept
{
    return std::pow(10.0f, decades * t + log10MinFrequency);
}

float EQGraphPlot::frequencyAtX(float x) const noexcept
{
    // A plot with no width (the component no wider than both insets) yields 20 Hz instead of
    // dividing by zero.
    const float t = width > 0.0f ? juce::jlimit(0.0f, 1.0f, (x - left) / width) : 0.0f;
    return frequencyAtFraction(t);
}

float EQGraphPlot::gainAtY(float y) const noexcept
{
    const float u = height > 0.0f ? juce::jlimit(0.0f, 1.0f, (y - top) / height) : 0.0f;
    return gainRangeDb - 2.0f * gainRangeDb * u;
}
