/*
 * Cleans one or two channels of a chunk in a single pass. With SSE2 the samples are handled four
 * at a time, and a scalar loop takes the remaining 0 to 3, or all of them without SSE2. Both loops
 * fold into the same running peak. Non-finite values are zeroed before they are measured or mixed,
 * so no NaN reaches a peak or the mix.
 */
#include "analysis/ChunkSanitiser.h"

#include "dsp/FloatLanes.h"

#include <algorithm>
#include <cmath>

namespace kestrano::dsp
{
namespace
{
float finiteOrZero(float x) noexcept
{
    return std::isfinite(x) ? x : 0.0f;
}

#if SORVANTA_SSE2
// Keeps the finite lanes and turns the others into +0.
__m128 finiteOrZero(__m128 x) noexcept
{
    return _mm_and_ps(x, SorvantaDSP::finiteLanes(x));
}

float largestLane(__m128 x) noexcept
{
    // Folds lanes 2 and 3 onto 0 and 1, then lane 1 onto 0. For {1, 5, 2, 3}: {2, 5, 2, 3}, then
    // lane 0 becomes 5.
    x = _mm_max_ps(x, _mm_movehl_ps(x, x));
    x = _mm_max_ps(x, _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvtss_f32(x);
}
#endif
} // namespace

float ChunkSanitiser::sanitise(const float* source, float* destination, int numSamples, float peak) noexcept
{
    int i = 0;
#if SORVANTA_SSE2
    // Every lane starts from the incoming peak, so it survives the reduction. With fewer than 4
    // samples the loop is skipped and the peak comes back unchanged.
    __m128 peaks = _mm_set1_ps(peak);
    for (; i + 4 <= numSamples; i += 4)
    {
        const __m128 x = finiteOrZero(_mm_loadu_ps(source + i));
        _mm_storeu_ps(destination + i, x);
        peaks = _mm_max_ps(peaks, SorvantaDSP::absoluteLanes(x));
    }
    peak = largestLane(peaks);
#endif
    for (; i < numSamples; ++i)
    {
        destination[i] = finiteOrZero(source[i]);
        // The zeroed copy is measured, not the source, so an infinity cannot become the peak.
        peak = std::max(peak, std::abs(destination[i]));
    }
    return peak;
}

void ChunkSanitiser::sanitiseStereo(const float* sourceLeft, const float* sourceRight, float* left,
                                    float* right, float* mix, int numSamples, float (&peaks)[2]) noexcept
{
    int i = 0;
#if SORVANTA_SSE2
    const __m128 half = _mm_set1_ps(0.5f);
    __m128 peakLeft = _mm_set1_ps(peaks[0]), peakRight = _mm_set1_ps(peaks[1]);
    for (; i + 4 <= numSamples; i += 4)
    {
        const __m128 l = finiteOrZero(_mm_loadu_ps(sourceLeft + i));
        const __m128 r = finiteOrZero(_mm_loadu_ps(sourceRight + i));
        _mm_storeu_ps(left + i, l);
        _mm_storeu_ps(right + i, r);
        // The mix uses the cleaned copies, so a NaN on one side yields half of the other side.
        _mm_storeu_ps(mix + i, _mm_mul_ps(_mm_add_ps(l, r), half));
        peakLeft = _mm_max_ps(peakLeft, SorvantaDSP::absoluteLanes(l));
        peakRight = _mm_max_ps(peakRight, SorvantaDSP::absoluteLanes(r));
    }
    peaks[0] = largestLane(peakLeft);
    peaks[1] = largestLane(peakRight);
#endif
    for (; i < numSamples; ++i)
    {
        left[i] = finiteOrZero(sourceLeft[i]);
        right[i] = finiteOrZero(sourceRight[i]);
        // Sum first, then halve: this matches the vector loop's order, so both paths round alike.
        mix[i] = (left[i] + right[i]) * 0.5f;
        peaks[0] = std::max(peaks[0], std::abs(left[i]));
        peaks[1] = std::max(peaks[1], std::abs(right[i]));
    }
}
} // namespace kestrano::dsp
