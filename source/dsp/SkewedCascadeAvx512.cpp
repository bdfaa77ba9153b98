// The skewed cascade's kernel for processors with 512-bit instructions: a register carries four
// sections of both channels, and the 32 registers hold a group of up to 24 sections.
#include "dsp/CpuFeatures.h"
#include "dsp/SkewedStereoCascade.h"

#if SORVANTA_X86_DISPATCH
SORVANTA_TARGET_BEGIN("avx512f,avx2,fma")
#include "dsp/SkewedCascadePipeline.h"

namespace SorvantaDSP
{
namespace
{
struct Avx512Lanes
{
    using Vector = __m512d;
    using Mask = __mmask8;
    static constexpr int kSectionsPerRegister = SkewedStereoCascade::kSectionsPerRegisterAvx512;

    static Vector load(const double* p) noexcept { return _mm512_load_pd(p); }
    static void store(double* p, Vector v) noexcept { _mm512_store_pd(p, v); }
    static Mask loadMask(const double* bits) noexcept
    {
        const __m512i v = _mm512_load_si512(bits);
        return _mm512_test_epi64_mask(v, v);
    }
    static Vector zero() noexcept { return _mm512_setzero_pd(); }
    static Vector mul(Vector a, Vector b) noexcept { return _mm512_mul_pd(a, b); }
    static Vector fmadd(Vector a, Vector b, Vector c) noexcept { return _mm512_fmadd_pd(a, b, c); }
    static Vector fnmadd(Vector a, Vector b, Vector c) noexcept { return _mm512_fnmadd_pd(a, b, c); }

    // Lanes 0, 1 take `sample`, lanes 2 to 7 the three lower sections of `last`. (The masked forms with
    // every lane set are the plain instructions; the unmasked intrinsics trip the compiler's
    // uninitialised-value warning inside its own headers.)
    static Vector shiftIn(Vector last, __m128d sample) noexcept
    {
        const __m512 everywhere = _mm512_maskz_broadcast_f32x4(0xffff, _mm_castpd_ps(sample));
        return _mm512_castsi512_pd(
            _mm512_maskz_alignr_epi64(0xff, _mm512_castpd_si512(last), _mm512_castps_si512(everywhere), 6));
    }

    static __m128d lastPair(Vector v) noexcept
    {
        return _mm_castps_pd(_mm512_maskz_extractf32x4_ps(0xf, _mm512_castpd_ps(v), 3));
    }

    static Mask atOrBelow(Vector index, int t) noexcept
    {
        return _mm512_cmp_pd_mask(index, _mm512_set1_pd((double)t), _CMP_LE_OQ);
    }
    static Mask above(Vector index, int t) noexcept
    {
        return _mm512_cmp_pd_mask(index, _mm512_set1_pd((double)t), _CMP_GT_OQ);
    }
    static Mask both(Mask a, Mask b) noexcept { return (Mask)(a & b); }

    static Vector select(Mask mask, Vector yes, Vector no) noexcept
    {
        return _mm512_mask_blend_pd(mask, no, yes);
    }

    // As in the 256-bit kernel: float rounding in integer steps, off the conversions' latency.
    static Vector roundToFloatWhere(Mask mask, Vector v) noexcept
    {
        const __m512i rounded = _mm512_and_si512(
            _mm512_add_epi64(_mm512_castpd_si512(v), _mm512_set1_epi64(SkewedCascadePipeline::kHalfDropped)),
            _mm512_set1_epi64(SkewedCascadePipeline::kKeptMask));
        return _mm512_mask_blend_pd(mask, v, _mm512_castsi512_pd(rounded));
    }
};
} // namespace

void SkewedCascadeKernels::runAvx512(SkewedStereoCascade::Register* registers, int numRegisters,
                                     const SkewedStereoCascade::Stream& in,
                                     const SkewedStereoCascade::Stream& out, int numSamples) noexcept
{
    SkewedCascadePipeline::runGroupOf<Avx512Lanes, SkewedStereoCascade::kMaxGroupRegistersAvx512>(
        numRegisters, registers, in, out, numSamples);
}
} // namespace SorvantaDSP
SORVANTA_TARGET_END
#endif
