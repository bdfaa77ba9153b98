/*
 * Detects and zeroes NaN and infinite samples; replaceNonFinite writes only after
 * containsNonFinite finds one.
 */
#include "dsp/NonFiniteGuard.h"

#include "dsp/FloatLanes.h"

#include <cmath>

namespace SorvantaDSP
{
bool NonFiniteGuard::containsNonFinite(const float* samples, int numSamples) noexcept
{
    int i = 0;
#if SORVANTA_SSE2
    // The lanes' results are gathered once, after the loop.
    __m128 allFinite = _mm_castsi128_ps(_mm_set1_epi32(-1));
    // Lane masks are ANDed across the loop; movemask 0xf means every lane stayed finite, and
    // leftover samples fall to the scalar loop.
    for (; i + 4 <= numSamples; i += 4)
        allFinite = _mm_and_ps(allFinite, finiteLanes(_mm_loadu_ps(samples + i)));
    if (_mm_movemask_ps(allFinite) != 0xf)
        return true;
#endif
    for (; i < numSamples; ++i)
        if (!std::isfinite(samples[i]))
            return true;
    return false;
}

bool NonFiniteGuard::replaceNonFinite(float* samples, int numSamples) noexcept
{
    if (!containsNonFinite(samples, numSamples))
        return false;
    for (int i = 0; i < numSamples; ++i)
        if (!std::isfinite(samples[i]))
            samples[i] = 0.0f;
    return true;
}

bool NonFiniteGuard::replaceNonFinite(juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.hasBeenCleared())
        return false;
    bool replaced = false;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        replaced = replaceNonFinite(buffer.getWritePointer(channel), buffer.getNumSamples()) || replaced;
    return replaced;
}
} // namespace SorvantaDSP
