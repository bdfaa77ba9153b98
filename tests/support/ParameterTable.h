/*
 * An ordered table of parameter IDs and display names, which a test walks position by position
 * against what the processor reports. Bands 1 and 6 have seven entries each, with Type and Slope,
 * and bands 2 to 5 have five each. Fourteen global parameters follow: 7 + 4 × 5 + 7 + 14 = 48.
 */
#pragma once

#include <array>

// The 48 parameters in the order hosts see them, with their IDs and display names, written out
// independently of the layout code so tests catch a change to either.
namespace testhelpers
{
// One position of the table; both strings are literals, so the whole table can be constexpr.
struct ParameterEntry
{
    const char* id;
    // Not always the ID spelled out: phaseMode is "Phase", analyzerMode is "Analyzer" and
    // tooltipsEnabled is "Show Tooltips".
    const char* name;
};

// Brace-initialised in host order, so a test indexes it by the position the host uses.
inline constexpr std::array<ParameterEntry, 48> kParametersInHostOrder{{
    {"band1Type", "Band 1 Type"},
    {"band1Mode", "Band 1 Mode"},
    {"band1Freq", "Band 1 Freq"},
    {"band1Gain", "Band 1 Gain"},
    {"band1Q", "Band 1 Q"},
    {"band1Slope", "Band 1 Slope"},
    {"band1Audition", "Band 1 Audition"},
    {"band2Mode", "Band 2 Mode"},
    {"band2Freq", "Band 2 Freq"},
    {"band2Gain", "Band 2 Gain"},
    {"band2Q", "Band 2 Q"},
    {"band2Audition", "Band 2 Audition"},
    {"band3Mode", "Band 3 Mode"},
    {"band3Freq", "Band 3 Freq"},
    {"band3Gain", "Band 3 Gain"},
    {"band3Q", "Band 3 Q"},
    {"band3Audition", "Band 3 Audition"},
    {"band4Mode", "Band 4 Mode"},
    {"band4Freq", "Band 4 Freq"},
    {"band4Gain", "Band 4 Gain"},
    {"band4Q", "Band 4 Q"},
    {"band4Audition", "Band 4 Audition"},
    {"band5Mode", "Band 5 Mode"},
    {"band5Freq", "Band 5 Freq"},
    {"band5Gain", "Band 5 Gain"},
    {"band5Q", "Band 5 Q"},
    {"band5Audition", "Band 5 Audition"},
    {"band6Type", "Band 6 Type"},
    {"band6Mode", "Band 6 Mode"},
    {"band6Freq", "Band 6 Freq"},
    {"band6Gain", "Band 6 Gain"},
    {"band6Q", "Band 6 Q"},
    {"band6Slope", "Band 6 Slope"},
    {"band6Audition", "Band 6 Audition"},
    {"tiltFreq", "Tilt Freq"},
    {"tiltGain", "Tilt Gain"},
    {"tiltNodeVisible", "Tilt Node Visible"},
    {"phaseMode", "Phase"},
    {"quality", "Quality"},
    {"contour", "Contour"},
    {"analyzerMode", "Analyzer"},
    {"analyzerOpacity", "Analyzer Opacity"},
    {"analyzerPeakHoldMode", "Analyzer Peak Hold"},
    {"outputTrim", "Output Trim"},
    {"tooltipsEnabled", "Show Tooltips"},
    {"bypass", "Bypass"},
    {"polarity", "Polarity"},
    {"autoGain", "Auto Gain"},
}};
} // namespace testhelpers
