/*
 * Designs FIR kernel sets on a background thread from band and tilt parameters. The audio thread
 * fills the staging slot; submitStagedRequest and tryPromoteAndNotify copy it into active under a
 * spin lock, but only once the worker has picked up the previous hand-over, and then wake the
 * thread. run copies active, designs a set and publishes it under kernelLock, replacing any set
 * not yet taken. takeReadyKernelSet and recycleStorage use only tryEnter, so the audio thread
 * never waits for that lock. Storage handed back is filed into spare slots before the next design
 * and reused there.
 */
#include "dsp/RebuildWorker.h"

#include "dsp/FilterDesign.h"
#include "dsp/PartitionedContinuousConvolver.h"
#include "dsp/VectorOps.h"
#include "dsp/PhaseMode.h"

#include <cmath>
#include <complex>
#include <cstring>

namespace SorvantaDSP
{
RebuildWorker::RebuildWorker() : juce::Thread("Sorvanta PhaseEngine Rebuild") {}

RebuildWorker::~RebuildWorker()
{
    stopThread(2000);
}

int RebuildWorker::kernelLengthForMode(int phaseMode) noexcept
{
    // Any mode other than these two gets length 0, and designKernelSet then leaves the set empty.
    if (phaseMode == Natural)
        return 1024;
    if (phaseMode == Linear)
        return 8192;
    return 0;
}

void RebuildWorker::run()
{
    while (!threadShouldExit())
    {
        // Filing first puts storage handed back since the last design into the spare slots before
        // the next set takes them.
        fileReturnedStorage();
        requestLock.enter();
        if (!requestHandedOver)
        {
            requestLock.exit();
            wait(-1);
            continue;
        }
        // Copied under the lock so the audio thread can hand over a new request while this one is
        // being designed.
        const RequestSlot request = active;
        requestHandedOver = false;
        requestLock.exit();

        KernelSet set;
        takeSpareStorage(set);
        designKernelSet(request, set);
        publish(std::move(set));
    }
}

void RebuildWorker::takeSpareStorage(KernelSet& set)
{
    const juce::ScopedLock lock(kernelLock);
    for (size_t c = 0; c < spareSpectra.size(); ++c)
    {
        set.kernels[c].swap(spareKernels[c]);
        set.prepared[c].spectrum.swap(spareSpectra[c]);
    }
}

void RebuildWorker::publish(KernelSet&& set)
{
    {
        const juce::ScopedLock lock(kernelLock);
        readyKernels = std::move(set); // a set nobody took is replaced
        kernelsReady = true;
    }
    setPublished.signal();
}

void RebuildWorker::fileReturnedStorage()
{
    // Storage the spare slots have no room for is freed here, on this thread, after the lock.
    std::array<std::vector<float>, kNumKernelChannels> surplusKernels, surplusSpectra;
    {
        const juce::ScopedLock lock(kernelLock);
        if (!storageReturned)
            return;
        for (size_t c = 0; c < spareSpectra.size(); ++c)
        {
            // A spare slot takes the returned vector only when it is empty; otherwise the vector
            // goes to a surplus slot and is freed when this function returns, after the lock is
            // released.
            auto& kernels = spareKernels[c].capacity() == 0 ? spareKernels[c] : surplusKernels[c];
            kernels.swap(returnedKernels[c]);
            auto& spectra = spareSpectra[c].capacity() == 0 ? spareSpectra[c] : surplusSpectra[c];
            spectra.swap(returnedSpectra[c]);
        }
        storageReturned = false;
    }
}

bool RebuildWorker::recycleStorage(KernelSet& taken) noexcept
{
    if (!kernelLock.tryEnter())
        return false;
    // Only one batch of returned storage waits at a time; a second is refused until the worker has
    // filed the first.
    const bool accepted = !storageReturned;
    if (accepted)
    {
        for (size_t c = 0; c < returnedSpectra.size(); ++c)
        {
            returnedKernels[c].swap(taken.kernels[c]);
            returnedSpectra[c].swap(taken.prepared[c].spectrum);
        }
        storageReturned = true;
    }
    kernelLock.exit();
    // No wake-up: the worker files the storage before its next design, which is the earliest it can
    // be needed (a set taken needs its storage back only after the worker has designed another).
    return accepted;
}

void RebuildWorker::submitStagedRequest() noexcept
{
    requestPending = true;
    tryPromoteAndNotify();
}

void RebuildWorker::tryPromoteAndNotify() noexcept
{
    if (!requestPending || !requestLock.tryEnter())
        return;

    // active is never overwritten before the worker has copied it; the request stays pending and a
    // later tryPromoteAndNotify hands it over.
    const bool handOver = !requestHandedOver;
    if (handOver)
    {
        active = staging;
        requestHandedOver = true;
        requestPending = false;
    }
    requestLock.exit();

    // Signalling takes the event's own short internal lock.
    if (handOver)
        notify();
}

KernelSet RebuildWorker::takeReadyKernelSet() noexcept
{
    KernelSet taken;
    if (!kernelLock.tryEnter())
        return taken;
    if (kernelsReady)
    {
        taken = std::move(readyKernels);
        // Resets the moved-from set so readyKernels reads as empty until the next publication.
        readyKernels.kernelLength = 0;
        kernelsReady = false;
    }
    kernelLock.exit();
    return taken;
}

void RebuildWorker::discardHandedOverRequest() noexcept
{
    // Unlike the audio-thread calls this one waits for the spin lock; prepare calls it.
    const juce::SpinLock::ScopedLockType lock(requestLock);
    requestHandedOver = false;
    requestPending = false;
}

namespace
{
using Magnitudes = std::vector<double>;

double bandMagnitude(const RawBandSource& band, int numSections, double frequency, double sampleRate)
{
    double product = 1.0;
    for (int s = 0; s < numSections; ++s)
        product *= sectionMagnitude(band.sections[(size_t)s], frequency, sampleRate);
    return product;
}

std::vector<float> toFloat(const Magnitudes& values)
{
    return std::vector<float>(values.begin(), values.end());
}
} // namespace

KernelSet RebuildWorker::designKernelSet(const RequestSlot& request)
{
    KernelSet set;
    designKernelSet(request, set);
    return set;
}

void RebuildWorker::designKernelSet(const RequestSlot& request, KernelSet& set)
{
    // Cleared first so every early return below leaves an empty set that still carries the
    // request's mode, rate and snapshot.
    set.kernelLength = 0;
    set.sidesShareKernel = false;
    for (auto& prepared : set.prepared)
        prepared.ready = false;
    set.phaseMode = request.phaseMode;
    set.sampleRate = request.sampleRate;
    set.snapshot = request.snapshot;

    const int N = kernelLengthForMode(request.phaseMode);
    // Written as not-greater-than-zero so a NaN rate is refused as well.
    if (N == 0 || !(request.sampleRate > 0.0))
        return;

    const int numBins = N / 2 + 1;
    // Stage responses: bands routed Mid or Side act in the mid/side stage, the rest and the tilt in
    // the left/right stage.
    Magnitudes mid((size_t)numBins, 1.0), side = mid, left = mid, right = mid, stereo = mid;
    const double rate = request.sampleRate;

    const int numBands = juce::jlimit(0, 6, request.numBands);
    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = request.bands[(size_t)b];
        const int numSections = juce::jlimit(0, kMaxBandSections, band.numSections);
        if (numSections == 0)
            continue;
        // Routing values other than the four named ones go to the stereo response.
        Magnitudes* target = &stereo;
        switch (band.channelMode)
        {
        case Mid:
            target = &mid;
            break;
        case Side:
            target = &side;
            break;
        case Left:
            target = &left;
            break;
        case Right:
            target = &right;
            break;
        default:
            break;
        }
        for (int j = 0; j < numBins; ++j)
        {
            // Bin j sits at j times rate over N: for N 1024 at 48000 Hz, bin 1 is 46.875 Hz.
            const float frequency = (float)((double)j * rate / N);
            (*target)[(size_t)j] *= bandMagnitude(band, numSections, frequency, rate);
        }
    }

    for (int j = 0; j < numBins; ++j)
    {
        const double frequency = (double)j * rate / N;
        stereo[(size_t)j] *= sectionMagnitude(request.tiltLowShelf, frequency, rate) *
                             sectionMagnitude(request.tiltHighShelf, frequency, rate);
    }

    // A single channel passes Mid and then Mono, so the Mono stage takes both the Left and the
    // Right bands.
    Magnitudes leftStage = stereo, rightStage = stereo, monoStage = stereo;
    for (int j = 0; j < numBins; ++j)
    {
        leftStage[(size_t)j] *= left[(size_t)j];
        rightStage[(size_t)j] *= right[(size_t)j];
        monoStage[(size_t)j] *= left[(size_t)j] * right[(size_t)j];
    }

    // log2 of N gives order 10 for Natural and 13 for Linear.
    juce::dsp::FFT fft(juce::roundToInt(std::log2((double)N)));
    // Listed in kernel channel order, as the loop indexes set.kernels by c.
    const Magnitudes* responses[kNumKernelChannels] = {&mid, &side, &leftStage, &rightStage, &monoStage};
    for (int c = 0; c < kNumKernelChannels; ++c)
        designOneKernel(set.kernels[(size_t)c], toFloat(*responses[c]), N, fft);
    set.kernelLength = N;
    // Compared here rather than on the audio thread; equal taps give equal spectra.
    const auto& leftTaps = set.kernels[LeftKernel];
    const auto& rightTaps = set.kernels[RightKernel];
    // A bitwise comparison: the taps must match exactly for Right to share Left's kernel.
    set.sidesShareKernel =
        leftTaps.size() == rightTaps.size() &&
        std::memcmp(leftTaps.data(), rightTaps.data(), sizeof(float) * leftTaps.size()) == 0;

    // The partition spectra are made here, so that installing the set costs the audio thread copies only.
    if (request.phaseMode == Linear)
    {
        RealFft transform;
        transform.prepare(PartitionedContinuousConvolver::fftOrder);
        for (int c = 0; c < kNumKernelChannels; ++c)
        {
            const auto& taps = set.kernels[(size_t)c];
            PartitionedContinuousConvolver::prepareKernel(taps.data(), (int)taps.size(),
                                                          set.prepared[(size_t)c], transform);
        }
    }
}

void RebuildWorker::designOneKernel(std::vector<float>& kernel, const std::vector<float>& magnitudes, int N,
                                    juce::dsp::FFT& fft)
{
    // A real, even spectrum: zero phase, so the kernel is symmetric once centred.
    std::vector<std::complex<float>> spectrum((size_t)N), impulse((size_t)N);
    for (int j = 0; j <= N / 2 && j < (int)magnitudes.size(); ++j)
        spectrum[(size_t)j] = {magnitudes[(size_t)j], 0.0f};
    // Mirroring bins 1 to N/2 - 1 into N - j makes the spectrum conjugate-symmetric, so the
    // inverse transform is real.
    for (int j = 1; j < N / 2; ++j)
        spectrum[(size_t)(N - j)] = spectrum[(size_t)j];

    // The true flag makes this the inverse transform.
    fft.perform(spectrum.data(), impulse.data(), true);

    kernel.resize((size_t)N);
    // Rotating by N/2 moves the zero-phase peak from index 0 to the middle: for N 1024, tap 512
    // reads impulse[0].
    for (int i = 0; i < N; ++i)
        kernel[(size_t)i] = impulse[(size_t)((i + N / 2) % N)].real();

    // Four-term Blackman-Harris window.
    std::vector<float> window((size_t)N);
    // Dividing by N - 1 makes the window symmetric, with the same value at its first and last tap.
    const float denominator = (float)(N - 1);
    for (int i = 0; i < N; ++i)
    {
        const float phase = juce::MathConstants<float>::twoPi * (float)i / denominator;
        window[(size_t)i] =
            (float)(0.35875 - 0.48829 * (double)std::cos(phase) + 0.14128 * (double)std::cos(2.0f * phase) -
                    0.01168 * (double)std::cos(3.0f * phase));
    }
    // Multiplies the taps by the window in place.
    kestrano::dsp::vDSP_vmul(kernel.data(), 1, window.data(), 1, kernel.data(), 1,
                             (kestrano::dsp::vDSP_Length)N);
}
} // namespace SorvantaDSP
