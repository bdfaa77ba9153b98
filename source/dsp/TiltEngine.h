#pragma once

#include <juce_dsp/juce_dsp.h>

namespace SorvantaDSP
{
// The global tilt of the minimum-phase path.
class TiltEngine
{
public:
    void prepare();
    void reset();
};
} // namespace SorvantaDSP
