#pragma once

#include "dsp/PhaseMode.h"

#include <juce_core/juce_core.h>

#include <array>

// Builders for the per-band parameter IDs. Band IDs are never assembled any other way.
namespace SorvantaParams
{
inline constexpr int kNumBands = 6;

juce::String bandType(int band);
juce::String bandMode(int band);
juce::String bandFreq(int band);
juce::String bandGain(int band);
juce::String bandQ(int band);
juce::String bandSlope(int band);
juce::String bandAudition(int band);
} // namespace SorvantaParams

// Default band frequencies in Hz, index = band - 1.
inline constexpr std::array<float, 6> kDefaultBandFrequencies{60.0f,   150.0f,  500.0f,
                                                              1500.0f, 4000.0f, 10000.0f};

namespace SorvantaDSP
{
inline constexpr float kDefaultBandGainDb = 0.0f;
inline constexpr float kDefaultBandQ = 0.71f;
inline constexpr std::array<int, 7> kSlopeOrders{1, 2, 3, 4, 6, 8, 16};

// Choice labels shared by the parameter layout and the editor.
const juce::StringArray& modeChoices();
juce::StringArray slopeChoices();
} // namespace SorvantaDSP
