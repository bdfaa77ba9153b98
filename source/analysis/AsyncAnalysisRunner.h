#pragma once

#include "analysis/SeqLockedSnapshot.h"
#include "analysis/TruePeakResultSink.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace kestrano::dsp
{
// Computes the true peak of every sample interval of up to two channels on
// background threads, one per channel, so the feeding thread only copies
// samples into a lock-free ring per channel.
//
// Threading: constructed and destroyed on a thread that is not feeding (the
// destructor stops and joins the workers). write(), startNewGeneration() and the
// generation queries belong to one feeding thread (the audio thread), which
// never waits for a worker. Results reach the sink on the workers' threads.
// Statistics and the published records may be read from any thread.
//
// Generations: a new generation (after a reset, or after a ring overflowed)
// drops every sample not yet analysed and restarts each worker's window. A
// worker may still deliver results of the old generation a little later; each
// result carries its generation so the receiver can tell.
class AsyncAnalysisRunner
{
public:
    static constexpr int kMaxChannels = 2;
    static constexpr int kSamplesPerPass = 512;
    static constexpr int kRecordReadAttempts = 32;
    static constexpr const char* kWorkerThreadName = "TruePeak worker"; // 15 bytes, what the system keeps

    // Fixed for the runner's life: a channel's largest-result record only takes
    // results at or after its position threshold (in samples of the generation).
    struct Configuration
    {
        double positionThreshold[kMaxChannels]{};
    };

    struct Statistics
    {
        std::int64_t samplesOffered = 0;
        std::int64_t samplesWritten = 0;
        std::int64_t samplesProcessed = 0;
        std::int64_t samplesSkipped = 0;
        std::int64_t overflows = 0;
    };

    // Throws std::system_error when a worker thread cannot be started.
    AsyncAnalysisRunner(double sampleRate, int numChannels, int ringCapacity, ResultSink& sink);
    AsyncAnalysisRunner(double sampleRate, int numChannels, int ringCapacity, ResultSink& sink,
                        Configuration configuration);
    ~AsyncAnalysisRunner();

    AsyncAnalysisRunner(const AsyncAnalysisRunner&) = delete;
    AsyncAnalysisRunner& operator=(const AsyncAnalysisRunner&) = delete;

    // Feeding thread. Copies the samples into the channel's ring; when they do not
    // fit, drops them all, counts an overflow, marks the current generation as
    // dropped and returns false.
    bool write(int channel, const float* samples, int numSamples) noexcept;

    // Feeding thread: every sample written so far is skipped and the generation
    // advances (which also clears the dropped mark).
    void startNewGeneration() noexcept;

    std::uint64_t getGeneration() const noexcept { return generation.load(std::memory_order_acquire); }
    bool isGenerationDropped() const noexcept
    {
        return droppedGeneration.load(std::memory_order_acquire) == getGeneration();
    }

    // Any thread.
    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getRingCapacity() const noexcept { return ringCapacity; }
    Statistics getStatistics(int channel) const noexcept;
    // The channel's latest result, and its largest valid result of the current
    // generation; false when none could be copied.
    bool readLatest(int channel, TruePeakSnapshot& destination) const noexcept;
    bool readLargest(int channel, TruePeakSnapshot& destination) const noexcept;

private:
    struct Channel;

    void runWorker(int channel) noexcept;
    void stopWorkers() noexcept;
    void idle(int emptyPolls) const noexcept;
    bool isLargestCandidate(int channel, const TruePeakSnapshot& result,
                            const TruePeakSnapshot& largest) const noexcept;

    const double sampleRate;
    const int numChannels;
    const int ringCapacity;
    ResultSink& sink;
    const Configuration configuration;

    std::unique_ptr<Channel[]> channels;
    std::atomic<std::uint64_t> generation{1};
    std::atomic<std::uint64_t> droppedGeneration{0};
    std::atomic<bool> stopping{false};
};
} // namespace kestrano::dsp
