// The skewed cascade's kernel for processors with AVX2 and FMA: a 256-bit register carries two sections
// of both channels.
#include "dsp/CpuFeatures.h"
#include "dsp/SkewedStereoCascade.h"

#if SORVANTA_X86_DISPATCH
SORVANTA_TARGET_BEGIN("avx2,fma")
#include "dsp/SkewedCascadePipeline.h"

namespace SorvantaDSP
{
namespace
{
struct Avx2Lanes
{
    using Vector = __m256d;
    using Mask = __m256d;
    static constexpr int kSectionsPerRegister = SkewedStereoCascade::kSectionsPerRegisterAvx2;

    static Vector load(const double* p) noexcept { return _mm256_load_pd(p); }
    static void store(double* p, Vector v) noexcept { _mm256_store_pd(p, v); }
    static Mask loadMask(const double* bits) noexcept { return _mm256_load_pd(bits); }
    static Vector zero() noexcept { return _mm256_setzero_pd(); }
    static Vector mul(Vector a, Vector b) noexcept { return _mm256_mul_pd(a, b); }
    static Vector fmadd(Vector a, Vector b, Vector c) noexcept { return _mm256_fmadd_pd(a, b, c); }
    static Vector fnmadd(Vector a, Vector b, Vector c) noexcept { return _mm256_fnmadd_pd(a, b, c); }

    // Lanes 0, 1 take `sample`, lanes 2, 3 the lower section of `last`.
    static Vector shiftIn(Vector last, __m128d sample) noexcept
    {
        return _mm256_permute2f128_pd(_mm256_castpd128_pd256(sample), last, 0x20);
    }

    static __m128d lastPair(Vector v) noexcept { return _mm256_extractf128_pd(v, 1); }

    static Mask atOrBelow(Vector index, int t) noexcept
    {
        return _mm256_cmp_pd(index, _mm256_set1_pd((double)t), _CMP_LE_OQ);
    }
    static Mask above(Vector index, int t) noexcept
    {
        return _mm256_cmp_pd(index, _mm256_set1_pd((double)t), _CMP_GT_OQ);
    }
    static Mask both(Mask a, Mask b) noexcept { return _mm256_and_pd(a, b); }

    static Vector select(Mask mask, Vector yes, Vector no) noexcept
    {
        return _mm256_blendv_pd(no, yes, mask);
    }

    // Rounds to float precision in integer steps (see SkewedCascadePipeline::kHalfDropped): two
    // single-cycle operations where a conversion to float and back would put two slow ones on the chain
    // from one section to the next.
    static Vector roundToFloatWhere(Mask mask, Vector v) noexcept
    {
        const __m256i rounded = _mm256_and_si256(
            _mm256_add_epi64(_mm256_castpd_si256(v), _mm256_set1_epi64x(SkewedCascadePipeline::kHalfDropped)),
            _mm256_set1_epi64x(SkewedCascadePipeline::kKeptMask));
        return _mm256_blendv_pd(v, _mm256_castsi256_pd(rounded), mask);
    }
};
} // namespace

void SkewedCascadeKernels::runAvx2Fma(SkewedStereoCascade::Register* registers, int numRegisters,
                                      const SkewedStereoCascade::Stream& in,
                                      const SkewedStereoCascade::Stream& out, int numSamples) noexcept
{
    SkewedCascadePipeline::runGroupOf<Avx2Lanes, SkewedStereoCascade::kMaxGroupRegistersAvx2>(
        numRegisters, registers, in, out, numSamples);
}
} // namespace SorvantaDSP
SORVANTA_TARGET_END
#endif
