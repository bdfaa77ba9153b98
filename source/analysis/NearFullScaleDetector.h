#pragma once

#include "analysis/MeterEventLog.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kestrano::dsp
{
// Finds output samples at or above 0.999 in magnitude and groups them into
// events: a flagged sample opens an event (or keeps it open), and the event
// closes after 10 ms without flagged samples.
class NearFullScaleDetector
{
public:
    static constexpr float kThreshold = 0.999f;

    struct Counts
    {
        std::int64_t flaggedSamples = 0;
        std::int64_t events = 0;
        std::int64_t samplesInEvents = 0;
    };

    // Positions of the chunk's first sample, in samples since the start of the
    // run and of the pass.
    struct Position
    {
        std::int64_t run = 0;
        std::int64_t pass = 0;
    };

    // Sizes the per-sample flags; message thread.
    void prepare(double sampleRate, int maxChunkLength);
    // Forgets an open event (the log itself belongs to the caller).
    void closeWithoutRecord() noexcept;

    // Flags the chunk's samples and counts them; `right` may equal `left`.
    void markFlags(const float* left, const float* right, int numSamples, Counts& counts) noexcept;

    // For a caller that flags the samples itself, in one pass with other measurements, instead of calling
    // markFlags: the flag array for a chunk of `numSamples`, or nullptr when the chunk is longer than
    // prepared.
    std::uint8_t* flagsFor(int numSamples) noexcept
    {
        return numSamples <= (int)flags.size() ? flags.data() : nullptr;
    }
    static bool isNearFullScale(float left, float right) noexcept
    {
        return std::abs(left) >= kThreshold || std::abs(right) >= kThreshold;
    }
    // Opens, extends and closes events over the flags of the last markFlags call.
    void detectEvents(int numSamples, Position start, MeterEventLog& log, Counts& counts) noexcept;

    bool isEventOpen() const noexcept { return open; }

private:
    std::vector<std::uint8_t> flags;
    double rate = 44100.0;
    std::int64_t holdLength = 1;
    std::int64_t nearStartLength = 0;

    bool open = false;
    std::int64_t holdRemaining = 0;
    std::int64_t startPosition = 0;
    MeterEventLog::Handle openEvent;
};
} // namespace kestrano::dsp
