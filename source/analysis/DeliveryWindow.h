#pragma once

#include "analysis/SeqLockedSnapshot.h"

#include <cstdint>

namespace kestrano::dsp
{
// A summary of the output over a stretch of time (the whole run, or the current
// pass): its length, the largest true peak, the lowest inter-channel
// correlation, the largest sustained DC offset per channel and the event
// counters. The audio thread keeps it; readers on other threads copy the
// published version.
class DeliveryWindow
{
public:
    static constexpr float kFloorDb = -144.0f;
    static constexpr int kChannels = 2;

    // The largest DC offset of one channel that kept its sign long enough.
    struct SustainedDc
    {
        bool set = false;
        float value = 0.0f; // signed, linear
        float magnitude = 0.0f;
        double seconds = 0.0; // since the window began
        double timelineSeconds = 0.0;
        bool timelineKnown = false;
    };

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

        bool sustainedDcReady = false; // watched for at least one minimum run after the warm-up
        bool sustainedDc = false;
        SustainedDc sustainedDcChannels[kChannels];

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
    // A block's largest true-peak result, `samplesIntoWindow` after the window
    // began.
    void noteTruePeak(double linear, double samplesIntoWindow, double sampleRate) noexcept;
    // A tracker lost `dropped` results: the true-peak maximum no longer covers
    // the whole window.
    void noteTruePeakDropped(std::int64_t dropped) noexcept;

    // One sample of the filtered DC estimates: watches each channel for a run of
    // one sign at least `minRun` samples long, once `warmup` samples have been
    // counted, and keeps the largest offset seen inside such runs.
    void noteSustainedDc(double dcLeft, double dcRight, std::int64_t warmup, std::int64_t minRun) noexcept;
    // Copies the sustained-DC maxima into the summary (end of a block).
    void copySustainedDc(double sampleRate) noexcept;
    // The earlier start of the channels' runs that reached the minimum length
    // (in samples counted by noteSustainedDc), or -1 when neither has.
    std::int64_t getFlaggedDcRunStart() const noexcept;
    void advance(int numSamples) noexcept { summary.samplesSeen += numSamples; }
    void publish() noexcept { published.publish(summary); }

    // Writer thread.
    const Summary& current() const noexcept { return summary; }
    // Any thread: false when no whole copy could be made (the writer kept
    // publishing).
    bool readPublished(Summary& destination) const noexcept { return published.read(destination); }

private:
    struct DcRun
    {
        int sign = 0;
        std::int64_t start = 0;
        bool flagged = false;
        bool maximumSet = false;
        double magnitude = 0.0, value = 0.0;
        std::int64_t position = 0;
    };

    void noteDcChannel(DcRun& run, double dc, std::int64_t sample, std::int64_t counted,
                       std::int64_t minRun) noexcept;

    Summary summary;
    std::int64_t dcSamplesCounted = 0;
    DcRun dcRuns[kChannels];
    SeqLockedSnapshot<Summary> published;
};
} // namespace kestrano::dsp
