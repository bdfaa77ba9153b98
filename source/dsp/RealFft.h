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
//
// With FFTW, a real transform of length N is a complex transform of length N / 2 (the even samples as
// real parts, the odd ones as imaginary parts) plus one pass that separates or joins the two halves'
// spectra. FFTW's own real plans do the same, but their pass runs on 4-lane vectors and their inverse
// takes a slower plan: this form takes about two thirds of their time at 1024 points.
//
// Threading: prepare() allocates and plans (never on the audio thread); one object is used by one
// thread at a time. useWideVectors() is process-wide, for tests.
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

    // Chooses between the 8-lane pass (where the processor has AVX2) and the portable one for every
    // transform; returns whether the wide pass is now in use. Both give the same bits. For tests: call
    // it while no transform runs.
    static bool useWideVectors(bool wanted) noexcept;

private:
    void release() noexcept;

    int length = 0;
    float* time = nullptr;
    float* spectrum = nullptr;
#if SORVANTA_REAL_FFT_USES_FFTW
    void* forwardPlan = nullptr; // complex, N / 2 points, time to spectrum
    void* inversePlan = nullptr; // complex, N / 2 points, spectrum to time
    // cos and sin of -2 pi k / N for k = 0 .. N / 4, each value twice (one per float of a complex).
    std::vector<float> twiddleCos, twiddleSin;
#else
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> timeStorage, spectrumStorage, work;
#endif
};
} // namespace SorvantaDSP
