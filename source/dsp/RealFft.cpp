#include "dsp/RealFft.h"

#include "dsp/CpuFeatures.h"
#include "dsp/WideVectorSwitch.h"

#include <algorithm>
#include <cmath>

#if SORVANTA_REAL_FFT_USES_FFTW
#include <fftw3.h>
#endif

namespace SorvantaDSP
{
#if SORVANTA_REAL_FFT_USES_FFTW
namespace
{
// FFTW's planner is shared by every user in the process (the framework's FFT objects are planned on
// the rebuild worker and the message thread); from here on it serialises plan creation and
// destruction itself. Done while the library loads, before any of this code's threads exist.
const bool plannerIsThreadSafe = []
{
    fftwf_make_planner_thread_safe();
    return true;
}();

WideVectorSwitch wideVectors;

// The passes work on bins k and m = N/2 - k together: each pair's two results need both inputs.
// In the forward pass, with A = Z[k] and B = conj(Z[m]) of the half-length transform Z, the even
// samples' spectrum is E = (A + B) / 2 and the odd samples' is O = (A - B) / 2i; then
// X[k] = E + w O and X[m] = conj(E - w O), with w = exp(-2 pi i k / N). The inverse pass undoes it
// at twice the scale, so the half-length inverse gives the unscaled real inverse: with A = X[k] and
// B = conj(X[m]), P = A + B and T = i conj(w) (A - B), Z[k] = P + T and Z[m] = conj(P - T).
//
// The 8-lane versions do the same operations in the same order (no fused multiply-adds), so they
// give the same bits as these.
void separatePair(float* x, int k, int m, float c, float s) noexcept
{
    const float ar = x[2 * k], ai = x[2 * k + 1], br = x[2 * m], bi = -x[2 * m + 1];
    const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
    const float dr = 0.5f * (ar - br), di = 0.5f * (ai - bi);
    const float oddRe = di, oddIm = -dr;
    const float tr = c * oddRe - s * oddIm, ti = c * oddIm + s * oddRe;
    x[2 * k] = er + tr;
    x[2 * k + 1] = ei + ti;
    x[2 * m] = er - tr;
    x[2 * m + 1] = -(ei - ti);
}

void joinPair(float* x, int k, int m, float c, float s) noexcept
{
    const float ar = x[2 * k], ai = x[2 * k + 1], br = x[2 * m], bi = -x[2 * m + 1];
    const float pr = ar + br, pi = ai + bi, qr = ar - br, qi = ai - bi;
    const float tr = -(c * qi - s * qr), ti = c * qr + s * qi;
    x[2 * k] = pr + tr;
    x[2 * k + 1] = pi + ti;
    x[2 * m] = pr - tr;
    x[2 * m + 1] = -(pi - ti);
}

#if SORVANTA_X86_DISPATCH
// Four complex values a vector. No "fma" target: the compiler must not fuse what the scalar pair
// rounds twice.
__attribute__((target("avx2"))) inline __m256 reversedComplex(__m256 v) noexcept
{
    v = _mm256_permute2f128_ps(v, v, 1);
    return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2));
}

__attribute__((target("avx2"))) inline __m256 swappedParts(__m256 v) noexcept
{
    return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
}

__attribute__((target("avx2"))) inline __m256 imaginarySignMask() noexcept
{
    return _mm256_castsi256_ps(_mm256_set1_epi64x((long long)0x8000000000000000ULL));
}

// Bins 1 .. in runs of four while a run stays clear of its partners; returns the first bin left.
__attribute__((target("avx2"))) int separatePairsWide(float* x, const float* cosines, const float* sines,
                                                      int half) noexcept
{
    const __m256 conjugate = imaginarySignMask(), oneHalf = _mm256_set1_ps(0.5f);
    const int quarter = half / 2;
    int k = 1;
    for (; k + 3 < quarter; k += 4)
    {
        const int m = half - k - 3; // the partners m .. m + 3, in reverse order
        const __m256 a = _mm256_loadu_ps(x + 2 * k);
        const __m256 b = _mm256_xor_ps(reversedComplex(_mm256_loadu_ps(x + 2 * m)), conjugate);
        const __m256 even = _mm256_mul_ps(oneHalf, _mm256_add_ps(a, b));
        const __m256 odd =
            _mm256_xor_ps(swappedParts(_mm256_mul_ps(oneHalf, _mm256_sub_ps(a, b))), conjugate);
        const __m256 t = _mm256_addsub_ps(_mm256_mul_ps(_mm256_loadu_ps(cosines + 2 * k), odd),
                                          _mm256_mul_ps(_mm256_loadu_ps(sines + 2 * k), swappedParts(odd)));
        _mm256_storeu_ps(x + 2 * k, _mm256_add_ps(even, t));
        _mm256_storeu_ps(x + 2 * m, reversedComplex(_mm256_xor_ps(_mm256_sub_ps(even, t), conjugate)));
    }
    return k;
}

__attribute__((target("avx2"))) int joinPairsWide(float* x, const float* cosines, const float* sines,
                                                  int half) noexcept
{
    const __m256 conjugate = imaginarySignMask();
    const __m256 realSign = _mm256_castsi256_ps(_mm256_set1_epi64x(0x80000000LL));
    const int quarter = half / 2;
    int k = 1;
    for (; k + 3 < quarter; k += 4)
    {
        const int m = half - k - 3;
        const __m256 a = _mm256_loadu_ps(x + 2 * k);
        const __m256 b = _mm256_xor_ps(reversedComplex(_mm256_loadu_ps(x + 2 * m)), conjugate);
        const __m256 p = _mm256_add_ps(a, b), q = _mm256_sub_ps(a, b);
        const __m256 t =
            _mm256_xor_ps(_mm256_addsub_ps(_mm256_mul_ps(_mm256_loadu_ps(cosines + 2 * k), swappedParts(q)),
                                           _mm256_mul_ps(_mm256_loadu_ps(sines + 2 * k), q)),
                          realSign);
        _mm256_storeu_ps(x + 2 * k, _mm256_add_ps(p, t));
        _mm256_storeu_ps(x + 2 * m, reversedComplex(_mm256_xor_ps(_mm256_sub_ps(p, t), conjugate)));
    }
    return k;
}
#endif
} // namespace

bool RealFft::useWideVectors(bool wanted) noexcept
{
    return wideVectors.choose(wanted);
}

void RealFft::prepare(int order)
{
    jassert(order >= 1);
    release();
    juce::ignoreUnused(plannerIsThreadSafe);
    length = 1 << order;
    const int half = length / 2;
    time = fftwf_alloc_real((size_t)length);
    spectrum = fftwf_alloc_real((size_t)length + 2);
    std::fill(time, time + length, 0.0f);
    std::fill(spectrum, spectrum + length + 2, 0.0f);
    auto* complexTime = reinterpret_cast<fftwf_complex*>(time);
    auto* complexSpectrum = reinterpret_cast<fftwf_complex*>(spectrum);
    forwardPlan = fftwf_plan_dft_1d(half, complexTime, complexSpectrum, FFTW_FORWARD, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_1d(half, complexSpectrum, complexTime, FFTW_BACKWARD, FFTW_ESTIMATE);

    const int quarter = half / 2;
    twiddleCos.assign((size_t)(2 * quarter + 2), 0.0f);
    twiddleSin.assign((size_t)(2 * quarter + 2), 0.0f);
    for (int k = 0; k <= quarter; ++k)
    {
        const double angle = -2.0 * juce::MathConstants<double>::pi * (double)k / (double)length;
        twiddleCos[(size_t)(2 * k)] = twiddleCos[(size_t)(2 * k + 1)] = (float)std::cos(angle);
        twiddleSin[(size_t)(2 * k)] = twiddleSin[(size_t)(2 * k + 1)] = (float)std::sin(angle);
    }
}

void RealFft::release() noexcept
{
    if (forwardPlan != nullptr)
        fftwf_destroy_plan(static_cast<fftwf_plan>(forwardPlan));
    if (inversePlan != nullptr)
        fftwf_destroy_plan(static_cast<fftwf_plan>(inversePlan));
    fftwf_free(time);
    fftwf_free(spectrum);
    forwardPlan = inversePlan = nullptr;
    time = spectrum = nullptr;
    length = 0;
}

void RealFft::forward() noexcept
{
    fftwf_execute(static_cast<fftwf_plan>(forwardPlan));

    float* x = spectrum;
    const int half = length / 2, quarter = half / 2;
    const float dcRe = x[0], dcIm = x[1];
    x[0] = dcRe + dcIm;
    x[1] = 0.0f;
    x[length] = dcRe - dcIm;
    x[length + 1] = 0.0f;

    int k = 1;
#if SORVANTA_X86_DISPATCH
    if (wideVectors.isOn())
        k = separatePairsWide(x, twiddleCos.data(), twiddleSin.data(), half);
#endif
    for (; k < quarter; ++k)
        separatePair(x, k, half - k, twiddleCos[(size_t)(2 * k)], twiddleSin[(size_t)(2 * k)]);
    if (quarter > 0)
        x[2 * quarter + 1] = -x[2 * quarter + 1]; // bin N/4 is its own partner: X = conj(Z)
}

void RealFft::inverse() noexcept
{
    float* x = spectrum;
    const int half = length / 2, quarter = half / 2;
    const float dc = x[0], top = x[length];
    x[0] = dc + top;
    x[1] = dc - top;

    int k = 1;
#if SORVANTA_X86_DISPATCH
    if (wideVectors.isOn())
        k = joinPairsWide(x, twiddleCos.data(), twiddleSin.data(), half);
#endif
    for (; k < quarter; ++k)
        joinPair(x, k, half - k, twiddleCos[(size_t)(2 * k)], twiddleSin[(size_t)(2 * k)]);
    if (quarter > 0)
    {
        x[2 * quarter] *= 2.0f;
        x[2 * quarter + 1] *= -2.0f;
    }

    fftwf_execute(static_cast<fftwf_plan>(inversePlan));
}
#else
bool RealFft::useWideVectors(bool) noexcept
{
    return false;
}

void RealFft::prepare(int order)
{
    release();
    length = 1 << order;
    fft = std::make_unique<juce::dsp::FFT>(order);
    timeStorage.assign((size_t)length, 0.0f);
    spectrumStorage.assign((size_t)length + 2, 0.0f);
    work.assign((size_t)(2 * length), 0.0f);
    time = timeStorage.data();
    spectrum = spectrumStorage.data();
}

void RealFft::release() noexcept
{
    fft.reset();
    time = spectrum = nullptr;
    length = 0;
}

void RealFft::forward() noexcept
{
    std::copy(time, time + length, work.begin());
    std::fill(work.begin() + length, work.end(), 0.0f);
    fft->performRealOnlyForwardTransform(work.data(), true);
    std::copy_n(work.begin(), length + 2, spectrum);
}

void RealFft::inverse() noexcept
{
    std::copy(spectrum, spectrum + length + 2, work.begin());
    std::fill(work.begin() + length + 2, work.end(), 0.0f);
    fft->performRealOnlyInverseTransform(work.data());
    // The framework scales its inverse by 1 / length; this class leaves that to its callers.
    juce::FloatVectorOperations::multiply(time, work.data(), (float)length, length);
}
#endif

RealFft::~RealFft()
{
    release();
}
} // namespace SorvantaDSP
