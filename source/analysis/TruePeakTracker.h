#pragma once

#include "analysis/AsyncAnalysisRunner.h"
#include "analysis/InlineTruePeakScanner.h"
#include "analysis/TruePeakResultQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace kestrano::dsp
{
// Measures the true peak of a two-channel stream fed block by block, in one of
// two modes:
// - inline: the feeding thread screens every interval and measures exactly
//   only those that can matter (InlineTruePeakScanner);
// - worker: the samples go through lock-free rings to two background threads
//   (AsyncAnalysisRunner) that measure every interval; their results come back
//   through a sink into per-channel result rings.
// Either way consume() returns one merged result (the louder channel) per
// interval, and a held true peak falls like the sample-peak meters.
//
// A disabled tracker holds no threads and no buffers, and consume() returns 0.
//
// Threading: prepare() and release() on a thread that is not feeding (the
// analyzer's preparation); reset(), process() and consume() on the feeding
// (audio) thread, which never waits for a worker; getHeldTruePeak() on any
// thread.
class TruePeakTracker
{
public:
    static constexpr int kChannels = 2;
    static constexpr int kWorkerRingBlocks = 64;
    static constexpr int kWorkerResultBlocks = 65;
    static constexpr int kInlineResultBlocks = 4;
    static constexpr int kInlineResultExtra = 128;

    struct Statistics
    {
        std::int64_t samplesProcessed = 0; // samples fed per channel
        std::int64_t resultsConsumed = 0;  // pairs taken after the start-up skip
        std::int64_t resultsDropped = 0;   // intervals lost to ring overflows
    };

    TruePeakTracker();
    ~TruePeakTracker();

    TruePeakTracker(const TruePeakTracker&) = delete;
    TruePeakTracker& operator=(const TruePeakTracker&) = delete;

    // Worker mode that cannot have its threads (the system refuses them) leaves
    // the tracker off, as if disabled.
    void prepare(double sampleRate, int maxBlock, bool enabled, bool inlineMode);
    // Stops the workers and frees everything; the tracker is then not ready.
    void release();

    // Audio thread: drops every pending sample and result and starts the stream
    // again (positions count from here).
    void reset() noexcept;

    // Audio thread: one chunk of both channels (`right` may equal `left`).
    void process(const float* left, const float* right, int numSamples) noexcept;

    // Audio thread: writes up to `capacity` merged results (linear values, and
    // positions in samples since the last reset when `positions` is not null)
    // and returns how many. `consumed` counts the intervals taken, valid or not.
    // After a ring overflow the call instead drops everything pending, reports
    // the intervals lost in `dropped`, starts a new generation and returns 0, so
    // no result ever joins data from both sides of a gap.
    int consume(double* values, double* positions, int capacity, int& consumed, long long& dropped) noexcept;

    bool isReady() const noexcept { return ready; }
    bool isInline() const noexcept { return inlineMode; }
    float getHeldTruePeak() const noexcept { return heldTruePeak.load(std::memory_order_relaxed); }
    const Statistics& getStatistics() const noexcept { return statistics; }
    // The worker-mode runner, or null.
    const AsyncAnalysisRunner* getRunner() const noexcept { return runner.get(); }

private:
    // Passes the workers' results of the current generation into the result
    // rings; runs on the worker threads.
    class Sink : public ResultSink
    {
    public:
        explicit Sink(TruePeakResultQueue& queue) : results(queue) {}
        void onResult(const TruePeakSnapshot& snapshot) override;
        std::atomic<const AsyncAnalysisRunner*> runner{nullptr};

    private:
        TruePeakResultQueue& results;
    };

    void startNewGeneration() noexcept;
    void updateHeld(int consumedPairs, double largest) noexcept;

    TruePeakResultQueue results;
    Sink sink{results};
    std::unique_ptr<AsyncAnalysisRunner> runner;
    std::unique_ptr<InlineTruePeakScanner> scanner;

    double sampleRate = 44100.0;
    int maxBlock = 1;
    bool enabled = false, inlineMode = false, ready = false;
    std::atomic<float> heldTruePeak{0.0f};

    // Samples fed since the reset, where the current generation began, and the
    // intervals of that generation taken so far (start-up skip included).
    std::int64_t samplesFed = 0;
    std::int64_t generationStart = 0;
    std::int64_t takenThisGeneration = 0;
    Statistics statistics;
};
} // namespace kestrano::dsp
