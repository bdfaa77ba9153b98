/*
 * Builds the plug-in's parameter layout: the six bands first, then the global parameters, each
 * pushed into one list in the order the host will see them. Every parameter carries version 0 in
 * its ParameterID. Only bands 1 and 6 have a type and a slope choice; bands 2 to 5 have mode,
 * frequency, gain, Q and audition alone.
 */
#include "processor/ParameterLayout.h"

#include "processor/ParameterIDs.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

const juce::StringArray band1TypeChoices{"HP", "Low Shelf", "Bell"};
const juce::StringArray band6TypeChoices{"LP", "High Shelf", "Bell"};

juce::String bandName(int band, const char* suffix)
{
    return "Band " + juce::String(band) + " " + suffix;
}

void addFloat(ParameterList& list, const juce::String& id, const juce::String& name, float start, float end,
              float skew, float defaultValue)
{
    // The range snaps to steps of 0.01, and a skew below 1 gives more of the control's travel to
    // the low end, as the frequencies' 0.3 does.
    list.push_back(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id, 0}, name, juce::NormalisableRange<float>(start, end, 0.01f, skew),
        defaultValue));
}

void addChoice(ParameterList& list, const juce::String& id, const juce::String& name,
               const juce::StringArray& choices, int defaultIndex)
{
    list.push_back(
        std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{id, 0}, name, choices, defaultIndex));
}

void addBool(ParameterList& list, const juce::String& id, const juce::String& name, bool defaultValue)
{
    list.push_back(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{id, 0}, name, defaultValue));
}

void addBand(ParameterList& list, int band)
{
    const bool hasTypeAndSlope = band == 1 || band == 6;
    if (hasTypeAndSlope)
    {
        const auto& types = band == 1 ? band1TypeChoices : band6TypeChoices;
        // The default is the last choice, so both edge bands start as "Bell".
        addChoice(list, SorvantaParams::bandType(band), bandName(band, "Type"), types, types.size() - 1);
    }
    addChoice(list, SorvantaParams::bandMode(band), bandName(band, "Mode"), SorvantaDSP::modeChoices(), 0);
    // The default table is indexed from 0, so band 1 starts at 60 Hz and band 6 at 10000 Hz.
    addFloat(list, SorvantaParams::bandFreq(band), bandName(band, "Freq"), 20.0f, 20000.0f, 0.3f,
             kDefaultBandFrequencies[(size_t)(band - 1)]);
    addFloat(list, SorvantaParams::bandGain(band), bandName(band, "Gain"), -18.0f, 18.0f, 1.0f,
             SorvantaDSP::kDefaultBandGainDb);
    addFloat(list, SorvantaParams::bandQ(band), bandName(band, "Q"), 0.1f, 10.0f, 0.4f,
             SorvantaDSP::kDefaultBandQ);
    if (hasTypeAndSlope)
        addChoice(list, SorvantaParams::bandSlope(band), bandName(band, "Slope"), SorvantaDSP::slopeChoices(),
                  3);
    addBool(list, SorvantaParams::bandAudition(band), bandName(band, "Audition"), false);
}
} // namespace

namespace SorvantaParams
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    ParameterList list;
    // Bands 1 and 6 add seven parameters each and bands 2 to 5 five each: 34 band parameters
    // before the 14 globals, 48 in all.
    for (int band = 1; band <= kNumBands; ++band)
        addBand(list, band);

    addFloat(list, "tiltFreq", "Tilt Freq", 20.0f, 20000.0f, 0.3f, 1000.0f);
    addFloat(list, "tiltGain", "Tilt Gain", -6.0f, 6.0f, 1.0f, 0.0f);
    addBool(list, "tiltNodeVisible", "Tilt Node Visible", true);
    addChoice(list, "phaseMode", "Phase", {"Minimum", "Natural", "Linear"}, 0);
    addChoice(list, "quality", "Quality", {"Standard", "High", "Ultra"}, 0);
    addChoice(list, "contour", "Contour", {"Transparent", "Smooth"}, 0);
    addChoice(list, "analyzerMode", "Analyzer", {"Off", "Pre", "Post", "Pre+Post"}, 3);
    addFloat(list, "analyzerOpacity", "Analyzer Opacity", 0.0f, 1.0f, 1.0f, 0.15f);
    addChoice(list, "analyzerPeakHoldMode", "Analyzer Peak Hold", {"Off", "Pink", "Blue"}, 1);
    addFloat(list, "outputTrim", "Output Trim", -24.0f, 24.0f, 1.0f, 0.0f);
    addBool(list, "tooltipsEnabled", "Show Tooltips", true);
    addBool(list, "bypass", "Bypass", false);
    addBool(list, "polarity", "Polarity", false);
    addBool(list, "autoGain", "Auto Gain", false);

    // The move iterators hand each parameter's ownership from the list to the layout, as a
    // unique_ptr cannot be copied.
    return Layout(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
}
} // namespace SorvantaParams
