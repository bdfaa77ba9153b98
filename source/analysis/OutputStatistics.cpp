#include "analysis/OutputStatistics.h"

#include <algorithm>
#include <cmath>

namespace kestrano::dsp
{
namespace
{
constexpr double kLevelTimeConstant = 0.3;       // seconds
constexpr double kCorrelationTimeConstant = 0.1; // seconds
constexpr double kDcTimeConstant = 2.0;          // seconds
constexpr double kDcFloor = 1.0e-20;
constexpr double kSilentCorrelationDenominator = 1.0e-9;
} // namespace

OutputStatistics::OutputStatistics()
    : metricHistories{MetricHistoryBuffer(0), MetricHistoryBuffer(1), MetricHistoryBuffer(1),
                      MetricHistoryBuffer(0), MetricHistoryBuffer(0), MetricHistoryBuffer(0)}
{
}

void OutputStatistics::prepare(double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    const double rate = std::max(sampleRate, 1.0);

    loudness.prepare(rate);
    crest.prepare(loudness.getBlockSamples());
    dcCoefficient = std::exp(-1.0 / (kDcTimeConstant * rate));
    sustainedDcFilter.prepare(options.sustainedDcWindowSeconds, sampleRate);
    for (auto& trace : dcTrace)
        trace = isSustainedDcWatched() ? std::vector<double>((size_t)std::max(maxBlockSize, 1))
                                       : std::vector<double>();
    sustainedDcEvents.prepare(options.sustainedDcEvents, rate);
    truePeak.prepare(rate, loudness.getBlockSamples());
    nearFullScale.prepare(rate, maxBlockSize);
    for (auto& history : metricHistories)
        history.prepare();

    clearMeasurements();
    clearSummaries();
}

void OutputStatistics::clearSummaries() noexcept
{
    overallWindow.clear();
    passWindow.clear();
    nearFullScale.closeWithoutRecord();
    sustainedDcEvents.clear();
    truePeak.forgetEvent();
    events.clear();
}

void OutputStatistics::clearMeasurements() noexcept
{
    block = {};
    levelMeanSquare = correlationLR = correlationRR = correlationLL = 0.0f;
    publishedLevel.store(0.0f, std::memory_order_relaxed);
    publishedCorrelation.store(1.0f, std::memory_order_relaxed);
    crest.reset();
    publishedCrest.store(crest.getCrestFactorDb(), std::memory_order_relaxed);
    loudness.reset();
    recentSamples.clear();
    dcState[0] = dcState[1] = 0.0;
    sustainedDcEvents.clear();
    truePeak.clear();
    nearFullScale.closeWithoutRecord();
}

void OutputStatistics::beginBlock() noexcept
{
    block = {};
}

void OutputStatistics::processChunk(const float* left, const float* right, int numSamples,
                                    int offsetInBlock) noexcept
{
    std::uint8_t* flags = nearFullScale.flagsFor(numSamples);
    if (flags == nullptr)
        nearFullScale.markFlags(left, right, numSamples, block.nearFullScale);

    // The sustained-DC watch needs the estimate after every sample; only then
    // does the pass keep them.
    const bool traceDc = isSustainedDcWatched() && numSamples <= (int)dcTrace[0].size();
    if (right != left)
        traceDc ? measureSamples<true, true>(left, right, numSamples, flags)
                : measureSamples<true, false>(left, right, numSamples, flags);
    else
        traceDc ? measureSamples<false, true>(left, right, numSamples, flags)
                : measureSamples<false, false>(left, right, numSamples, flags);
    if (traceDc)
        watchSustainedDc(numSamples, offsetInBlock);

    recentSamples.push(left, right, numSamples);

    // Event times count from the start of the run; the windows have not yet
    // counted this block.
    const NearFullScaleDetector::Position start{overallWindow.current().samplesSeen + offsetInBlock,
                                                passWindow.current().samplesSeen + offsetInBlock};
    nearFullScale.detectEvents(numSamples, start, events, block.nearFullScale);
}

template <bool stereo, bool traceDc>
void OutputStatistics::measureSamples(const float* left, const float* right, int numSamples,
                                      std::uint8_t* nearFullScaleFlags) noexcept
{
    // One pass over the chunk for the level and correlation sums, the DC one-poles, the near-full-scale
    // flags (when given an array for them), the crest-factor block and the loudness weighting. The weighting
    // and the one-poles are chains of dependent operations; side by side they overlap, and the sums fill the
    // gaps. Runs end where a 100 ms block ends.
    double squares = block.squares, leftRight = block.leftRight, leftLeft = block.leftLeft,
           rightRight = block.rightRight;
    double dcLeft = dcState[0], dcRight = dcState[1];
    const double dcWeight = dcCoefficient, dcInputWeight = 1.0 - dcCoefficient;
    std::int64_t flagged = 0;

    loudness.beginChunk();
    int done = 0;
    while (done < numSamples)
    {
        const int run =
            std::min({numSamples - done, crest.samplesToBlockEnd(), loudness.samplesToBlockEnd()});
        const float* l = left + done;
        const float* r = right + done;
        std::uint8_t* runFlags = nearFullScaleFlags != nullptr ? nearFullScaleFlags + done : nullptr;
        double* dcTraceLeft = traceDc ? dcTrace[0].data() + done : nullptr;
        double* dcTraceRight = traceDc ? dcTrace[1].data() + done : nullptr;
        float crestMaximum = crest.getRunningMaximum();
        double crestPower = crest.getRunningPowerSum();

        loudness.processRun(l, r, run,
                            [&](int i)
                            {
                                const double x = l[i], y = r[i];
                                squares += stereo ? x * x + y * y : x * x;
                                leftRight += x * y;
                                leftLeft += x * x;
                                rightRight += y * y;

                                dcLeft = dcWeight * dcLeft + dcInputWeight * x;
                                dcRight = dcWeight * dcRight + dcInputWeight * y;
                                dcLeft = std::abs(dcLeft) < kDcFloor ? 0.0 : dcLeft;
                                dcRight = std::abs(dcRight) < kDcFloor ? 0.0 : dcRight;
                                if constexpr (traceDc)
                                {
                                    dcTraceLeft[i] = dcLeft;
                                    dcTraceRight[i] = dcRight;
                                }

                                crestMaximum =
                                    std::max(crestMaximum, std::max(std::abs(l[i]), std::abs(r[i])));
                                crestPower += stereo ? (x * x + y * y) * 0.5 : x * x;

                                if (runFlags != nullptr)
                                {
                                    const bool isFlagged = NearFullScaleDetector::isNearFullScale(l[i], r[i]);
                                    runFlags[i] = isFlagged ? 1 : 0;
                                    flagged += isFlagged ? 1 : 0;
                                }
                            });

        crest.continueBlock(crestMaximum, crestPower, run);
        done += run;
    }

    block.squares = squares;
    block.leftRight = leftRight;
    block.leftLeft = leftLeft;
    block.rightRight = rightRight;
    dcState[0] = dcLeft;
    dcState[1] = dcRight;
    block.nearFullScale.flaggedSamples += flagged;
}

void OutputStatistics::watchSustainedDc(int numSamples, int offsetInBlock) noexcept
{
    // The filter settles in 3L - 2 samples; a run must then last as long again.
    const std::int64_t settling = sustainedDcFilter.getSettlingSamples();
    const std::int64_t runPosition = overallWindow.current().samplesSeen + offsetInBlock;
    for (int i = 0; i < numSamples; ++i)
    {
        const double left = sustainedDcFilter.push(0, dcTrace[0][(size_t)i]);
        const double right = sustainedDcFilter.push(1, dcTrace[1][(size_t)i]);
        overallWindow.noteSustainedDc(left, right, settling, settling);
        passWindow.noteSustainedDc(left, right, settling, settling);
        if (sustainedDcEvents.isEnabled())
            sustainedDcEvents.process(std::max(std::abs(left), std::abs(right)),
                                      overallWindow.getFlaggedDcRunStart(), runPosition + i, events);
    }
}

void OutputStatistics::addTruePeakResults(const double* values, const double* positions, int count,
                                          int intervals) noexcept
{
    truePeak.addResults(values, positions, count, intervals, windowStart(passWindow), events,
                        block.truePeakOvers);
    for (int i = 0; i < count; ++i)
        if (values[i] > block.truePeakLargest)
        {
            block.truePeakLargest = values[i];
            block.truePeakPosition = positions[i];
        }
}

void OutputStatistics::noteTruePeakDropped(long long dropped) noexcept
{
    truePeak.noteDropped(events);
    block.truePeakDropped += dropped;
}

std::int64_t OutputStatistics::windowStart(const DeliveryWindow& window) const noexcept
{
    // In samples since the run began; the whole-run window starts at 0.
    return overallWindow.current().samplesSeen - window.current().samplesSeen;
}

void OutputStatistics::finishBlock(int numSamples, int numChannels, double extraSquares) noexcept
{
    if (numSamples <= 0)
        return;

    updateLevelAndCorrelation(numSamples, numChannels, extraSquares);
    publishedCrest.store(crest.getCrestFactorDb(), std::memory_order_relaxed);

    DeliveryWindow::BlockCounts counts;
    counts.nearFullScaleSamples = block.nearFullScale.flaggedSamples;
    counts.nearFullScaleEvents = block.nearFullScale.events;
    counts.samplesInNearFullScaleEvents = block.nearFullScale.samplesInEvents;
    counts.truePeakOverEvents = block.truePeakOvers.overEvents;
    counts.truePeakOverResults = block.truePeakOvers.overResults;

    const float correlation = currentCorrelation();
    publishedCorrelation.store(correlation, std::memory_order_relaxed);

    for (auto* window : {&overallWindow, &passWindow})
    {
        // True-peak positions count from the start of the run: the tracker is
        // reset with the measurements, which preparation clears together with
        // the summaries.
        window->noteTruePeak(block.truePeakLargest, block.truePeakPosition - (double)windowStart(*window),
                             sampleRate);
        if (block.truePeakDropped > 0)
            window->noteTruePeakDropped(block.truePeakDropped);
        window->addCounts(counts);
        window->noteCorrelation(correlation, sampleRate);
        if (isSustainedDcWatched())
            window->copySustainedDc(sampleRate);
        window->advance(numSamples);
        window->publish();
    }
}

void OutputStatistics::updateLevelAndCorrelation(int numSamples, int numChannels,
                                                 double extraSquares) noexcept
{
    const double dt = (double)numSamples / std::max(sampleRate, 1.0);
    const double n = (double)numSamples;

    const double meanSquare = (block.squares + extraSquares) / ((double)std::max(numChannels, 1) * n);
    levelMeanSquare += (float)((meanSquare - levelMeanSquare) * (1.0 - std::exp(-dt / kLevelTimeConstant)));
    publishedLevel.store(levelMeanSquare, std::memory_order_relaxed);

    const double k = 1.0 - std::exp(-dt / kCorrelationTimeConstant);
    correlationLR += (float)((block.leftRight / n - correlationLR) * k);
    correlationRR += (float)((block.rightRight / n - correlationRR) * k);
    correlationLL += (float)((block.leftLeft / n - correlationLL) * k);
}

float OutputStatistics::currentCorrelation() const noexcept
{
    const double denominator = std::sqrt(std::max(0.0, (double)correlationRR * (double)correlationLL));
    if (denominator < kSilentCorrelationDenominator)
        return 1.0f;
    return (float)std::clamp((double)correlationLR / denominator, -1.0, 1.0);
}
} // namespace kestrano::dsp
