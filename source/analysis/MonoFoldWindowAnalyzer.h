#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace kestrano::dsp
{
// Measures, over a sliding window of a stereo stream, how the two channels
// relate: their correlation, and how much level their mono sum (L + R) / 2
// keeps or loses against the channels (the mono fold). The window is made of
// equal buckets; each bucket that closes yields one record for the window that
// ends there.
//
// Threading: prepare() and release() on a thread that is not feeding; the rest
// on the feeding (audio) thread. getGeneration() may be read from any thread.
class MonoFoldWindowAnalyzer
{
public:
    static constexpr int kRecordCapacity = 256;
    static constexpr std::int64_t kMaxBuckets = 4096;
    static constexpr std::int64_t kMaxWindowSamples = 4194304;
    static constexpr double kUnpreparedSampleRate = 48000.0;

    // Bits of Window::flags.
    static constexpr int kCancelsInMono = 1 << 0;
    static constexpr int kNonFiniteSamples = 1 << 8;
    static constexpr int kRatioOutOfRange = 1 << 16;

    struct Window
    {
        std::uint64_t generation = 0;
        std::int64_t startSample = 0, endSample = 0, lengthSamples = 0, startPlusEnd = 0;
        double meanLeftSquared = 0.0, meanRightSquared = 0.0, meanLeftRight = 0.0;
        bool leftHasPower = false, rightHasPower = false, correlationValid = false;
        double correlation = 0.0;
        bool foldValid = false;
        double balance = 0.0;    // 2 E[LR] / (E[L^2] + E[R^2]), within [-1, 1]
        double monoGain = 0.0;   // power of the mono sum against the channels' mean power
        double monoGainDb = 0.0; // 10 log10 of it
        double foldLossDb = 0.0; // what the mono sum loses, never negative
        int flags = 0;
    };

    // Sizes and clears everything. Invalid lengths (not finite and positive,
    // more than kMaxBuckets buckets, or more than kMaxWindowSamples samples)
    // leave the analyzer empty and inactive at kUnpreparedSampleRate. Returns
    // whether it is active.
    bool prepare(double sampleRate, double windowSeconds, double bucketSeconds);
    // Empty and inactive at kUnpreparedSampleRate.
    void release();
    // Starts over: new generation, all sums and records cleared.
    void reset() noexcept;

    // Feeds samples taken before any sanitising (`right` may equal `left`): a
    // non-finite sample counts as 0 and flags every window that holds it.
    void process(const float* left, const float* right, int numSamples) noexcept;
    // Stores the full current bucket and, once the window is full, writes its
    // record; returns the record's fold loss in dB (0 while the window fills).
    double closeBucket() noexcept;

    bool isActive() const noexcept { return windowSamples > 0; }
    double getSampleRate() const noexcept { return sampleRate; }
    std::int64_t getSamplesPerBucket() const noexcept { return samplesPerBucket; }
    std::int64_t getBucketCount() const noexcept { return bucketCount; }
    std::int64_t getWindowSamples() const noexcept { return windowSamples; }
    std::uint64_t getGeneration() const noexcept { return generation.load(std::memory_order_acquire); }

    // Records written since the last reset, and the latest one (false when none).
    std::int64_t getRecordCount() const noexcept { return recordCount; }
    bool getLatestWindow(Window& destination) const noexcept;

private:
    struct Sums
    {
        double leftSquared = 0.0, rightSquared = 0.0, leftRight = 0.0;
        bool nonFinite = false;
    };

    Window measureWindow() const noexcept;

    double sampleRate = kUnpreparedSampleRate;
    std::int64_t samplesPerBucket = 0, bucketCount = 0, windowSamples = 0;
    std::vector<Sums> buckets;
    Sums current;
    std::int64_t currentCount = 0;
    std::int64_t bucketsClosed = 0;
    std::atomic<std::uint64_t> generation{0};
    std::vector<Window> records;
    std::int64_t recordCount = 0;
};
} // namespace kestrano::dsp
