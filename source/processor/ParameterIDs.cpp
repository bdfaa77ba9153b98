/*
 * Builds each per-band parameter ID from "band", the band number and a suffix (band 3's frequency
 * is "band3Freq"), and supplies the choice labels: the mode list is built once and returned by
 * reference, the slope list is rebuilt on every call.
 */
#include "processor/ParameterIDs.h"

namespace SorvantaParams
{
namespace
{
juce::String bandId(int band, const char* suffix)
{
    return "band" + juce::String(band) + suffix;
}
} // namespace

juce::String bandType(int band)
{
    return bandId(band, "Type");
}
juce::String bandMode(int band)
{
    return bandId(band, "Mode");
}
juce::String bandFreq(int band)
{
    return bandId(band, "Freq");
}
juce::String bandGain(int band)
{
    return bandId(band, "Gain");
}
juce::String bandQ(int band)
{
    return bandId(band, "Q");
}
juce::String bandSlope(int band)
{
    return bandId(band, "Slope");
}
juce::String bandAudition(int band)
{
    return bandId(band, "Audition");
}
} // namespace SorvantaParams

namespace SorvantaDSP
{
const juce::StringArray& modeChoices()
{
    static const juce::StringArray choices{"Stereo", "Mid", "Side", "Left", "Right"};
    return choices;
}

juce::StringArray slopeChoices()
{
    juce::StringArray choices;
    for (int order : kSlopeOrders)
        choices.add(juce::String(6 * order) + " dB/oct");
    return choices;
}
} // namespace SorvantaDSP
