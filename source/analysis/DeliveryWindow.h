#pragma once

#include "analysis/SeqLockedSnapshot.h"

#include <cstdint>

namespace kestrano::dsp
{
// A summary of the output over a stretch of time (the whole run, or the current
// pass): its length, the largest true peak, the lowest inter-channel
// correlation and the event counters. The audio thread keeps it; readers on
// other threads copy the published version.
class DeliveryWindow
{
public:
    static constexpr float kFloorDb = -144.0f;

    struct Summary
    {
        std::int64_t samplesSeen = 0;

        bool truePeakSet = false;
        double truePeakLinear = 0.0;
        float truePeakDb = kFloorDb;
        double truePeakSeconds = 0.0;
        double truePeakTimelineSeconds = 0.0;
        bool truePeakTimelineKnown = false;
        bool truePeakNearStart = false;
        bool truePeakCoverage = true; // false once a tracker dropped results
        std::int64_t truePeakDroppedResults = 0;

        bool minCorrelationSet = false;
        float minCorrelation = 1.0f;
        double minCorrelationSeconds = 0.0;
        double minCorrelationTimelineSeconds = 0.0;
        bool minCorrelationTimelineKnown = false;

        std::int64_t nearFullScaleSamples = 0;
        std::int64_t nearFullScaleEvents = 0;
        std::int64_t samplesInNearFullScaleEvents = 0;
        std::int64_t truePeakOverEvents = 0;
        std::int64_t truePeakOverResults = 0;
    };

    struct BlockCounts
    {
        std::int64_t nearFullScaleSamples = 0;
        std::int64_t nearFullScaleEvents = 0;
        std::int64_t samplesInNearFullScaleEvents = 0;
        std::int64_t truePeakOverEvents = 0;
        std::int64_t truePeakOverResults = 0;
    };

    // Writer thread: returns to the initial state and publishes it.
    void clear() noexcept;

    void addCounts(const BlockCounts& counts) noexcept;
    void noteCorrelation(float correlation, double sampleRate) noexcept;
    void advance(int numSamples) noexcept { summary.samplesSeen += numSamples; }
    void publish() noexcept { published.publish(summary); }

    // Writer thread.
    const Summary& current() const noexcept { return summary; }
    // Any thread: false when no whole copy could be made (the writer kept
    // publishing).
    bool readPublished(Summary& destination) const noexcept { return published.read(destination); }

private:
    Summary summary;
    SeqLockedSnapshot<Summary> published;
};
} // namespace kestrano::dsp
