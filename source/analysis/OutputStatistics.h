#pragma once

#include "analysis/CrestFactorMeter.h"
#include "analysis/DeliveryWindow.h"
#include "analysis/LoudnessMeter.h"
#include "analysis/MeterEventLog.h"
#include "analysis/MetricHistoryBuffer.h"
#include "analysis/NearFullScaleDetector.h"
#include "analysis/StereoSampleRing.h"
#include "analysis/SustainedDcEventDetector.h"
#include "analysis/SustainedDcFilter.h"
#include "analysis/TruePeakStatistics.h"

#include <atomic>
#include <vector>

namespace kestrano::dsp
{
// Everything measured on the finished output besides the spectrum and the held
// peaks: smoothed level and inter-channel correlation, crest factor, K-weighted
// power histories, near-full-scale events, the latest samples, a slow DC
// estimate, and the whole-run and current-pass summaries. Two measurements are
// options, off unless asked for: the sustained-DC watch on the DC estimate, and
// the true-peak statistics, which take the results of a true-peak tracker.
//
// The audio thread feeds it chunk by chunk inside one block. Level, correlation
// and crest factor are also published as single atomics, and the summaries
// under a sequence counter, for readers on other threads; the remaining
// accessors are for the writer thread.
class OutputStatistics
{
public:
    static constexpr int kMetricHistories = 6;

    struct Options
    {
        // Length of the sustained-DC watch; 0 leaves it off.
        double sustainedDcWindowSeconds = 0.0;
        SustainedDcEventDetector::Settings sustainedDcEvents;
    };

    OutputStatistics();

    // Message thread: takes effect at the next prepare().
    void setOptions(const Options& newOptions) { options = newOptions; }

    // Message thread, while the audio thread is not feeding: sizes everything and
    // clears it all.
    void prepare(double sampleRate, int maxBlockSize);

    // Clears the summaries and the event log (a new run).
    void clearSummaries() noexcept;
    // Clears the running measurements (level, correlation, crest, loudness,
    // recent samples, DC).
    void clearMeasurements() noexcept;

    void beginBlock() noexcept;
    // One chunk of the sanitised output; `right` equals `left` for a mono stream.
    void processChunk(const float* left, const float* right, int numSamples, int offsetInBlock) noexcept;
    // The true-peak tracker's merged results that came in during a chunk, after
    // processChunk(): linear values and positions in samples since the run
    // began, covering `intervals` sample intervals.
    void addTruePeakResults(const double* values, const double* positions, int count, int intervals) noexcept;
    // The tracker lost `dropped` results.
    void noteTruePeakDropped(long long dropped) noexcept;
    // `extraSquares` is the sum of the finite squares of channels beyond the
    // stereo pair.
    void finishBlock(int numSamples, int numChannels, double extraSquares) noexcept;

    //==============================================================================
    // Any thread.
    float getLevelMeanSquare() const noexcept { return publishedLevel.load(std::memory_order_relaxed); }
    float getCorrelation() const noexcept { return publishedCorrelation.load(std::memory_order_relaxed); }
    float getCrestFactorDb() const noexcept { return publishedCrest.load(std::memory_order_relaxed); }
    bool readOverallWindow(DeliveryWindow::Summary& d) const noexcept
    {
        return overallWindow.readPublished(d);
    }
    bool readPassWindow(DeliveryWindow::Summary& d) const noexcept { return passWindow.readPublished(d); }

    // Writer thread.
    float getCorrelationLR() const noexcept { return correlationLR; }
    float getCorrelationLL() const noexcept { return correlationLL; }
    float getCorrelationRR() const noexcept { return correlationRR; }
    double getDcEstimate(int channel) const noexcept { return dcState[channel]; }
    const LoudnessMeter& getLoudness() const noexcept { return loudness; }
    const MeterEventLog& getEvents() const noexcept { return events; }
    const StereoSampleRing& getRecentSamples() const noexcept { return recentSamples; }
    const MetricHistoryBuffer& getMetricHistory(int index) const noexcept { return metricHistories[index]; }
    float getTruePeakMomentaryDb() const noexcept { return truePeak.getMomentaryDb(); }
    float getTruePeakShortTermDb() const noexcept { return truePeak.getShortTermDb(); }
    bool isSustainedDcWatched() const noexcept { return sustainedDcFilter.getLength() > 0; }

private:
    struct BlockSums
    {
        double squares = 0.0;
        double leftRight = 0.0, leftLeft = 0.0, rightRight = 0.0;
        NearFullScaleDetector::Counts nearFullScale;
        TruePeakStatistics::Counts truePeakOvers;
        double truePeakLargest = 0.0, truePeakPosition = 0.0;
        long long truePeakDropped = 0;
    };

    template <bool stereo, bool traceDc>
    void measureSamples(const float* left, const float* right, int numSamples,
                        std::uint8_t* nearFullScaleFlags) noexcept;
    // The DC one-poles over a run, beside the loudness weighting of the same run.
    template <bool traceDc>
    void trackDc(const float* left, const float* right, int numSamples, double* traceLeft,
                 double* traceRight) noexcept;
    void watchSustainedDc(int numSamples, int offsetInBlock) noexcept;
    std::int64_t windowStart(const DeliveryWindow& window) const noexcept;
    void updateLevelAndCorrelation(int numSamples, int numChannels, double extraSquares) noexcept;
    float currentCorrelation() const noexcept;

    double sampleRate = 44100.0;
    // The level and correlation smoothing steps for the block length and rate they were worked out for.
    int smoothingBlockSamples = -1;
    double smoothingRate = 0.0;
    double levelStep = 0.0, correlationStep = 0.0;
    BlockSums block;

    float levelMeanSquare = 0.0f;
    float correlationLR = 0.0f, correlationRR = 0.0f, correlationLL = 0.0f;
    std::atomic<float> publishedLevel{0.0f}, publishedCorrelation{1.0f};
    std::atomic<float> publishedCrest{CrestFactorMeter::kFloorDb};

    double dcCoefficient = 0.0;
    double dcState[2]{};

    Options options;
    SustainedDcFilter sustainedDcFilter;
    SustainedDcEventDetector sustainedDcEvents;
    std::vector<double> dcTrace[2]; // a chunk's DC estimates, held only while the watch is on
    TruePeakStatistics truePeak;

    NearFullScaleDetector nearFullScale;
    MeterEventLog events;
    StereoSampleRing recentSamples;
    CrestFactorMeter crest;
    LoudnessMeter loudness;
    DeliveryWindow overallWindow, passWindow;
    MetricHistoryBuffer metricHistories[kMetricHistories];
};
} // namespace kestrano::dsp
