#pragma once

#include <juce_dsp/juce_dsp.h>

namespace SorvantaDSP
{
// One equalizer band of the minimum-phase path.
class FilterBand
{
public:
    void prepare(const juce::dsp::ProcessSpec& spec);
    void reset();

    juce::LinearSmoothedValue<float> frequency, gainDb, q;
};
} // namespace SorvantaDSP
