#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace kestrano::dsp
{
// The true-peak results of a stereo stream on their way to the audio thread:
// one lock-free ring per channel, read in pairs (one result per channel for
// the same interval) and merged into the louder of the two.
//
// Every result carries the generation it was computed in. The producer may be
// a worker thread that cannot be stopped at a reset, so a result computed
// before a reset can arrive after the consumer emptied the rings; the consumer
// therefore drops every result that is not of its current generation as it
// comes up, instead of trusting the flush alone.
//
// Threading: per channel one producer calls push() (that channel's worker, or
// the audio thread itself); one consumer thread (the audio thread) calls
// restart() and consume(). prepare() and release() run while neither does.
class TruePeakResultQueue
{
public:
    static constexpr int kChannels = 2;
    // A window describes the interval 47 samples before its newest sample, so a
    // stream's first 47 results describe intervals before its first sample.
    static constexpr int kStartupResults = 47;

    struct Result
    {
        double value = 0.0;
        double position = 0.0;
        bool valid = false;
        std::uint64_t generation = 0;
    };

    TruePeakResultQueue();
    ~TruePeakResultQueue();

    void prepare(int capacityPerChannel);
    void release();
    bool isPrepared() const noexcept { return capacity > 0; }

    // Producer of `channel`. A full ring keeps its unread results and drops this
    // one (returns false).
    bool push(int channel, const Result& result) noexcept;

    // Producer of `channel`: results it can push before the ring is full.
    std::int64_t getFreeSlots(int channel) const noexcept;

    // Consumer: forgets every queued result, accepts only results of
    // `newGeneration` from now on and skips the first kStartupResults pairs of it.
    void restart(std::uint64_t newGeneration) noexcept;

    // Consumer: takes pending pairs, drops those of other generations, skips the
    // start-up pairs, and writes the value of every valid pair (the channel 1
    // result when it is valid and strictly louder, else the channel 0 result)
    // into values, and its position plus `positionOffset` into positions (when
    // not null), until `maximumValues` are written or a ring runs empty. Returns
    // the number of values written; `consumedPairs` counts every pair taken
    // after the start-up skip, valid or not.
    int consume(double* values, double* positions, int maximumValues, double positionOffset,
                int& consumedPairs) noexcept;

    std::uint64_t getGeneration() const noexcept { return generation; }
    int getSkippedAtStart() const noexcept { return skippedAtStart; }

private:
    struct Ring
    {
        std::unique_ptr<Result[]> slots;
        std::atomic<std::int64_t> writeCount{0}, readCount{0};
    };

    const Result* currentFront(Ring& ring) noexcept;
    static void pop(Ring& ring) noexcept;

    Ring rings[kChannels];
    int capacity = 0;
    std::uint64_t generation = 1;
    int skippedAtStart = 0;
};
} // namespace kestrano::dsp
