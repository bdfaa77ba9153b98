/*
 * Computes dot products and bin-by-bin sums of complex spectrum products for the convolver. Each
 * public function reads the shared wideVectors switch on every call and forwards either to an
 * AVX2/FMA version or to a portable loop; useWideVectors sets that switch. The portable sums zero
 * their outputs and then add one whole term at a time. The wide sums keep a block of bins in
 * registers across all terms and store each result once. Within one path, a paired call gives each
 * set the same bits as a single call. The two paths can differ in the last bits, because only the
 * wide one fuses multiply and add and their summation orders differ.
 */
#include "dsp/ConvolverMath.h"

#include "dsp/CpuFeatures.h"
#include "dsp/WideVectorSwitch.h"

namespace SorvantaDSP::ConvolverMath
{
namespace
{
// Element i + k goes to sums[k], and leftover elements all go to sums[0]. For count = 6, indices
// 0..3 fill the four sums and indices 4 and 5 are added to sums[0]. A count of zero or less
// returns 0.
float dotProductPortable(const float* a, const float* b, int count) noexcept
{
    // Four partial sums let the compiler keep several vector lanes busy.
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int i = 0;
    // The test i + 4 <= count stops before a group that would read past the end.
    for (; i + 4 <= count; i += 4)
        for (int k = 0; k < 4; ++k)
            sums[k] += a[i + k] * b[i + k];
    for (; i < count; ++i)
        sums[0] += a[i] * b[i];
    // The four partial sums are always combined in this fixed pairwise order, so a given input
    // always gives the same bits.
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

// Adds the complex product (ar + i ai)(br + i bi) = (ar br - ai bi) + i (ar bi + ai br) into the
// accumulators bin by bin. It reads all four inputs of a bin before writing that bin.
void multiplyAccumulateComplexPortable(const float* aReal, const float* aImag, const float* bReal,
                                       const float* bImag, float* accReal, float* accImag, int count) noexcept
{
    for (int n = 0; n < count; ++n)
    {
        const float ar = aReal[n], ai = aImag[n], br = bReal[n], bi = bImag[n];
        accReal[n] += ar * br - ai * bi;
        accImag[n] += ar * bi + ai * br;
    }
}

// Outputs are zeroed first, so they are overwritten rather than added to, and numTerms = 0 yields
// zeros. Each term then makes one full pass over all count bins.
void sumComplexProductsPortable(const float* const* aReal, const float* const* aImag,
                                const float* const* bReal, const float* const* bImag, int numTerms,
                                float* outReal, float* outImag, int count) noexcept
{
    for (int n = 0; n < count; ++n)
        outReal[n] = outImag[n] = 0.0f;
    for (int t = 0; t < numTerms; ++t)
        multiplyAccumulateComplexPortable(aReal[t], aImag[t], bReal[t], bImag[t], outReal, outImag, count);
}

// Each a spectrum is still in the first-level cache for the second set; every sum sees the same
// operations in the same order as in sumComplexProductsPortable.
void sumComplexProductsPairPortable(const float* const* aReal, const float* const* aImag,
                                    const float* const* b0Real, const float* const* b0Imag,
                                    const float* const* b1Real, const float* const* b1Imag, int numTerms,
                                    float* out0Real, float* out0Imag, float* out1Real, float* out1Imag,
                                    int count) noexcept
{
    for (int n = 0; n < count; ++n)
        out0Real[n] = out0Imag[n] = out1Real[n] = out1Imag[n] = 0.0f;
    // For each term, the b0 product is added before the b1 product. Each output only ever sees its
    // own products in t order, which matches the single-set function.
    for (int t = 0; t < numTerms; ++t)
    {
        multiplyAccumulateComplexPortable(aReal[t], aImag[t], b0Real[t], b0Imag[t], out0Real, out0Imag,
                                          count);
        multiplyAccumulateComplexPortable(aReal[t], aImag[t], b1Real[t], b1Imag[t], out1Real, out1Imag,
                                          count);
    }
}

#if SORVANTA_X86_DISPATCH
// The build's baseline instruction set has neither 8-lane vectors nor fused multiply-add; processors
// that have both take these versions unless a test asks for the portable ones.
WideVectorSwitch wideVectors;

// Accumulates 32 floats a step in four independent registers, then 8 at a step into sum0, then
// reduces horizontally and adds the scalar tail. For count = 45: one 32-step (i = 32), one 8-step
// (i = 40), then 5 scalar products.
__attribute__((target("avx2,fma"))) float dotProductAvx2(const float* a, const float* b, int count) noexcept
{
    __m256 sum0 = _mm256_setzero_ps(), sum1 = _mm256_setzero_ps();
    __m256 sum2 = _mm256_setzero_ps(), sum3 = _mm256_setzero_ps();
    int i = 0;
    for (; i + 32 <= count; i += 32)
    {
        sum0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), sum0);
        sum1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8), sum1);
        sum2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 16), _mm256_loadu_ps(b + i + 16), sum2);
        sum3 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 24), _mm256_loadu_ps(b + i + 24), sum3);
    }
    for (; i + 8 <= count; i += 8)
        sum0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), sum0);

    const __m256 sum = _mm256_add_ps(_mm256_add_ps(sum0, sum1), _mm256_add_ps(sum2, sum3));
    // Adds the upper 128-bit half onto the lower half, leaving four lanes.
    __m128 half = _mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1));
    // movehl adds lanes 2 and 3 onto lanes 0 and 1, and the next shuffle adds lane 1 into lane 0.
    half = _mm_add_ps(half, _mm_movehl_ps(half, half));
    half = _mm_add_ss(half, _mm_shuffle_ps(half, half, 1));
    float total = _mm_cvtss_f32(half);
    // The tail is added after the vector reduction, so its products come last in the sum.
    for (; i < count; ++i)
        total += a[i] * b[i];
    return total;
}

// The bins past the last whole vector. Kept out of line so that the single and the paired sums round
// (and fuse) them the same way.
__attribute__((target("avx2,fma"), noinline)) void
sumOneBinAvx2(const float* const* aReal, const float* const* aImag, const float* const* bReal,
              const float* const* bImag, int numTerms, float* outReal, float* outImag, int n) noexcept
{
    // Accumulates one bin across all terms in t order, in single precision. Zero terms store 0 in
    // both outputs.
    float re = 0.0f, im = 0.0f;
    for (int t = 0; t < numTerms; ++t)
    {
        const float ar = aReal[t][n], ai = aImag[t][n], br = bReal[t][n], bi = bImag[t][n];
        re += ar * br - ai * bi;
        im += ar * bi + ai * br;
    }
    outReal[n] = re;
    outImag[n] = im;
}

// Sums in registers over all terms for 32 bins at a time: eight independent accumulators keep the
// fused multiply-adds from waiting on each other, and each sum is stored once.
__attribute__((target("avx2,fma"))) void
sumComplexProductsAvx2(const float* const* aReal, const float* const* aImag, const float* const* bReal,
                       const float* const* bImag, int numTerms, float* outReal, float* outImag,
                       int count) noexcept
{
    int n = 0;
    // Each 32-bin block loads four 8-lane vectors from each of the four arrays per term.
    for (; n + 32 <= count; n += 32)
    {
        __m256 re[4], im[4];
        for (int v = 0; v < 4; ++v)
            re[v] = im[v] = _mm256_setzero_ps();
        for (int t = 0; t < numTerms; ++t)
        {
            for (int v = 0; v < 4; ++v)
            {
                const int at = n + 8 * v;
                const __m256 ar = _mm256_loadu_ps(aReal[t] + at), ai = _mm256_loadu_ps(aImag[t] + at);
                const __m256 br = _mm256_loadu_ps(bReal[t] + at), bi = _mm256_loadu_ps(bImag[t] + at);
                // The real part adds ar·br and then subtracts ai·bi, and the imaginary part adds
                // ar·bi and then ai·br. Each fused step rounds once, and the pair version repeats
                // exactly this order.
                re[v] = _mm256_fnmadd_ps(ai, bi, _mm256_fmadd_ps(ar, br, re[v]));
                im[v] = _mm256_fmadd_ps(ai, br, _mm256_fmadd_ps(ar, bi, im[v]));
            }
        }
        for (int v = 0; v < 4; ++v)
        {
            _mm256_storeu_ps(outReal + n + 8 * v, re[v]);
            _mm256_storeu_ps(outImag + n + 8 * v, im[v]);
        }
    }
    // Handles a remainder of at least 8 bins. For count = 50: one 32-block (n = 32), two 8-steps
    // (n = 48), then 2 scalar bins.
    for (; n + 8 <= count; n += 8)
    {
        __m256 re = _mm256_setzero_ps(), im = _mm256_setzero_ps();
        for (int t = 0; t < numTerms; ++t)
        {
            const __m256 ar = _mm256_loadu_ps(aReal[t] + n), ai = _mm256_loadu_ps(aImag[t] + n);
            const __m256 br = _mm256_loadu_ps(bReal[t] + n), bi = _mm256_loadu_ps(bImag[t] + n);
            re = _mm256_fnmadd_ps(ai, bi, _mm256_fmadd_ps(ar, br, re));
            im = _mm256_fmadd_ps(ai, br, _mm256_fmadd_ps(ar, bi, im));
        }
        _mm256_storeu_ps(outReal + n, re);
        _mm256_storeu_ps(outImag + n, im);
    }
    // Results are stored, not accumulated, so no output needs zeroing beforehand.
    for (; n < count; ++n)
        sumOneBinAvx2(aReal, aImag, bReal, bImag, numTerms, outReal, outImag, n);
}

// Two sets at 16 bins a step: the eight accumulators (two vectors, real and imaginary, two sets) and
// the six loads of a term fit the sixteen vector registers. Each bin's sum takes the fused
// multiply-adds of sumComplexProductsAvx2 in the same order, so each set gets the same bits.
__attribute__((target("avx2,fma"))) void
sumComplexProductsPairAvx2(const float* const* aReal, const float* const* aImag, const float* const* b0Real,
                           const float* const* b0Imag, const float* const* b1Real, const float* const* b1Imag,
                           int numTerms, float* out0Real, float* out0Imag, float* out1Real, float* out1Imag,
                           int count) noexcept
{
    // With 16-bin blocks and count = 50: three blocks (n = 48), no 8-step, then 2 scalar bins.
    int n = 0;
    for (; n + 16 <= count; n += 16)
    {
        __m256 re0[2], im0[2], re1[2], im1[2];
        for (int v = 0; v < 2; ++v)
            re0[v] = im0[v] = re1[v] = im1[v] = _mm256_setzero_ps();
        for (int t = 0; t < numTerms; ++t)
        {
            for (int v = 0; v < 2; ++v)
            {
                const int at = n + 8 * v;
                const __m256 ar = _mm256_loadu_ps(aReal[t] + at), ai = _mm256_loadu_ps(aImag[t] + at);
                const __m256 b0r = _mm256_loadu_ps(b0Real[t] + at), b0i = _mm256_loadu_ps(b0Imag[t] + at);
                const __m256 b1r = _mm256_loadu_ps(b1Real[t] + at), b1i = _mm256_loadu_ps(b1Imag[t] + at);
                re0[v] = _mm256_fnmadd_ps(ai, b0i, _mm256_fmadd_ps(ar, b0r, re0[v]));
                im0[v] = _mm256_fmadd_ps(ai, b0r, _mm256_fmadd_ps(ar, b0i, im0[v]));
                re1[v] = _mm256_fnmadd_ps(ai, b1i, _mm256_fmadd_ps(ar, b1r, re1[v]));
                im1[v] = _mm256_fmadd_ps(ai, b1r, _mm256_fmadd_ps(ar, b1i, im1[v]));
            }
        }
        for (int v = 0; v < 2; ++v)
        {
            _mm256_storeu_ps(out0Real + n + 8 * v, re0[v]);
            _mm256_storeu_ps(out0Imag + n + 8 * v, im0[v]);
            _mm256_storeu_ps(out1Real + n + 8 * v, re1[v]);
            _mm256_storeu_ps(out1Imag + n + 8 * v, im1[v]);
        }
    }
    // Because fewer than 16 bins remain here, this loop runs at most once.
    for (; n + 8 <= count; n += 8)
    {
        __m256 re0 = _mm256_setzero_ps(), im0 = re0, re1 = re0, im1 = re0;
        for (int t = 0; t < numTerms; ++t)
        {
            const __m256 ar = _mm256_loadu_ps(aReal[t] + n), ai = _mm256_loadu_ps(aImag[t] + n);
            const __m256 b0r = _mm256_loadu_ps(b0Real[t] + n), b0i = _mm256_loadu_ps(b0Imag[t] + n);
            const __m256 b1r = _mm256_loadu_ps(b1Real[t] + n), b1i = _mm256_loadu_ps(b1Imag[t] + n);
            re0 = _mm256_fnmadd_ps(ai, b0i, _mm256_fmadd_ps(ar, b0r, re0));
            im0 = _mm256_fmadd_ps(ai, b0r, _mm256_fmadd_ps(ar, b0i, im0));
            re1 = _mm256_fnmadd_ps(ai, b1i, _mm256_fmadd_ps(ar, b1r, re1));
            im1 = _mm256_fmadd_ps(ai, b1r, _mm256_fmadd_ps(ar, b1i, im1));
        }
        _mm256_storeu_ps(out0Real + n, re0);
        _mm256_storeu_ps(out0Imag + n, im0);
        _mm256_storeu_ps(out1Real + n, re1);
        _mm256_storeu_ps(out1Imag + n, im1);
    }
    // Each leftover bin is summed separately for each set through the same out-of-line routine the
    // single version uses.
    for (; n < count; ++n)
    {
        sumOneBinAvx2(aReal, aImag, b0Real, b0Imag, numTerms, out0Real, out0Imag, n);
        sumOneBinAvx2(aReal, aImag, b1Real, b1Imag, numTerms, out1Real, out1Imag, n);
    }
}
#endif
} // namespace

// Without x86 dispatch in the build, the portable version is the only path.
float dotProduct(const float* a, const float* b, int count) noexcept
{
#if SORVANTA_X86_DISPATCH
    if (wideVectors.isOn())
        return dotProductAvx2(a, b, count);
#endif
    return dotProductPortable(a, b, count);
}

void sumComplexProducts(const float* const* aReal, const float* const* aImag, const float* const* bReal,
                        const float* const* bImag, int numTerms, float* outReal, float* outImag,
                        int count) noexcept
{
#if SORVANTA_X86_DISPATCH
    if (wideVectors.isOn())
    {
        sumComplexProductsAvx2(aReal, aImag, bReal, bImag, numTerms, outReal, outImag, count);
        return;
    }
#endif
    sumComplexProductsPortable(aReal, aImag, bReal, bImag, numTerms, outReal, outImag, count);
}

void sumComplexProductsPair(const float* const* aReal, const float* const* aImag, const float* const* b0Real,
                            const float* const* b0Imag, const float* const* b1Real,
                            const float* const* b1Imag, int numTerms, float* out0Real, float* out0Imag,
                            float* out1Real, float* out1Imag, int count) noexcept
{
#if SORVANTA_X86_DISPATCH
    if (wideVectors.isOn())
    {
        sumComplexProductsPairAvx2(aReal, aImag, b0Real, b0Imag, b1Real, b1Imag, numTerms, out0Real, out0Imag,
                                   out1Real, out1Imag, count);
        return;
    }
#endif
    sumComplexProductsPairPortable(aReal, aImag, b0Real, b0Imag, b1Real, b1Imag, numTerms, out0Real, out0Imag,
                                   out1Real, out1Imag, count);
}

// On builds without x86 dispatch, the request is ignored and the portable versions stay in use.
bool useWideVectors(bool wanted) noexcept
{
#if SORVANTA_X86_DISPATCH
    return wideVectors.choose(wanted);
#else
    (void)wanted;
    return false;
#endif
}
} // namespace SorvantaDSP::ConvolverMath
