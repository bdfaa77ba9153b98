#include "analysis/ComplexBinLevels.h"

#include "dsp/CpuFeatures.h"

#include <algorithm>
#include <cmath>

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

#if SORVANTA_SSE2 || SORVANTA_X86_DISPATCH
// Power ratios above this take the plain formula: the float logarithm below needs a finite, normal input.
constexpr double kLargestVectorPower = 1.0e36;

// 10 / ln(10): turns a natural logarithm of a power ratio into dB.
constexpr float kDecibelsPerNeper = 4.342944819032518f;

// The logarithm's polynomial, highest order first, and ln 2 in two parts (see logarithm()).
constexpr float kLogPolynomial[] = {7.0376836292e-2f,  -1.1514610310e-1f, 1.1676998740e-1f,
                                    -1.2420140846e-1f, 1.4249322787e-1f,  -1.6668057665e-1f,
                                    2.0000714765e-1f,  -2.4999993993e-1f, 3.3333331174e-1f};
constexpr float kLn2Low = -2.12194440e-4f;
constexpr float kLn2High = 0.693359375f;

// Ratios below the floor's own read the floor; the lower clamp keeps the logarithm's input normal.
float smallestRatio(float floorDb) noexcept
{
    return std::max(std::pow(10.0f, floorDb / 10.0f), 1.0e-30f);
}
#endif

#if SORVANTA_SSE2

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
    __m128 y = _mm_set1_ps(kLogPolynomial[0]);
    for (int i = 1; i < 9; ++i)
        y = _mm_add_ps(_mm_mul_ps(y, m), _mm_set1_ps(kLogPolynomial[i]));
    y = _mm_mul_ps(_mm_mul_ps(y, m), m2);

    y = _mm_add_ps(y, _mm_mul_ps(exponent, _mm_set1_ps(kLn2Low)));
    y = _mm_sub_ps(y, _mm_mul_ps(m2, _mm_set1_ps(0.5f)));
    return _mm_add_ps(_mm_add_ps(m, y), _mm_mul_ps(exponent, _mm_set1_ps(kLn2High)));
}

__m128d powerRatio(__m128 re, __m128 im, __m128d inverseReferencePower) noexcept
{
    const __m128d r = _mm_cvtps_pd(re), i = _mm_cvtps_pd(im);
    return _mm_mul_pd(_mm_add_pd(_mm_mul_pd(r, r), _mm_mul_pd(i, i)), inverseReferencePower);
}

// Levels of the first numBins - numBins % 4 bins, the power ratio taken in double precision. Returns false
// when a bin was too large (or not finite) for the vector logarithm; the caller then recomputes the frame
// plainly.
bool sse2Levels(const float* interleaved, float* decibels, int numBins, float referenceMagnitude,
                float floorDb) noexcept
{
    const double reference = referenceMagnitude;
    const __m128d inverseReferencePower = _mm_set1_pd(1.0 / (reference * reference));
    const __m128d largest = _mm_set1_pd(kLargestVectorPower);
    const __m128 smallest = _mm_set1_ps(smallestRatio(floorDb));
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

#if SORVANTA_X86_DISPATCH
// The same logarithm eight floats at a time (fused multiply-adds make the polynomial a little more exact).
__attribute__((target("avx2,fma"))) __m256 logarithm8(__m256 x) noexcept
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i bits = _mm256_castps_si256(x);
    __m256 exponent =
        _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(126)));
    const __m256 mantissa = _mm256_castsi256_ps(_mm256_or_si256(
        _mm256_and_si256(bits, _mm256_set1_epi32(0x007fffff)), _mm256_set1_epi32(0x3f000000)));

    const __m256 belowRootHalf = _mm256_cmp_ps(mantissa, _mm256_set1_ps(0.707106781186547524f), _CMP_LT_OQ);
    exponent = _mm256_sub_ps(exponent, _mm256_and_ps(one, belowRootHalf));
    const __m256 m = _mm256_add_ps(_mm256_sub_ps(mantissa, one), _mm256_and_ps(mantissa, belowRootHalf));

    const __m256 m2 = _mm256_mul_ps(m, m);
    __m256 y = _mm256_set1_ps(kLogPolynomial[0]);
    for (int i = 1; i < 9; ++i)
        y = _mm256_fmadd_ps(y, m, _mm256_set1_ps(kLogPolynomial[i]));
    y = _mm256_mul_ps(_mm256_mul_ps(y, m), m2);

    y = _mm256_fmadd_ps(exponent, _mm256_set1_ps(kLn2Low), y);
    y = _mm256_fnmadd_ps(m2, _mm256_set1_ps(0.5f), y);
    return _mm256_fmadd_ps(exponent, _mm256_set1_ps(kLn2High), _mm256_add_ps(m, y));
}

// Levels of the first numBins - numBins % 8 bins, the power ratio taken in single precision (its
// overflow, for bins beyond any real signal, is caught like every other out-of-range ratio).
__attribute__((target("avx2,fma"))) bool avx2Levels(const float* interleaved, float* decibels, int numBins,
                                                    float referenceMagnitude, float floorDb) noexcept
{
    const __m256 inverseReferencePower = _mm256_set1_ps(1.0f / (referenceMagnitude * referenceMagnitude));
    const __m256 largest = _mm256_set1_ps((float)kLargestVectorPower);
    const __m256 smallest = _mm256_set1_ps(smallestRatio(floorDb));
    const __m256 floor = _mm256_set1_ps(floorDb);
    __m256 outOfRange = _mm256_setzero_ps();

    for (int bin = 0; bin + 8 <= numBins; bin += 8)
    {
        const __m256 a = _mm256_loadu_ps(interleaved + 2 * bin);
        const __m256 b = _mm256_loadu_ps(interleaved + 2 * bin + 8);
        // Within each 128-bit half: bins 0, 1, 4, 5 | 2, 3, 6, 7; put in order after the logarithm.
        const __m256 re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 ratio =
            _mm256_mul_ps(_mm256_fmadd_ps(re, re, _mm256_mul_ps(im, im)), inverseReferencePower);
        // Not-less-or-equal, unordered: also true for infinity and NaN.
        outOfRange = _mm256_or_ps(outOfRange, _mm256_cmp_ps(ratio, largest, _CMP_NLE_UQ));

        const __m256 belowFloor = _mm256_cmp_ps(ratio, smallest, _CMP_LT_OQ);
        const __m256 level = _mm256_max_ps(
            _mm256_mul_ps(logarithm8(_mm256_max_ps(ratio, smallest)), _mm256_set1_ps(kDecibelsPerNeper)),
            floor);
        const __m256 ordered = _mm256_castpd_ps(_mm256_permute4x64_pd(
            _mm256_castps_pd(_mm256_blendv_ps(level, floor, belowFloor)), _MM_SHUFFLE(3, 1, 2, 0)));
        _mm256_storeu_ps(decibels + bin, ordered);
    }
    return _mm256_movemask_ps(outOfRange) == 0;
}
#endif
} // namespace

namespace binLevels
{
bool isAvailable(Method method) noexcept
{
    switch (method)
    {
    case Method::plain:
        return true;
    case Method::sse2:
        return SORVANTA_SSE2 != 0;
    case Method::avx2:
#if SORVANTA_X86_DISPATCH
        return SorvantaDSP::CpuFeatures::hasAvx2AndFma();
#else
        return false;
#endif
    }
    return false;
}

void complexBinsToDecibels(const float* interleaved, float* decibels, int numBins, float referenceMagnitude,
                           float floorDb, Method method) noexcept
{
    int first = 0;
#if SORVANTA_X86_DISPATCH
    if (method == Method::avx2 && avx2Levels(interleaved, decibels, numBins, referenceMagnitude, floorDb))
        first = numBins - numBins % 8;
#endif
#if SORVANTA_SSE2
    if (method == Method::sse2 && sse2Levels(interleaved, decibels, numBins, referenceMagnitude, floorDb))
        first = numBins - numBins % 4;
#endif
    plainLevels(interleaved, decibels, first, numBins, referenceMagnitude, floorDb);
}
} // namespace binLevels

namespace
{
binLevels::Method fastestMethod() noexcept
{
    for (const auto method : {binLevels::Method::avx2, binLevels::Method::sse2})
        if (binLevels::isAvailable(method))
            return method;
    return binLevels::Method::plain;
}

// Chosen once: the processor does not change while the plug-in runs.
const binLevels::Method chosenMethod = fastestMethod();
} // namespace

void complexBinsToDecibels(const float* interleaved, float* decibels, int numBins, float referenceMagnitude,
                           float floorDb) noexcept
{
    binLevels::complexBinsToDecibels(interleaved, decibels, numBins, referenceMagnitude, floorDb,
                                     chosenMethod);
}
} // namespace kestrano::dsp
