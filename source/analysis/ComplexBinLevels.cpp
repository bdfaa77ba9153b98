#include "analysis/ComplexBinLevels.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KESTRANO_SSE2_BIN_LEVELS 1
#else
#define KESTRANO_SSE2_BIN_LEVELS 0
#endif

namespace kestrano::dsp
{
namespace
{
float plainLevel(float re, float im, float referenceMagnitude, float floorDb) noexcept
{
    // Squares of floats are exact in double precision, so this rounds like a careful hypot.
    const double r = re, i = im;
    const float magnitude = (float)std::sqrt(r * r + i * i) / referenceMagnitude;
    return magnitude <= 0.0f ? floorDb : std::max(20.0f * std::log10(magnitude), floorDb);
}

void plainLevels(const float* interleaved, float* decibels, int first, int end, float referenceMagnitude,
                 float floorDb) noexcept
{
    for (int bin = first; bin < end; ++bin)
        decibels[bin] =
            plainLevel(interleaved[2 * bin], interleaved[2 * bin + 1], referenceMagnitude, floorDb);
}

#if KESTRANO_SSE2_BIN_LEVELS
// Power ratios above this take the plain formula: the float logarithm below needs a finite, normal input.
constexpr double kLargestVectorPower = 1.0e36;

// 10 / ln(10): turns a natural logarithm of a power ratio into dB.
constexpr float kDecibelsPerNeper = 4.342944819032518f;

// Natural logarithm of four normal, positive floats: the argument is split into 2^e * m with m in
// [sqrt(0.5), sqrt(2)), and log(m) comes from a minimax polynomial in m - 1 (the classic single-precision
// Cephes form, accurate to about one rounding). ln 2 is applied in two parts so that e * ln 2 stays exact.
__m128 logarithm(__m128 x) noexcept
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i bits = _mm_castps_si128(x);
    const __m128i exponentBits = _mm_srli_epi32(bits, 23);
    __m128 exponent = _mm_cvtepi32_ps(_mm_sub_epi32(exponentBits, _mm_set1_epi32(126)));
    // Mantissa in [0.5, 1).
    const __m128 mantissa = _mm_castsi128_ps(
        _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f000000)));

    const __m128 belowRootHalf = _mm_cmplt_ps(mantissa, _mm_set1_ps(0.707106781186547524f));
    exponent = _mm_sub_ps(exponent, _mm_and_ps(one, belowRootHalf));
    const __m128 m = _mm_add_ps(_mm_sub_ps(mantissa, one), _mm_and_ps(mantissa, belowRootHalf));

    const __m128 m2 = _mm_mul_ps(m, m);
    __m128 y = _mm_set1_ps(7.0376836292e-2f);
    for (const float c : {-1.1514610310e-1f, 1.1676998740e-1f, -1.2420140846e-1f, 1.4249322787e-1f,
                          -1.6668057665e-1f, 2.0000714765e-1f, -2.4999993993e-1f, 3.3333331174e-1f})
        y = _mm_add_ps(_mm_mul_ps(y, m), _mm_set1_ps(c));
    y = _mm_mul_ps(_mm_mul_ps(y, m), m2);

    y = _mm_add_ps(y, _mm_mul_ps(exponent, _mm_set1_ps(-2.12194440e-4f)));
    y = _mm_sub_ps(y, _mm_mul_ps(m2, _mm_set1_ps(0.5f)));
    return _mm_add_ps(_mm_add_ps(m, y), _mm_mul_ps(exponent, _mm_set1_ps(0.693359375f)));
}

__m128d powerRatio(__m128 re, __m128 im, __m128d inverseReferencePower) noexcept
{
    const __m128d r = _mm_cvtps_pd(re), i = _mm_cvtps_pd(im);
    return _mm_mul_pd(_mm_add_pd(_mm_mul_pd(r, r), _mm_mul_pd(i, i)), inverseReferencePower);
}

// Levels of the first numBins - numBins % 4 bins. Returns false when a bin was too large (or not finite)
// for the vector logarithm; the caller then recomputes the frame plainly.
bool vectorLevels(const float* interleaved, float* decibels, int numBins, float referenceMagnitude,
                  float floorDb) noexcept
{
    const double reference = referenceMagnitude;
    const __m128d inverseReferencePower = _mm_set1_pd(1.0 / (reference * reference));
    const __m128d largest = _mm_set1_pd(kLargestVectorPower);
    // Ratios below the floor's own read the floor; the lower clamp keeps the logarithm's input normal.
    const float floorRatio = std::pow(10.0f, floorDb / 10.0f);
    const __m128 smallest = _mm_set1_ps(std::max(floorRatio, 1.0e-30f));
    const __m128 floor = _mm_set1_ps(floorDb);
    __m128d outOfRange = _mm_setzero_pd();

    for (int bin = 0; bin + 4 <= numBins; bin += 4)
    {
        const __m128 a = _mm_loadu_ps(interleaved + 2 * bin);
        const __m128 b = _mm_loadu_ps(interleaved + 2 * bin + 4);
        const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));

        const __m128d low = powerRatio(re, im, inverseReferencePower);
        const __m128d high = powerRatio(_mm_movehl_ps(re, re), _mm_movehl_ps(im, im), inverseReferencePower);
        // Not-less-or-equal is also true for NaN.
        outOfRange =
            _mm_or_pd(outOfRange, _mm_or_pd(_mm_cmpnle_pd(low, largest), _mm_cmpnle_pd(high, largest)));

        const __m128 ratio = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
        const __m128 belowFloor = _mm_cmplt_ps(ratio, smallest);
        const __m128 level = _mm_max_ps(
            _mm_mul_ps(logarithm(_mm_max_ps(ratio, smallest)), _mm_set1_ps(kDecibelsPerNeper)), floor);
        _mm_storeu_ps(decibels + bin,
                      _mm_or_ps(_mm_and_ps(belowFloor, floor), _mm_andnot_ps(belowFloor, level)));
    }
    return _mm_movemask_pd(outOfRange) == 0;
}
#endif
} // namespace

void complexBinsToDecibels(const float* interleaved, float* decibels, int numBins, float referenceMagnitude,
                           float floorDb) noexcept
{
    int first = 0;
#if KESTRANO_SSE2_BIN_LEVELS
    if (vectorLevels(interleaved, decibels, numBins, referenceMagnitude, floorDb))
        first = numBins - numBins % 4;
#endif
    plainLevels(interleaved, decibels, first, numBins, referenceMagnitude, floorDb);
}
} // namespace kestrano::dsp
