#include "dsp/FilterBand.h"

namespace SorvantaDSP
{
void FilterBand::prepare(const juce::dsp::ProcessSpec&) {}
void FilterBand::reset() {}
} // namespace SorvantaDSP
