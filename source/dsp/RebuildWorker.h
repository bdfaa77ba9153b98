#pragma once

#include "dsp/KernelSet.h"
#include "dsp/RawBandSource.h"
#include "dsp/ResponseSnapshot.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace SorvantaDSP
{
// Designs FIR kernel sets in the background. The audio thread stages a request and hands it over
// with one try of a spin lock; the worker designs the newest request it was given and publishes the
// set under a lock that the audio thread only ever tries. Neither side of the audio thread waits.
class RebuildWorker : public juce::Thread
{
public:
    struct RequestSlot
    {
        int phaseMode = 0;
        std::array<RawBandSource, 6> bands{};
        int numBands = 0;
        RawSection tiltLowShelf, tiltHighShelf;
        double sampleRate = 44100.0;
        int blockSize = 512;
        ResponseSnapshot snapshot{}; // the settings the request was made for, carried into the set
    };

    RebuildWorker();
    ~RebuildWorker() override;

    void run() override;

    // Audio thread. Marks `staging` as holding a new request and tries to hand it over.
    void submitStagedRequest() noexcept;
    // Audio thread, never waits: hands a staged request over when the worker has taken the previous one.
    void tryPromoteAndNotify() noexcept;
    // Audio thread, never waits: the last finished set, or an empty one when none is ready or the
    // worker holds the lock right now.
    KernelSet takeReadyKernelSet() noexcept;
    // Drops a handed-over request the worker has not started (after a preparation).
    void discardHandedOverRequest() noexcept;
    // Waits up to `milliseconds` for the next set to be published; true when one was. Only a caller
    // that may wait (a non-realtime render) calls it.
    bool waitForPublishedSet(int milliseconds) noexcept { return setPublished.wait(milliseconds); }
    // Audio thread, never waits: gives the storage of a taken set (taps and prepared spectra) back to
    // the worker, which reuses it for its next design or frees it on its own thread, so nothing is
    // freed on the audio thread. False while the worker holds the lock or has not yet filed the
    // storage returned before; the storage then stays with the set.
    bool recycleStorage(KernelSet& taken) noexcept;

    // The whole design of one request; pure, any thread.
    static KernelSet designKernelSet(const RequestSlot& request);
    // The same into `set`, whose storage is reused where it has the capacity.
    static void designKernelSet(const RequestSlot& request, KernelSet& set);
    static void designOneKernel(std::vector<float>& kernel, const std::vector<float>& magnitudes, int N,
                                juce::dsp::FFT& fft);
    static int kernelLengthForMode(int phaseMode) noexcept;

    RequestSlot staging; // audio thread only

    // Lets a test hold the worker's side of the locks.
    juce::CriticalSection& kernelLockForTesting() noexcept { return kernelLock; }
    juce::SpinLock& requestLockForTesting() noexcept { return requestLock; }

private:
    void publish(KernelSet&& set);
    void takeSpareStorage(KernelSet& set);
    void fileReturnedStorage();

    RequestSlot active;
    juce::SpinLock requestLock;
    bool requestPending = false;    // audio thread only
    bool requestHandedOver = false; // guarded by requestLock
    juce::CriticalSection kernelLock;
    KernelSet readyKernels;
    bool kernelsReady = false;
    juce::WaitableEvent setPublished;
    // Storage of installed sets, reused by the next design; guarded by kernelLock.
    std::array<std::vector<float>, kNumKernelChannels> spareKernels, spareSpectra;
    // Storage the audio thread handed back and the worker has not yet filed; guarded by kernelLock.
    std::array<std::vector<float>, kNumKernelChannels> returnedKernels, returnedSpectra;
    bool storageReturned = false;

    JUCE_DECLARE_NON_COPYABLE(RebuildWorker)
};
} // namespace SorvantaDSP
