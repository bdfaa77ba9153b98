#pragma once

#include "analysis/MeterEventLog.h"

#include <cstdint>

namespace kestrano::dsp
{
// What the output's true-peak results add to the meters: the largest result of
// each 100 ms metering block, kept for the latest 30 blocks, with the maxima of
// the latest 4 (momentary) and of all 30 (short-term); and true-peak over
// events, which open on a result above 0 dBFS, stay open while results keep
// above -0.3 dBFS, and close 10 ms after the last such result.
//
// Threading: prepare() on a thread that is not feeding; the rest on the
// feeding (audio) thread.
class TruePeakStatistics
{
public:
    static constexpr int kRingBlocks = 30;
    static constexpr int kMomentaryBlocks = 4;
    static constexpr float kFloorDb = -144.0f;
    static constexpr double kOverLevel = 1.0;
    static constexpr double kHoldLevel = 0.9660508632659912; // -0.3 dBFS

    struct Counts
    {
        std::int64_t overEvents = 0;
        std::int64_t overResults = 0;
    };

    void prepare(double sampleRate, int blockSamples);
    // Block maxima back to the floor; an open event is forgotten.
    void clear() noexcept;
    // Forgets an open event (the log itself belongs to the caller).
    void forgetEvent() noexcept { open = false; }

    // A batch of merged results in stream order: linear values and positions in
    // samples since the run began; they cover `intervals` intervals (results that
    // were not valid are not in the batch but count here).
    void addResults(const double* values, const double* positions, int count, int intervals,
                    std::int64_t passStart, MeterEventLog& log, Counts& counts) noexcept;

    // Results were lost: an open event ends where the last result was, and the
    // block maxima start again from the floor.
    void noteDropped(MeterEventLog& log) noexcept;

    float getMomentaryDb() const noexcept { return momentaryDb; }
    float getShortTermDb() const noexcept { return shortTermDb; }

private:
    void clearBlocks() noexcept;
    void foldIntoBlocks(double largest, int intervals) noexcept;
    void completeBlock() noexcept;
    void trackOvers(double value, double position, std::int64_t passStart, MeterEventLog& log,
                    Counts& counts) noexcept;
    void closeEvent(double position, MeterEventLog& log) noexcept;

    double rate = 44100.0;
    int blockSamples = 1;
    std::int64_t holdLength = 1;
    std::int64_t nearStartLength = 0;

    float currentBlockDb = kFloorDb;
    int blockCount = 0;
    float ring[kRingBlocks]{};
    int writeIndex = 0, filled = 0;
    float momentaryDb = kFloorDb, shortTermDb = kFloorDb;

    bool open = false;
    std::int64_t holdRemaining = 0;
    double startPosition = 0.0, lastPosition = 0.0;
    double openLargest = 0.0; // the open event's largest result, linear
    MeterEventLog::Handle openEvent;
};
} // namespace kestrano::dsp
