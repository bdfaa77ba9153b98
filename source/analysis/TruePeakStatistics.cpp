/*
 * Turns batches of merged true-peak results into decibel block maxima and into over events in a
 * MeterEventLog. addResults() sends each result through trackOvers() in stream order, then adds
 * the batch's largest value and interval count to the current block. completeBlock() stores a
 * finished block in the 30-slot ring and recomputes the momentary and short-term maxima. The event
 * state (open flag, hold countdown, start, largest value, log handle) persists across batches
 * until the event closes. prepare() sets the rate-derived lengths and must run first.
 */
#include "analysis/TruePeakStatistics.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kestrano::dsp
{
namespace
{
float toDb(double linear) noexcept
{
    // Zero, negative and NaN inputs give the floor, and so do tiny values: 1e-9 is -180 dB, which
    // is clamped to -144.
    return linear > 0.0 ? std::max((float)(20.0 * std::log10(linear)), TruePeakStatistics::kFloorDb)
                        : TruePeakStatistics::kFloorDb;
}
} // namespace

void TruePeakStatistics::prepare(double sampleRate, int newBlockSamples)
{
    rate = std::max(sampleRate, 1.0);
    blockSamples = std::max(newBlockSamples, 1);
    // At 48000 Hz the hold is 480 results. The floor of 1 keeps a hold at least one result long,
    // whereas nearStartLength may be 0 below 100 Hz, and then no event is near the start.
    holdLength = std::max<std::int64_t>(1, (std::int64_t)(0.01 * rate));
    nearStartLength = (std::int64_t)(0.01 * rate);
    clear();
}

void TruePeakStatistics::clear() noexcept
{
    clearBlocks();
    open = false;
    holdRemaining = 0;
}

void TruePeakStatistics::clearBlocks() noexcept
{
    currentBlockDb = kFloorDb;
    blockCount = 0;
    std::fill(std::begin(ring), std::end(ring), kFloorDb);
    writeIndex = filled = 0;
    momentaryDb = shortTermDb = kFloorDb;
}

void TruePeakStatistics::addResults(const double* values, const double* positions, int count, int intervals,
                                    std::int64_t passStart, MeterEventLog& log, Counts& counts) noexcept
{
    // A batch covering no intervals changes neither the blocks nor the events.
    if (intervals <= 0)
        return;
    double largest = 0.0;
    for (int i = 0; i < count; ++i)
    {
        largest = std::max(largest, values[i]);
        trackOvers(values[i], positions[i], passStart, log, counts);
    }
    // Example: blockSamples 4800, blockCount 4700 and 200 intervals. The batch maximum goes into
    // the block that completes, and the next block starts at the floor with a count of 100.
    foldIntoBlocks(largest, intervals);
}

void TruePeakStatistics::foldIntoBlocks(double largest, int intervals) noexcept
{
    // Blocks count results (one per interval), so they follow the results'
    // stream even when a worker delivers them late.
    currentBlockDb = std::max(currentBlockDb, toDb(largest));
    blockCount += intervals;
    while (blockCount >= blockSamples)
    {
        blockCount -= blockSamples;
        completeBlock();
    }
}

void TruePeakStatistics::completeBlock() noexcept
{
    ring[writeIndex] = currentBlockDb;
    writeIndex = (writeIndex + 1) % kRingBlocks;
    filled = std::min(filled + 1, kRingBlocks);
    currentBlockDb = kFloorDb;

    momentaryDb = shortTermDb = kFloorDb;
    // Age 0 is the newest block, and every completion rescans up to 30 blocks.
    for (int age = 0; age < filled; ++age)
    {
        // Adding kRingBlocks keeps the index non-negative: writeIndex 0 at age 0 reads slot 29.
        const float db = ring[(writeIndex - 1 - age + kRingBlocks) % kRingBlocks];
        shortTermDb = std::max(shortTermDb, db);
        if (age < kMomentaryBlocks)
            momentaryDb = std::max(momentaryDb, db);
    }
}

void TruePeakStatistics::trackOvers(double value, double position, std::int64_t passStart, MeterEventLog& log,
                                    Counts& counts) noexcept
{
    lastPosition = position;
    if (value > kOverLevel)
        ++counts.overResults;

    // A result above 0 dBFS opens or extends an event, while one between the hold level and 0 dBFS
    // only extends an open event.
    if (value > kOverLevel || (open && value > kHoldLevel))
    {
        holdRemaining = holdLength;
        if (open)
        {
            // Converted only for a new largest: the decibel value rises with the linear one.
            if (value > openLargest)
            {
                openLargest = value;
                if (auto* event = log.find(openEvent))
                    event->value = toDb(value);
            }
            return;
        }
        MeterEvent event;
        event.kind = MeterEvent::truePeakOver;
        event.startSeconds = position / rate;
        event.nearStart =
            position < (double)nearStartLength || position - (double)passStart < (double)nearStartLength;
        event.value = toDb(value);
        openEvent = log.add(event);
        open = true;
        openLargest = value;
        startPosition = position;
        ++counts.overEvents;
        return;
    }

    // With holdLength 3, the countdown reads 3, 2, 1 on successive quiet results, and the third
    // quiet result closes the event.
    if (open && holdRemaining-- <= 1)
        closeEvent(position, log);
}

void TruePeakStatistics::closeEvent(double position, MeterEventLog& log) noexcept
{
    // The event ended at its last result above -0.3 dBFS, one hold length ago.
    if (auto* event = log.find(openEvent))
    {
        // Example: start 1000, close at 1483 with holdLength 480 gives 3 samples, divided by the
        // rate; the result is never negative.
        event->durationSeconds = std::max(0.0, (position - (double)holdLength - startPosition) / rate);
        event->closed = true;
    }
    open = false;
}

void TruePeakStatistics::noteDropped(MeterEventLog& log) noexcept
{
    // Adding the hold length cancels closeEvent's subtraction, so the event ends at the last
    // received result.
    if (open)
        closeEvent(lastPosition + (double)holdLength, log);
    clearBlocks();
}
} // namespace kestrano::dsp
