/*
 * Holds the factory presets as twenty rows of plain data: a key, a category, a description and a
 * settings string. Nothing here parses or applies them. A reader splits each settings string on ",
 * " into "id value" pairs and treats every ID left out as staying at its default. The first row,
 * "Init", has empty settings and so means all defaults. The other rows are grouped by category:
 * Master, then Drums, Bass, Guitar, Keys and Vocal.
 */
#pragma once

// The factory presets as a mix engineer would write them down: the parameters that differ from
// their defaults. Tests check the compiled-in preset texts and their recall against this table.
namespace factorytable
{
// All four fields point at string literals, so a row owns nothing and copies freely.
struct Row
{
    // The full preset name, unique across kRows. It is not built from the category: "Kick - Weight
    // and Punch" sits under "Drums", not "Kick".
    const char* key;
    // A group name shared by several rows. Six rows use "Master", and four use "Drums".
    const char* category;
    // One sentence of prose that names no parameter values.
    const char* description;
    // Within a pair, the ID and the value are split by one space. Values are plain units, not
    // normalised: "band6Freq 12000" could not be a 0-1 fraction. Choice values are indices, as in
    // "band1Type 0" or "band1Mode 2". An ID that is left out keeps its default. For example, "Keys
    // - Presence and Air" sets band6Type and band6Gain but not band6Freq, so that band keeps its
    // default frequency.
    const char* settings; // "id value, id value, ..."; choices as indices
};

// Declared inline, so every file that includes this header shares one definition. Only "Master -
// Mid-Side Clarity" sets any Mode parameter (band1, band2, band3 and band6), and at seventeen
// pairs it is the longest row.
inline const Row kRows[] = {
    {"Init", "Init", "Neutral starting state.", ""},
    {"Master - Gentle Foundation", "Master",
     "Subtle low-end support, restrained low-mid cleanup, and a small opening of the top.",
     "band1Type 1, band1Freq 80, band1Gain 0.5, band2Freq 300, band2Gain -0.35, band2Q 0.5, band6Type 1, "
     "band6Gain 0.4"},
    {"Master - Clean and Open", "Master",
     "Reduces low-mid congestion while adding restrained presence and air.",
     "band2Freq 250, band2Gain -0.6, band2Q 0.5, band3Freq 3000, band3Gain 0.35, band3Q 0.5, band6Type 1, "
     "band6Freq 12000, band6Gain 0.5"},
    {"Master - Warm and Smooth", "Master",
     "Adds gentle weight while relaxing upper-mid edge and top-end hardness.",
     "band1Type 1, band1Freq 90, band1Gain 0.6, band2Freq 3500, band2Gain -0.4, band2Q 0.5, band6Type 1, "
     "band6Freq 12000, band6Gain -0.3"},
    {"Master - Subtle Smile", "Master", "A restrained broad low-and-high lift for finished mixes.",
     "band1Type 1, band1Freq 100, band1Gain 0.5, band2Freq 600, band2Gain -0.35, band2Q 0.3, band6Type 1, "
     "band6Gain 0.5"},
    {"Master - Focus and Air", "Master", "Improves center-range definition while lightly opening the top.",
     "band2Freq 250, band2Gain -0.4, band2Q 0.5, band3Freq 1800, band3Gain 0.35, band3Q 0.5, band6Type 1, "
     "band6Freq 12000, band6Gain 0.4"},
    {"Master - Mid-Side Clarity", "Master",
     "Centers low-frequency energy, reduces Mid-channel congestion, and gently opens the upper Side image.",
     "band1Type 0, band1Mode 2, band1Freq 90, band1Slope 1, band2Mode 1, band2Freq 275, band2Gain -0.4, "
     "band2Q 0.5, band3Mode 1, band3Freq 1750, band3Gain 0.3, band3Q 0.5, band6Type 1, band6Mode 2, "
     "band6Freq 11000, band6Gain 0.5, band6Q 0.5"},
    {"Kick - Weight and Punch", "Drums",
     "Adds fundamental weight, reduces boxiness, and brings forward the attack.",
     "band1Type 0, band1Freq 25, band1Slope 1, band2Freq 60, band2Gain 2, band2Q 0.5, band3Freq 300, "
     "band3Gain -2, band3Q 0.7, band4Freq 3500, band4Gain 1.5, band4Q 1"},
    {"Kick - Tight and Defined", "Drums",
     "Controls excessive low-mid bloom while emphasizing focused low end and beater definition.",
     "band1Type 0, band1Freq 30, band1Slope 1, band2Freq 80, band2Gain 1, band2Q 0.6, band3Freq 215, "
     "band3Gain -2.5, band3Q 0.6, band4Freq 4000, band4Gain 2, band4Q 0.6"},
    {"Snare - Body and Crack", "Drums", "Adds body, controls ring, and improves attack definition.",
     "band1Type 0, band1Freq 70, band1Slope 1, band2Freq 200, band2Gain 1.5, band2Q 0.6, band3Freq 800, "
     "band3Gain -1.5, band3Q 0.6, band4Freq 4500, band4Gain 2, band4Q 0.6"},
    {"Overheads - Smooth and Open", "Drums",
     "Removes unnecessary low end, relaxes cymbal hardness, and adds controlled air.",
     "band1Type 0, band1Freq 120, band1Slope 1, band2Freq 4500, band2Gain -1.5, band2Q 0.7, band6Type 1, "
     "band6Freq 12000, band6Gain 1.5"},
    {"Bass - Deep and Clear", "Bass",
     "Supports the fundamental while clearing low-mid buildup and revealing articulation.",
     "band1Type 0, band1Freq 25, band1Slope 1, band2Freq 70, band2Gain 1.5, band2Q 0.5, band3Freq 250, "
     "band3Gain -2, band3Q 0.6, band4Freq 1000, band4Gain 1, band4Q 0.6"},
    {"Bass - Modern Definition", "Bass",
     "Tightens the sub region, clears mud, and emphasizes upper-mid definition.",
     "band1Type 0, band1Freq 30, band1Slope 1, band2Freq 45, band2Gain -1, band2Q 0.5, band3Freq 300, "
     "band3Gain -2, band3Q 0.6, band4Freq 1200, band4Gain 2, band4Q 0.6"},
    {"Guitar - Clear and Forward", "Guitar",
     "Removes unnecessary lows and low-mid cloud while adding controlled presence.",
     "band1Type 0, band1Freq 80, band1Slope 1, band2Freq 250, band2Gain -2, band2Q 0.6, band3Freq 2500, "
     "band3Gain 1.5, band3Q 0.6, band6Type 1, band6Freq 8000, band6Gain 0.5"},
    {"Guitar - Warm and Wide", "Guitar",
     "Retains body while softening upper-mid aggression and adding gentle openness.",
     "band1Type 0, band1Freq 70, band1Slope 1, band2Freq 180, band2Gain 1, band2Q 0.6, band3Freq 3200, "
     "band3Gain -1.5, band3Q 0.6, band6Type 1, band6Freq 9000, band6Gain 0.5"},
    {"Keys - Make Room", "Keys",
     "Reduces low and low-mid density so keyboards sit behind bass, guitars, and vocals.",
     "band1Type 0, band1Freq 90, band1Slope 1, band2Freq 180, band2Gain -1.5, band2Q 0.5, band3Freq 350, "
     "band3Gain -1.5, band3Q 0.6, band4Freq 2000, band4Gain -1, band4Q 0.5"},
    {"Keys - Presence and Air", "Keys",
     "Clears low-mid buildup while adding articulation and top-end openness.",
     "band1Type 0, band1Freq 70, band1Slope 1, band2Freq 300, band2Gain -1.5, band2Q 0.6, band3Freq 2800, "
     "band3Gain 1.5, band3Q 0.6, band6Type 1, band6Gain 1.5"},
    {"Vocal - Clear and Present", "Vocal",
     "Removes low-frequency buildup, clears mud, and adds broad vocal presence.",
     "band1Type 0, band1Freq 80, band1Slope 1, band2Freq 250, band2Gain -1.5, band2Q 0.6, band3Freq 3000, "
     "band3Gain 1.5, band3Q 0.6, band6Type 1, band6Freq 12000, band6Gain 1"},
    {"Vocal - Warm and Intimate", "Vocal",
     "Adds restrained body while softening edge and retaining a natural top.",
     "band1Type 0, band1Freq 70, band1Slope 1, band2Freq 180, band2Gain 1, band2Q 0.6, band3Freq 3500, "
     "band3Gain -1.5, band3Q 0.6, band6Type 1, band6Gain 0.5"},
    {"Vocal - Open Air", "Vocal", "Clears low-mid cloud and adds an open, polished upper range.",
     "band1Type 0, band1Freq 90, band1Slope 1, band2Freq 350, band2Gain -1, band2Q 0.6, band3Freq 4000, "
     "band3Gain 0.8, band3Q 0.6, band6Type 1, band6Freq 12000, band6Gain 2"},
};
} // namespace factorytable
