/*
 * Builds one window's Summary as the audio arrives. Block counters are summed, while the true peak
 * and the lowest correlation are kept as running extremes together with their time in the window.
 * Each channel's DC estimate is watched for runs of one sign, and copySustainedDc() moves the
 * largest offsets found into the summary. Readers see only what publish() last stored, and clear()
 * publishes the empty state at once.
 */
#include "analysis/DeliveryWindow.h"

#include <algorithm>
#include <cmath>

namespace kestrano::dsp
{
namespace
{
// The first 10 ms of a window count as its start.
constexpr double kNearStartSeconds = 0.01;
} // namespace

void DeliveryWindow::clear() noexcept
{
    summary = {};
    dcSamplesCounted = 0;
    for (auto& run : dcRuns)
        run = {};
    publish();
}

void DeliveryWindow::addCounts(const BlockCounts& counts) noexcept
{
    summary.nearFullScaleSamples += counts.nearFullScaleSamples;
    summary.nearFullScaleEvents += counts.nearFullScaleEvents;
    summary.samplesInNearFullScaleEvents += counts.samplesInNearFullScaleEvents;
    summary.truePeakOverEvents += counts.truePeakOverEvents;
    summary.truePeakOverResults += counts.truePeakOverResults;
}

void DeliveryWindow::noteCorrelation(float correlation, double sampleRate) noexcept
{
    // Only a strictly lower value replaces the minimum, so a tie keeps the earlier time.
    if (summary.minCorrelationSet && correlation >= summary.minCorrelation)
        return;
    summary.minCorrelationSet = true;
    summary.minCorrelation = correlation;
    // The time is the window's length so far, taken from samplesSeen as advance() has grown it.
    summary.minCorrelationSeconds = (double)summary.samplesSeen / std::max(sampleRate, 1.0);
}

void DeliveryWindow::noteTruePeak(double linear, double samplesIntoWindow, double sampleRate) noexcept
{
    // The negated comparison also rejects NaN along with zero and negative values. Equal peaks
    // keep the earlier position.
    if (!(linear > 0.0) || (summary.truePeakSet && linear <= summary.truePeakLinear))
        return;
    const double rate = std::max(sampleRate, 1.0);
    const double position = std::max(0.0, samplesIntoWindow);
    summary.truePeakSet = true;
    summary.truePeakLinear = linear;
    summary.truePeakDb = std::max((float)(20.0 * std::log10(linear)), kFloorDb);
    summary.truePeakSeconds = position / rate;
    // For example, at 48000 Hz, floor(480) = 480, so positions below sample 480 count as the
    // start.
    summary.truePeakNearStart = position < std::floor(kNearStartSeconds * rate);
}

void DeliveryWindow::noteTruePeakDropped(std::int64_t dropped) noexcept
{
    summary.truePeakCoverage = false;
    summary.truePeakDroppedResults += dropped;
}

void DeliveryWindow::noteSustainedDc(double dcLeft, double dcRight, std::int64_t warmup,
                                     std::int64_t minRun) noexcept
{
    if (warmup <= 0)
        return;
    // sample is this call's zero-based index, and counted includes it.
    const std::int64_t sample = dcSamplesCounted++;
    const std::int64_t counted = dcSamplesCounted;
    // The first watched sample has index warmup − 1.
    if (counted < warmup)
        return;

    // For example, with warmup 100 and minRun 50, the window is ready at counted 149, after 50
    // watched samples.
    summary.sustainedDcReady = counted >= warmup + minRun - 1;
    noteDcChannel(dcRuns[0], dcLeft, sample, counted, minRun);
    noteDcChannel(dcRuns[1], dcRight, sample, counted, minRun);
    // maximumSet is cleared only by clear(), so once raised this stays true for the window.
    summary.sustainedDc = dcRuns[0].maximumSet || dcRuns[1].maximumSet;
}

void DeliveryWindow::noteDcChannel(DcRun& run, double dc, std::int64_t sample, std::int64_t counted,
                                   std::int64_t minRun) noexcept
{
    if (!std::isfinite(dc))
    {
        // Not a measurement: the run is broken, not extended.
        run.sign = 0;
        run.flagged = false;
        return;
    }
    // An exact zero ends the run and moves its start here, so the next signed sample starts a
    // fresh run.
    if (dc == 0.0)
    {
        run.sign = 0;
        run.start = sample;
        run.flagged = false;
        return;
    }

    const int sign = dc > 0.0 ? 1 : -1;
    if (sign != run.sign)
    {
        run.sign = sign;
        run.start = sample;
        run.flagged = false;
    }
    // A run that starts at sample s is flagged at counted = s + minRun, which means minRun samples
    // of one sign. After that, every sample of the run competes for the maximum.
    if (!run.flagged && counted - run.start < minRun)
        return;
    run.flagged = true;
    // The maximum is kept across runs, so a later, shorter-lived offset does not erase an earlier
    // larger one.
    if (!run.maximumSet || std::abs(dc) > run.magnitude)
    {
        run.maximumSet = true;
        run.magnitude = std::abs(dc);
        run.value = dc;
        run.position = sample;
    }
}

void DeliveryWindow::copySustainedDc(double sampleRate) noexcept
{
    const double rate = std::max(sampleRate, 1.0);
    for (int c = 0; c < kChannels; ++c)
    {
        const auto& run = dcRuns[c];
        if (!run.maximumSet)
            continue;
        auto& copy = summary.sustainedDcChannels[c];
        copy.set = true;
        copy.value = (float)run.value;
        copy.magnitude = (float)run.magnitude;
        // The position is counted in noteSustainedDc samples.
        copy.seconds = (double)run.position / rate;
    }
}

std::int64_t DeliveryWindow::getFlaggedDcRunStart() const noexcept
{
    std::int64_t start = -1;
    // Returns the earliest start among flagged runs only. A run that has not reached minRun is
    // ignored.
    for (const auto& run : dcRuns)
        if (run.flagged && (start < 0 || run.start < start))
            start = run.start;
    return start;
}
} // namespace kestrano::dsp
