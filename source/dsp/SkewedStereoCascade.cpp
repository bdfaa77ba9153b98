#include "dsp/SkewedStereoCascade.h"

#include "dsp/CpuFeatures.h"

#include <cstring>

namespace SorvantaDSP
{
namespace
{
constexpr int kSteps = 3; // pipeline steps per pass over the registers (measured best, against 2 and 4)

#if SORVANTA_X86_DISPATCH
// The build's baseline instruction set lacks these, so the choice is made once at start-up.
const bool cpuHasAvx2Fma = CpuFeatures::hasAvx2AndFma();
#endif
} // namespace

bool SkewedStereoCascade::isSupported() noexcept
{
#if SORVANTA_X86_DISPATCH
    return cpuHasAvx2Fma;
#else
    return false;
#endif
}

void SkewedStereoCascade::setSections(const BiquadSection* sections, const int* bandEnds,
                                      int numBands) noexcept
{
    numSections = numBands > 0 ? bandEnds[numBands - 1] : 0;
    numPairs = (numSections + 1) / 2;
    int band = 0;
    for (int j = 0; j < numPairs; ++j)
    {
        auto& pair = pairs[(size_t)j];
        pair.anyRounding = false;
        for (int half = 0; half < 2; ++half)
        {
            const int k = 2 * j + half;
            const BiquadSection section = k < numSections ? sections[k] : BiquadSection{};
            while (band < numBands && bandEnds[band] <= k)
                ++band;
            // The last band's output is stored as float anyway.
            const bool endsBand = k < numSections && band + 1 < numBands && bandEnds[band] == k + 1;
            const std::uint64_t roundBits = endsBand ? ~std::uint64_t{0} : 0;
            for (int lane = 2 * half; lane < 2 * half + 2; ++lane)
            {
                pair.b0[lane] = section.b0;
                pair.b1[lane] = section.b1;
                pair.b2[lane] = section.b2;
                pair.a1[lane] = section.a1;
                pair.a2[lane] = section.a2;
                pair.s1[lane] = pair.s2[lane] = 0.0;
                pair.sectionIndex[lane] = (double)k;
                std::memcpy(&pair.roundsOutput[lane], &roundBits, sizeof(roundBits));
            }
            pair.anyRounding = pair.anyRounding || endsBand;
        }
    }
}

#if SORVANTA_X86_DISPATCH
namespace
{
// Advances one register by kSteps pipeline steps. `feed` holds what the previous register gave out at
// the step before each of these steps and is replaced by this register's outputs in the same way.
template <bool Partly, typename Pair>
__attribute__((target("avx2,fma"))) inline void advancePair(Pair& p, int firstStep, int numSamples,
                                                            __m256d* feed) noexcept
{
    const __m256d b0 = _mm256_load_pd(p.b0), b1 = _mm256_load_pd(p.b1), b2 = _mm256_load_pd(p.b2),
                  a1 = _mm256_load_pd(p.a1), a2 = _mm256_load_pd(p.a2);
    __m256d s1 = _mm256_load_pd(p.s1), s2 = _mm256_load_pd(p.s2);
    __m256d self = _mm256_load_pd(p.carried);
    const bool rounds = p.anyRounding;
    const __m256d roundMask = _mm256_load_pd(p.roundsOutput);
#pragma GCC unroll 3
    for (int u = 0; u < kSteps; ++u)
    {
        // Lower section: the previous register's upper section's last output; upper section: this
        // register's lower section's last output.
        const __m256d x = _mm256_permute2f128_pd(feed[u], self, 0x21);
        const __m256d y = _mm256_fmadd_pd(b0, x, s1);
        const __m256d nextS1 = _mm256_fmadd_pd(b1, x, _mm256_fnmadd_pd(a1, y, s2));
        const __m256d nextS2 = _mm256_fnmadd_pd(a2, y, _mm256_mul_pd(b2, x));
        if constexpr (Partly)
        {
            // Section k has a sample of this block at steps k .. k + numSamples - 1; it keeps its
            // memory at the other steps.
            const __m256d index = _mm256_load_pd(p.sectionIndex);
            const int step = firstStep + u;
            const __m256d active =
                _mm256_and_pd(_mm256_cmp_pd(index, _mm256_set1_pd((double)step), _CMP_LE_OQ),
                              _mm256_cmp_pd(index, _mm256_set1_pd((double)(step - numSamples)), _CMP_GT_OQ));
            s1 = _mm256_blendv_pd(s1, nextS1, active);
            s2 = _mm256_blendv_pd(s2, nextS2, active);
        }
        else
        {
            s1 = nextS1;
            s2 = nextS2;
        }
        __m256d out = y;
        if (rounds)
            out = _mm256_blendv_pd(y, _mm256_cvtps_pd(_mm256_cvtpd_ps(y)), roundMask);
        feed[u] = self;
        self = out;
    }
    _mm256_store_pd(p.s1, s1);
    _mm256_store_pd(p.s2, s2);
    _mm256_store_pd(p.carried, self);
}
} // namespace

__attribute__((target("avx2,fma"))) void SkewedStereoCascade::runSteps(int firstStep, float* left,
                                                                       float* right, int numSamples) noexcept
{
    const int lastStep = firstStep + kSteps - 1;

    // The first register's lower section takes the new input sample from the upper half of its feed.
    __m256d feed[kSteps];
    for (int u = 0; u < kSteps; ++u)
    {
        const int n = firstStep + u;
        feed[u] =
            n < numSamples ? _mm256_set_pd((double)right[n], (double)left[n], 0.0, 0.0) : _mm256_setzero_pd();
    }

    for (int j = 0; j < numPairs; ++j)
    {
        auto& pair = pairs[(size_t)j];
        const int lower = 2 * j, upper = 2 * j + 1;
        if (lastStep < lower)
            break; // filling: neither this register nor any after it has a sample yet
        if (firstStep >= upper + numSamples)
        {
            // Drained: only its last output, taken by the next register at the first of these steps,
            // still matters.
            feed[0] = _mm256_load_pd(pair.carried);
            continue;
        }
        if (firstStep >= upper && lastStep < lower + numSamples)
            advancePair<false>(pair, firstStep, numSamples, feed);
        else
            advancePair<true>(pair, firstStep, numSamples, feed);
    }

    // feed[u] now holds the last register's outputs of step firstStep + u - 1; its upper section
    // finished sample step - (2 x pairs - 1) at step `step`.
    const int delay = 2 * numPairs - 1;
    for (int u = 0; u < kSteps; ++u)
    {
        const int n = firstStep + u - 1 - delay;
        if (n < 0 || n >= numSamples)
            continue;
        const __m128 out = _mm_cvtpd_ps(_mm256_extractf128_pd(feed[u], 1));
        _mm_store_ss(left + n, out);
        _mm_store_ss(right + n, _mm_movehdup_ps(out));
    }
}

void SkewedStereoCascade::process(float* left, float* right, int numSamples) noexcept
{
    if (numPairs == 0 || numSamples <= 0)
        return;
    // Outputs carried over from the previous block only ever reach sections that have no sample
    // at that step; clearing them keeps those lanes' throw-away arithmetic on plain numbers.
    for (int j = 0; j < numPairs; ++j)
        std::memset(pairs[(size_t)j].carried, 0, sizeof(pairs[(size_t)j].carried));
    // The outputs of a step are written out with the next pass, hence one step beyond the last.
    const int totalSteps = numSamples + 2 * numPairs;
    for (int step = 0; step < totalSteps; step += kSteps)
        runSteps(step, left, right, numSamples);
}
#else
void SkewedStereoCascade::runSteps(int, float*, float*, int) noexcept {}
void SkewedStereoCascade::process(float*, float*, int) noexcept {}
#endif
} // namespace SorvantaDSP
