#pragma once

#include "dsp/KernelShape.h"
#include "dsp/VectorOps.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace SorvantaDSP
{
// Applies one 8192-tap FIR kernel by uniformly partitioned fast convolution: 16 partitions of 512
// taps, rendered in fixed 512-sample blocks behind an input and an output ring, which adds exactly
// 512 samples of latency. A new kernel is crossfaded in across the next rendered block.
class PartitionedContinuousConvolver
{
public:
    static constexpr int maxKernelLength = 8192;
    static constexpr int partitionSize = 512;
    static constexpr int numPartitions = 16;
    static constexpr int fftSize = 1024;
    static constexpr int fftOrder = 10;

    void prepare(int maxBlockSize, int unused1 = 0, int unused2 = 0);
    // Clears the signal memory and restores the 512 samples of latency; the kernel stays.
    void reset() noexcept;

    // Stages a kernel (at most 8192 taps are read); it is faded in across the next rendered block.
    void setKernel(const float* taps, int count) noexcept;
    void setKernel(const std::vector<float>& taps) noexcept { setKernel(taps.data(), (int)taps.size()); }

    // input and output may be the same buffer; numSamples must not exceed the prepared maximum.
    void process(const float* input, float* output, int numSamples) noexcept;

private:
    // The real transform of a 1024-sample frame has 513 bins; each partition's spectrum is padded.
    static constexpr int numBins = fftSize / 2 + 1;
    static constexpr int binStride = 520;
    // Blocks of input kept in the time domain: the 16 frames of the delay line span 17 blocks.
    static constexpr int numHistoryBlocks = numPartitions + 1;

    struct Kernel
    {
        std::vector<float> real, imag; // partition p at p x binStride
        KernelShape shape;
    };

    void renderNextBlock() noexcept;
    void updateDelayLine(bool spectraNeeded) noexcept;
    void transformFrame(int delaySlot, int newerBlock) noexcept;
    void renderWithKernel(const Kernel& kernel, float* destination) noexcept;
    void accumulateAndInvert(const Kernel& kernel, float* destination) noexcept;
    void appendToOutput(const float* block) noexcept;

    std::unique_ptr<juce::dsp::FFT> fft;
    int maxBlockSize = 0;
    Kernel currentKernel, nextKernel;
    bool kernelPending = false;
    std::vector<float> blockOutCurrent, blockOutNext, blockOut;

    // Spectra of the last 16 input frames. They are only kept up to date while a kernel needs them;
    // otherwise they are rebuilt from the time-domain blocks when such a kernel arrives.
    std::vector<float> delayLineReal, delayLineImag;
    int delayLineIndex = 0;
    bool delayLineValid = true;
    std::vector<float> inputBlocks; // numHistoryBlocks x 512 samples, a ring of whole blocks
    int newestBlock = 0;

    std::vector<float> transformBuffer; // fftSize + 2 floats
    std::vector<float> accumulatorReal, accumulatorImag;

    std::vector<float> inputFifo;
    int inputWriteIndex = 0, inputReadIndex = 0, inputCount = 0;
    std::vector<float> outputFifo;
    int outputWriteIndex = 0, outputReadIndex = 0, outputCount = 0;
};
} // namespace SorvantaDSP
