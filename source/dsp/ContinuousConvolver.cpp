#include "dsp/ContinuousConvolver.h"

#include <algorithm>
#include <cstring>

namespace SorvantaDSP
{
using namespace kestrano::dsp;

void ContinuousConvolver::prepare(int maxBlock, int)
{
    maxBlockSize = std::max(1, maxBlock);
    fftSize = (int)juce::nextPowerOfTwo(maxBlockSize + maxKernelLength - 1);
    fftOrder = juce::roundToInt(std::log2((double)fftSize));
    numBins = fftSize / 2 + 1;
    fft = std::make_unique<juce::dsp::FFT>(fftOrder);

    history.assign((size_t)fftSize, 0.0f);
    for (auto* kernel : {&currentKernel, &nextKernel})
    {
        kernel->real.assign((size_t)numBins, 0.0f);
        kernel->imag.assign((size_t)numBins, 0.0f);
        kernel->shape = {};
    }
    kernelPending = false;
    workBuffer.assign((size_t)fftSize + 2, 0.0f);
    historyReal.assign((size_t)numBins, 0.0f);
    historyImag.assign((size_t)numBins, 0.0f);
    productReal.assign((size_t)numBins, 0.0f);
    productImag.assign((size_t)numBins, 0.0f);
    historySpectrumValid = false;
    outputCurrent.assign((size_t)maxBlockSize, 0.0f);
    outputNext.assign((size_t)maxBlockSize, 0.0f);
}

void ContinuousConvolver::reset() noexcept
{
    std::fill(history.begin(), history.end(), 0.0f);
}

void ContinuousConvolver::setKernel(const float* taps, int count) noexcept
{
    if (fft == nullptr)
        return;

    count = juce::jlimit(0, maxKernelLength, count);
    nextKernel.shape = KernelShape::classify(taps, count);

    // A silent or pure-delay kernel is rendered without its spectrum, so none is computed.
    if (nextKernel.shape.needsSpectrum())
    {
        std::fill(workBuffer.begin(), workBuffer.end(), 0.0f);
        std::copy(taps, taps + count, workBuffer.begin());
        fft->performRealOnlyForwardTransform(workBuffer.data(), true);
        DSPSplitComplex split{nextKernel.real.data(), nextKernel.imag.data()};
        vDSP_ctoz(reinterpret_cast<const DSPComplex*>(workBuffer.data()), 2, &split, 1, (vDSP_Length)numBins);
    }
    kernelPending = true;
}

void ContinuousConvolver::appendToHistory(const float* input, int numSamples) noexcept
{
    const int keep = fftSize - numSamples;
    std::memmove(history.data(), history.data() + numSamples, sizeof(float) * (size_t)keep);
    std::memcpy(history.data() + keep, input, sizeof(float) * (size_t)numSamples);
    historySpectrumValid = false;
}

void ContinuousConvolver::commitPendingKernel() noexcept
{
    std::swap(currentKernel, nextKernel);
    kernelPending = false;
}

void ContinuousConvolver::pushInputOnly(const float* input, int numSamples) noexcept
{
    if (numSamples <= 0 || fft == nullptr)
        return;
    appendToHistory(input, std::min(numSamples, maxBlockSize));
    if (kernelPending)
        commitPendingKernel();
}

void ContinuousConvolver::process(const float* input, float* output, int numSamples) noexcept
{
    if (numSamples <= 0 || fft == nullptr)
        return;
    numSamples = std::min(numSamples, maxBlockSize);

    appendToHistory(input, numSamples);

    if (!kernelPending)
    {
        computeOutputForKernel(currentKernel, output, numSamples);
        return;
    }

    computeOutputForKernel(currentKernel, outputCurrent.data(), numSamples);
    computeOutputForKernel(nextKernel, outputNext.data(), numSamples);
    if (numSamples == 1)
    {
        output[0] = outputNext[0];
    }
    else
    {
        const float step = 1.0f / (float)(numSamples - 1);
        for (int i = 0; i < numSamples; ++i)
        {
            const float t = (float)i * step;
            output[i] = (1.0f - t) * outputCurrent[(size_t)i] + t * outputNext[(size_t)i];
        }
    }
    commitPendingKernel();
}

void ContinuousConvolver::renderHistory(float* destination) noexcept
{
    if (fft == nullptr)
        return;
    const Kernel& kernel = kernelPending ? nextKernel : currentKernel;
    if (kernel.shape.kind != KernelShape::General)
    {
        // Silence, or the history moved by the delay; samples from before the history are zero.
        const int delay = kernel.shape.kind == KernelShape::Delay ? kernel.shape.delay : fftSize;
        for (int i = 0; i < fftSize; ++i)
            destination[i] = i >= delay ? kernel.shape.gain * history[(size_t)(i - delay)] : 0.0f;
        return;
    }
    convolveHistoryIntoWorkBuffer(kernel);
    std::memcpy(destination, workBuffer.data(), sizeof(float) * (size_t)fftSize);
}

void ContinuousConvolver::replaceHistory(const float* samples) noexcept
{
    std::memcpy(history.data(), samples, sizeof(float) * (size_t)fftSize);
    historySpectrumValid = false;
}

void ContinuousConvolver::transformHistory() noexcept
{
    std::copy(history.begin(), history.end(), workBuffer.begin());
    fft->performRealOnlyForwardTransform(workBuffer.data(), true);
    DSPSplitComplex split{historyReal.data(), historyImag.data()};
    vDSP_ctoz(reinterpret_cast<const DSPComplex*>(workBuffer.data()), 2, &split, 1, (vDSP_Length)numBins);
    historySpectrumValid = true;
}

void ContinuousConvolver::computeOutputForKernel(const Kernel& kernel, float* destination,
                                                 int numSamples) noexcept
{
    const int newest = fftSize - numSamples;
    switch (kernel.shape.kind)
    {
    case KernelShape::Silent:
        vDSP_vclr(destination, 1, (vDSP_Length)numSamples);
        return;

    case KernelShape::Delay:
    {
        // The history reaches maxKernelLength - 1 samples behind the oldest sample of the block.
        const float gain = kernel.shape.gain;
        vDSP_vsmul(history.data() + newest - kernel.shape.delay, 1, &gain, destination, 1,
                   (vDSP_Length)numSamples);
        return;
    }

    case KernelShape::General:
        break;
    }

    // Circular convolution of the history with the kernel; its newest samples equal the linear
    // convolution because fftSize - (maxKernelLength - 1) >= the block size.
    convolveHistoryIntoWorkBuffer(kernel);
    std::memcpy(destination, workBuffer.data() + newest, sizeof(float) * (size_t)numSamples);
}

void ContinuousConvolver::convolveHistoryIntoWorkBuffer(const Kernel& kernel) noexcept
{
    if (!historySpectrumValid)
        transformHistory();
    DSPSplitComplex historySpectrum{historyReal.data(), historyImag.data()};
    DSPSplitComplex kernelSpectrum{const_cast<float*>(kernel.real.data()),
                                   const_cast<float*>(kernel.imag.data())};
    DSPSplitComplex product{productReal.data(), productImag.data()};
    vDSP_vclr(productReal.data(), 1, (vDSP_Length)numBins);
    vDSP_vclr(productImag.data(), 1, (vDSP_Length)numBins);
    vDSP_zvma(&historySpectrum, 1, &kernelSpectrum, 1, &product, 1, &product, 1, (vDSP_Length)numBins);
    vDSP_ztoc(&product, 1, reinterpret_cast<DSPComplex*>(workBuffer.data()), 2, (vDSP_Length)numBins);
    fft->performRealOnlyInverseTransform(workBuffer.data());
}
} // namespace SorvantaDSP
