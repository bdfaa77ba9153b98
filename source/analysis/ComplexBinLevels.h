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

namespace binLevels
{
// The ways the levels can be computed: the plain formula (every platform) and the vector paths of x86
// processors. complexBinsToDecibels takes the fastest one the processor has; tests hold each against the
// exact level on any machine.
enum class Method
{
    plain,
    sse2,
    avx2
};

bool isAvailable(Method method) noexcept;
void complexBinsToDecibels(const float* interleaved, float* decibels, int numBins, float referenceMagnitude,
                           float floorDb, Method method) noexcept;
} // namespace binLevels
} // namespace kestrano::dsp
