#pragma once

#include "dsp/KernelShape.h"
#include "dsp/VectorOps.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace SorvantaDSP
{
// Applies one FIR kernel of up to 1024 taps with no latency of its own: every call convolves the whole
// sliding input history by fast convolution and keeps the newest samples. A new kernel is crossfaded in
// across the block in which it arrives.
class ContinuousConvolver
{
public:
    static constexpr int maxKernelLength = 1024;

    void prepare(int maxBlockSize, int unused = 0);
    // Zeroes the input history; the kernel stays.
    void reset() noexcept;

    // Stages a kernel (at most 1024 taps are read); it is faded in by the next call of process.
    void setKernel(const float* taps, int count) noexcept;

    // input and output may be the same buffer; numSamples must not exceed the prepared maximum.
    void process(const float* input, float* output, int numSamples) noexcept;

    // Takes the input into the history and commits a staged kernel exactly as process would, without
    // rendering: for a convolver whose output nobody uses, only its memory has to follow the signal.
    void pushInputOnly(const float* input, int numSamples) noexcept;

    // The whole history convolved with the kernel in force (a staged kernel counts as in force), into
    // fftSize samples; the newest fftSize - 1023 of them are exact.
    void renderHistory(float* destination) noexcept;
    // Replaces the history with fftSize samples, oldest first.
    void replaceHistory(const float* samples) noexcept;

    int getFftSize() const noexcept { return fftSize; }

private:
    struct Kernel
    {
        std::vector<float> real, imag; // fftSize / 2 + 1 bins of the kernel's spectrum
        KernelShape shape;
    };

    void appendToHistory(const float* input, int numSamples) noexcept;
    void commitPendingKernel() noexcept;
    void computeOutputForKernel(const Kernel& kernel, float* destination, int numSamples) noexcept;
    // The circular convolution of the history with a general kernel, left in workBuffer.
    void convolveHistoryIntoWorkBuffer(const Kernel& kernel) noexcept;
    void transformHistory() noexcept;

    int maxBlockSize = 0;
    int fftOrder = 0;
    int fftSize = 0;
    int numBins = 0;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> history;
    Kernel currentKernel, nextKernel;
    bool kernelPending = false;
    std::vector<float> workBuffer;               // real transform input and output, fftSize + 2 floats
    std::vector<float> historyReal, historyImag; // spectrum of the history, once per call
    std::vector<float> productReal, productImag; // history spectrum times kernel spectrum
    bool historySpectrumValid = false;
    std::vector<float> outputCurrent, outputNext;
};
} // namespace SorvantaDSP
