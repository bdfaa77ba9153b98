#include "dsp/PartitionedContinuousConvolver.h"

#include <algorithm>
#include <cstring>

namespace SorvantaDSP
{
using namespace kestrano::dsp;

void PartitionedContinuousConvolver::prepare(int maxBlock, int, int)
{
    maxBlockSize = std::max(1, maxBlock);
    fft = std::make_unique<juce::dsp::FFT>(fftOrder);

    const size_t spectrumSize = (size_t)numPartitions * binStride;
    for (auto* kernel : {&currentKernel, &nextKernel})
    {
        kernel->real.assign(spectrumSize, 0.0f);
        kernel->imag.assign(spectrumSize, 0.0f);
        kernel->shape = {};
    }
    kernelPending = false;
    blockOutCurrent.assign(partitionSize, 0.0f);
    blockOutNext.assign(partitionSize, 0.0f);
    blockOut.assign(partitionSize, 0.0f);
    delayLineReal.assign(spectrumSize, 0.0f);
    delayLineImag.assign(spectrumSize, 0.0f);
    inputBlocks.assign((size_t)numHistoryBlocks * partitionSize, 0.0f);
    transformBuffer.assign(fftSize + 2, 0.0f);
    accumulatorReal.assign(binStride, 0.0f);
    accumulatorImag.assign(binStride, 0.0f);

    // Odd ring sizes keep the read and write positions from settling into step with the block size.
    const int ringSize = (2 * maxBlockSize + fftSize) | 1;
    inputFifo.assign((size_t)ringSize, 0.0f);
    outputFifo.assign((size_t)ringSize, 0.0f);
    reset();
}

void PartitionedContinuousConvolver::reset() noexcept
{
    if (fft == nullptr)
        return;
    std::fill(delayLineReal.begin(), delayLineReal.end(), 0.0f);
    std::fill(delayLineImag.begin(), delayLineImag.end(), 0.0f);
    std::fill(inputBlocks.begin(), inputBlocks.end(), 0.0f);
    delayLineIndex = 0;
    newestBlock = 0;
    delayLineValid = true; // the spectra of silence are zero
    std::fill(inputFifo.begin(), inputFifo.end(), 0.0f);
    std::fill(outputFifo.begin(), outputFifo.end(), 0.0f);
    inputWriteIndex = inputReadIndex = inputCount = 0;
    outputReadIndex = 0;
    outputCount = partitionSize;
    outputWriteIndex = partitionSize % (int)outputFifo.size();
}

void PartitionedContinuousConvolver::setKernel(const float* taps, int count) noexcept
{
    if (fft == nullptr)
        return;

    count = juce::jlimit(0, maxKernelLength, count);
    nextKernel.shape = KernelShape::classify(taps, count);
    if (nextKernel.shape.needsSpectrum())
    {
        for (int p = 0; p < numPartitions; ++p)
        {
            std::fill(transformBuffer.begin(), transformBuffer.end(), 0.0f);
            const int first = p * partitionSize;
            const int available = juce::jlimit(0, partitionSize, count - first);
            if (available > 0)
                std::copy(taps + first, taps + first + available, transformBuffer.begin());
            fft->performRealOnlyForwardTransform(transformBuffer.data(), true);
            DSPSplitComplex split{nextKernel.real.data() + p * binStride,
                                  nextKernel.imag.data() + p * binStride};
            vDSP_ctoz(reinterpret_cast<const DSPComplex*>(transformBuffer.data()), 2, &split, 1, numBins);
        }
    }
    kernelPending = true;
}

void PartitionedContinuousConvolver::process(const float* input, float* output, int numSamples) noexcept
{
    if (numSamples <= 0 || fft == nullptr)
        return;
    numSamples = std::min(numSamples, maxBlockSize);

    const int ringSize = (int)inputFifo.size();
    for (int i = 0; i < numSamples; ++i)
    {
        inputFifo[(size_t)inputWriteIndex] = input[i];
        if (++inputWriteIndex == ringSize)
            inputWriteIndex = 0;
    }
    inputCount += numSamples;

    while (inputCount >= partitionSize)
        renderNextBlock();

    for (int i = 0; i < numSamples; ++i)
    {
        if (outputCount > 0)
        {
            output[i] = outputFifo[(size_t)outputReadIndex];
            if (++outputReadIndex == ringSize)
                outputReadIndex = 0;
            --outputCount;
        }
        else
        {
            output[i] = 0.0f;
        }
    }
}

void PartitionedContinuousConvolver::renderNextBlock() noexcept
{
    newestBlock = (newestBlock + 1) % numHistoryBlocks;
    float* block = inputBlocks.data() + newestBlock * partitionSize;
    const int ringSize = (int)inputFifo.size();
    for (int i = 0; i < partitionSize; ++i)
    {
        block[i] = inputFifo[(size_t)inputReadIndex];
        if (++inputReadIndex == ringSize)
            inputReadIndex = 0;
    }
    inputCount -= partitionSize;

    delayLineIndex = (delayLineIndex + 1) % numPartitions;
    updateDelayLine(currentKernel.shape.needsSpectrum() ||
                    (kernelPending && nextKernel.shape.needsSpectrum()));

    if (!kernelPending)
    {
        renderWithKernel(currentKernel, blockOut.data());
        appendToOutput(blockOut.data());
        return;
    }

    renderWithKernel(currentKernel, blockOutCurrent.data());
    renderWithKernel(nextKernel, blockOutNext.data());
    constexpr float step = 1.0f / (float)(partitionSize - 1);
    for (int i = 0; i < partitionSize; ++i)
    {
        const float t = (float)i * step;
        blockOut[(size_t)i] = (1.0f - t) * blockOutCurrent[(size_t)i] + t * blockOutNext[(size_t)i];
    }
    appendToOutput(blockOut.data());
    std::swap(currentKernel, nextKernel);
    kernelPending = false;
}

void PartitionedContinuousConvolver::updateDelayLine(bool spectraNeeded) noexcept
{
    if (!spectraNeeded)
    {
        delayLineValid = false;
        return;
    }
    if (delayLineValid)
    {
        transformFrame(delayLineIndex, newestBlock);
        return;
    }
    for (int p = 0; p < numPartitions; ++p)
        transformFrame((delayLineIndex + numPartitions - p) % numPartitions,
                       (newestBlock + numHistoryBlocks - p) % numHistoryBlocks);
    delayLineValid = true;
}

void PartitionedContinuousConvolver::transformFrame(int delaySlot, int newerBlock) noexcept
{
    // Overlap-save frame: the block before `newerBlock` followed by `newerBlock` itself.
    const int olderBlock = (newerBlock + numHistoryBlocks - 1) % numHistoryBlocks;
    std::memcpy(transformBuffer.data(), inputBlocks.data() + olderBlock * partitionSize,
                sizeof(float) * partitionSize);
    std::memcpy(transformBuffer.data() + partitionSize, inputBlocks.data() + newerBlock * partitionSize,
                sizeof(float) * partitionSize);
    fft->performRealOnlyForwardTransform(transformBuffer.data(), true);
    DSPSplitComplex split{delayLineReal.data() + delaySlot * binStride,
                          delayLineImag.data() + delaySlot * binStride};
    vDSP_ctoz(reinterpret_cast<const DSPComplex*>(transformBuffer.data()), 2, &split, 1, numBins);
}

void PartitionedContinuousConvolver::renderWithKernel(const Kernel& kernel, float* destination) noexcept
{
    switch (kernel.shape.kind)
    {
    case KernelShape::Silent:
        vDSP_vclr(destination, 1, partitionSize);
        return;

    case KernelShape::Delay:
    {
        const int ringLength = numHistoryBlocks * partitionSize;
        int index = newestBlock * partitionSize - kernel.shape.delay;
        if (index < 0)
            index += ringLength;
        for (int i = 0; i < partitionSize; ++i)
        {
            destination[i] = kernel.shape.gain * inputBlocks[(size_t)index];
            if (++index == ringLength)
                index = 0;
        }
        return;
    }

    case KernelShape::General:
        accumulateAndInvert(kernel, destination);
        return;
    }
}

void PartitionedContinuousConvolver::accumulateAndInvert(const Kernel& kernel, float* destination) noexcept
{
    vDSP_vclr(accumulatorReal.data(), 1, numBins);
    vDSP_vclr(accumulatorImag.data(), 1, numBins);
    DSPSplitComplex accumulator{accumulatorReal.data(), accumulatorImag.data()};

    // Partition p meets the input frame of p blocks ago.
    for (int p = 0; p < numPartitions; ++p)
    {
        const int slot = (numPartitions + delayLineIndex - p) % numPartitions;
        DSPSplitComplex frame{delayLineReal.data() + slot * binStride,
                              delayLineImag.data() + slot * binStride};
        DSPSplitComplex partition{const_cast<float*>(kernel.real.data()) + p * binStride,
                                  const_cast<float*>(kernel.imag.data()) + p * binStride};
        vDSP_zvma(&frame, 1, &partition, 1, &accumulator, 1, &accumulator, 1, numBins);
    }

    vDSP_ztoc(&accumulator, 1, reinterpret_cast<DSPComplex*>(transformBuffer.data()), 2, numBins);
    fft->performRealOnlyInverseTransform(transformBuffer.data());
    // The second half of the overlap-save frame is free of wrap-around.
    std::memcpy(destination, transformBuffer.data() + partitionSize, sizeof(float) * partitionSize);
}

void PartitionedContinuousConvolver::appendToOutput(const float* block) noexcept
{
    const int ringSize = (int)outputFifo.size();
    for (int i = 0; i < partitionSize; ++i)
    {
        outputFifo[(size_t)outputWriteIndex] = block[i];
        if (++outputWriteIndex == ringSize)
            outputWriteIndex = 0;
    }
    outputCount += partitionSize;
}
} // namespace SorvantaDSP
