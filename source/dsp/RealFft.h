#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

#if JUCE_DSP_USE_STATIC_FFTW
#define SORVANTA_REAL_FFT_USES_FFTW 1
#else
#define SORVANTA_REAL_FFT_USES_FFTW 0
#endif

namespace SorvantaDSP
{
// A real transform of one power-of-two length on buffers it owns. Where FFTW is linked it runs plans
// made for aligned, separate input and output buffers, which for the short transforms of the
// zero-latency convolver are several times faster than the framework's in-place, unaligned ones;
// elsewhere it uses the framework's FFT.
class RealFft
{
public:
    RealFft() = default;
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    // Allocates and plans: never on the audio thread.
    void prepare(int order);
    bool isPrepared() const noexcept { return length > 0; }
    int size() const noexcept { return length; }

    // size() samples.
    float* timeData() noexcept { return time; }
    // size() / 2 + 1 interleaved complex values.
    float* spectrumData() noexcept { return spectrum; }

    // timeData to spectrumData.
    void forward() noexcept;
    // spectrumData to timeData, without the 1 / size() scale (callers fold it into their spectra);
    // spectrumData is overwritten.
    void inverse() noexcept;

private:
    void release() noexcept;

    int length = 0;
    float* time = nullptr;
    float* spectrum = nullptr;
#if SORVANTA_REAL_FFT_USES_FFTW
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
#else
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> timeStorage, spectrumStorage, work;
#endif
};
} // namespace SorvantaDSP
