#pragma once

namespace kestrano::dsp
{
// Level in dB of each complex bin of a transform, relative to `referenceMagnitude`:
// max(20 log10(|bin| / referenceMagnitude), floorDb), and exactly floorDb for an empty bin.
//
// `interleaved` holds numBins re, im pairs and must not overlap `decibels`. The floor must lie between
// -300 and 0 dB. On x86 the levels come from a vectorised logarithm whose error stays within a few float
// roundings of the plain formula; bins too large for it (far beyond any real signal) take the plain
// formula.
void complexBinsToDecibels(const float* interleaved, float* decibels, int numBins, float referenceMagnitude,
                           float floorDb) noexcept;
} // namespace kestrano::dsp
