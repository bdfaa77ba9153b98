#pragma once

#include <juce_dsp/juce_dsp.h>

namespace SorvantaDSP
{
// FIR kernels and convolvers of the "Natural" and "Linear" phase modes.
class PhaseEngine
{
public:
    void prepare(double sampleRate, int maxBlockSize);
    void reset();
};
} // namespace SorvantaDSP
