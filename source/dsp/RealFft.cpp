#include "dsp/RealFft.h"

#include <algorithm>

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
} // namespace

void RealFft::prepare(int order)
{
    release();
    juce::ignoreUnused(plannerIsThreadSafe);
    length = 1 << order;
    time = fftwf_alloc_real((size_t)length);
    spectrum = fftwf_alloc_real((size_t)length + 2);
    std::fill(time, time + length, 0.0f);
    std::fill(spectrum, spectrum + length + 2, 0.0f);
    auto* complexSpectrum = reinterpret_cast<fftwf_complex*>(spectrum);
    forwardPlan = fftwf_plan_dft_r2c_1d(length, time, complexSpectrum, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d(length, complexSpectrum, time, FFTW_ESTIMATE);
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
}

void RealFft::inverse() noexcept
{
    fftwf_execute(static_cast<fftwf_plan>(inversePlan));
}
#else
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
