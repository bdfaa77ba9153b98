#include "dsp/ConvolverMath.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SORVANTA_CONVOLVER_AVX2 1
#else
#define SORVANTA_CONVOLVER_AVX2 0
#endif

namespace SorvantaDSP::ConvolverMath
{
namespace
{
float dotProductPortable(const float* a, const float* b, int count) noexcept
{
    // Four partial sums let the compiler keep several vector lanes busy.
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int k = 0; k < 4; ++k)
            sums[k] += a[i + k] * b[i + k];
    for (; i < count; ++i)
        sums[0] += a[i] * b[i];
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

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

#if SORVANTA_CONVOLVER_AVX2
// The build's baseline instruction set has neither 8-lane vectors nor fused multiply-add; processors
// that have both take these versions, chosen once at start-up.
const bool cpuHasAvx2Fma = __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;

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
    __m128 half = _mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1));
    half = _mm_add_ps(half, _mm_movehl_ps(half, half));
    half = _mm_add_ss(half, _mm_shuffle_ps(half, half, 1));
    float total = _mm_cvtss_f32(half);
    for (; i < count; ++i)
        total += a[i] * b[i];
    return total;
}

__attribute__((target("avx2,fma"))) void multiplyAccumulateComplexAvx2(const float* aReal, const float* aImag,
                                                                       const float* bReal, const float* bImag,
                                                                       float* accReal, float* accImag,
                                                                       int count) noexcept
{
    int n = 0;
    for (; n + 8 <= count; n += 8)
    {
        const __m256 ar = _mm256_loadu_ps(aReal + n), ai = _mm256_loadu_ps(aImag + n);
        const __m256 br = _mm256_loadu_ps(bReal + n), bi = _mm256_loadu_ps(bImag + n);
        __m256 re = _mm256_fmadd_ps(ar, br, _mm256_loadu_ps(accReal + n));
        __m256 im = _mm256_fmadd_ps(ar, bi, _mm256_loadu_ps(accImag + n));
        re = _mm256_fnmadd_ps(ai, bi, re);
        im = _mm256_fmadd_ps(ai, br, im);
        _mm256_storeu_ps(accReal + n, re);
        _mm256_storeu_ps(accImag + n, im);
    }
    for (; n < count; ++n)
    {
        const float ar = aReal[n], ai = aImag[n], br = bReal[n], bi = bImag[n];
        accReal[n] += ar * br - ai * bi;
        accImag[n] += ar * bi + ai * br;
    }
}
#endif
} // namespace

float dotProduct(const float* a, const float* b, int count) noexcept
{
#if SORVANTA_CONVOLVER_AVX2
    if (cpuHasAvx2Fma)
        return dotProductAvx2(a, b, count);
#endif
    return dotProductPortable(a, b, count);
}

void multiplyAccumulateComplex(const float* aReal, const float* aImag, const float* bReal, const float* bImag,
                               float* accReal, float* accImag, int count) noexcept
{
#if SORVANTA_CONVOLVER_AVX2
    if (cpuHasAvx2Fma)
    {
        multiplyAccumulateComplexAvx2(aReal, aImag, bReal, bImag, accReal, accImag, count);
        return;
    }
#endif
    multiplyAccumulateComplexPortable(aReal, aImag, bReal, bImag, accReal, accImag, count);
}
} // namespace SorvantaDSP::ConvolverMath
