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
    nearFullScale.closeWithoutRecord();
}

void OutputStatistics::beginBlock() noexcept
{
    block = {};
}

void OutputStatistics::processChunk(const float* left, const float* right, int numSamples,
                                    int offsetInBlock) noexcept
{
    const bool stereo = right != left;
    for (int i = 0; i < numSamples; ++i)
    {
        const double l = left[i], r = right[i];
        block.squares += stereo ? l * l + r * r : l * l;
        block.leftRight += l * r;
        block.leftLeft += l * l;
        block.rightRight += r * r;
    }

    updateDcEstimate(left, right, numSamples);
    nearFullScale.markFlags(left, right, numSamples, block.nearFullScale);
    recentSamples.push(left, right, numSamples);
    crest.process(left, right, numSamples, stereo);
    loudness.process(left, right, numSamples);

    // Event times count from the start of the run; the windows have not yet
    // counted this block.
    const NearFullScaleDetector::Position start{overallWindow.current().samplesSeen + offsetInBlock,
                                                passWindow.current().samplesSeen + offsetInBlock};
    nearFullScale.detectEvents(numSamples, start, events, block.nearFullScale);
}

void OutputStatistics::updateDcEstimate(const float* left, const float* right, int numSamples) noexcept
{
    // Both channels advance in one loop: their recursions are independent, so they overlap instead
    // of waiting on each other's latency.
    const double coefficient = dcCoefficient;
    const double inputWeight = 1.0 - dcCoefficient;
    double yl = dcState[0], yr = dcState[1];
    for (int i = 0; i < numSamples; ++i)
    {
        yl = coefficient * yl + inputWeight * left[i];
        yr = coefficient * yr + inputWeight * right[i];
        yl = std::abs(yl) < kDcFloor ? 0.0 : yl;
        yr = std::abs(yr) < kDcFloor ? 0.0 : yr;
    }
    dcState[0] = yl;
    dcState[1] = yr;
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

    const float correlation = currentCorrelation();
    publishedCorrelation.store(correlation, std::memory_order_relaxed);

    for (auto* window : {&overallWindow, &passWindow})
    {
        window->addCounts(counts);
        window->noteCorrelation(correlation, sampleRate);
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
