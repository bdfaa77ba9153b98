#pragma once

#include "analysis/CanonicalTruePeakObserver.h"
#include "analysis/TruePeakResultQueue.h"

#include <cstdint>
#include <vector>

namespace kestrano::dsp
{
// The true peak of a stereo stream computed on the feeding thread itself, at a
// fraction of the cost of an exact search per interval: every interval of a
// chunk is screened with a cheap upper bound (CanonicalTruePeakScreen), and only
// intervals whose bound could reach the chunk's largest value, or could lie
// above -0.3 dBFS, are searched exactly. Intervals left out report 0, which
// leaves the chunk's maximum and every result above -0.3 dBFS exact.
//
// Threading: prepare() and release() on a thread that is not feeding; the rest
// on the feeding thread.
class InlineTruePeakScanner
{
public:
    static constexpr int kChannels = 2;
    // -0.3 dBFS: intervals that may exceed it are always measured exactly.
    static constexpr double kAlwaysRefineAbove = 0.9660508632659912;

    struct Statistics
    {
        std::int64_t samplesProcessed = 0;
        std::int64_t intervalsRefined = 0;
        std::int64_t intervalsNotRefined = 0;
    };

    // Sizes the work areas for chunks of up to `maxChunk` samples and resets.
    void prepare(int maxChunk);
    void release();
    // Forgets the stream: zero history, nothing counted.
    void reset() noexcept;

    // Analyses the chunk (`right` may equal `left`) and pushes one result per
    // sample and channel into `results`, tagged with `generation`; stops
    // pushing for this chunk when a ring is full. Longer chunks than prepared
    // are taken in pieces.
    void process(const float* left, const float* right, int numSamples, TruePeakResultQueue& results,
                 std::uint64_t generation) noexcept;

    const Statistics& getStatistics() const noexcept { return statistics; }

private:
    struct Channel
    {
        std::vector<double> samples; // 95 samples of history, then the chunk
        std::vector<double> bounds;
        std::vector<double> refinedValue, refinedPosition;
        std::vector<std::uint8_t> refined;
    };

    void processPiece(const float* const* input, int numSamples, TruePeakResultQueue& results,
                      std::uint64_t generation) noexcept;
    void screen(int numSamples) noexcept;
    void refineWherePeaksCanBe(int numSamples) noexcept;
    double refineDirect(int channel, int interval) noexcept;
    bool pushResults(int numSamples, TruePeakResultQueue& results, std::uint64_t generation) noexcept;
    void keepHistory(int numSamples) noexcept;

    Channel channels[kChannels];
    std::vector<double> scratch;
    CanonicalTruePeakObserver observer;
    int maxChunk = 0;
    std::int64_t samplesSeen = 0;
    bool resultsFull = false;
    Statistics statistics;
};
} // namespace kestrano::dsp
