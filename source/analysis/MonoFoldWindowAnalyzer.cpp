/*
 * Sums, per sample, the left and right squares and their product into fixed-length buckets held in
 * a ring: process feeds the sums and closeBucket stores each full bucket. From the bucketCount-th
 * close on, each close makes measureWindow turn the summed buckets into means, a clamped
 * correlation and the mono-fold balance, gain and loss, kept in a ring of kRecordCapacity records.
 * prepare must succeed before process does anything, and reset bumps the generation so later
 * records can be told apart.
 */
#include "analysis/MonoFoldWindowAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrano::dsp
{
namespace
{
// Ratios this far beyond +-1 are more than rounding: flagged, then clamped.
constexpr double kRatioTolerance = 1.000000001;

bool isPositiveFinite(double x) noexcept
{
    return std::isfinite(x) && x > 0.0;
}
} // namespace

bool MonoFoldWindowAnalyzer::prepare(double newSampleRate, double windowSeconds, double bucketSeconds)
{
    bool valid =
        isPositiveFinite(newSampleRate) && isPositiveFinite(windowSeconds) && isPositiveFinite(bucketSeconds);
    std::int64_t bucketLength = 0, numBuckets = 0;
    if (valid)
    {
        const double rawBucketLength = newSampleRate * bucketSeconds,
                     rawBuckets = windowSeconds / bucketSeconds;
        // The 0.5 lets a bucket count that rounds to kMaxBuckets through, such as 4096.4; the
        // rounded values are checked again below.
        valid = rawBuckets <= (double)kMaxBuckets + 0.5 && rawBucketLength <= (double)kMaxWindowSamples;
        if (valid)
        {
            // At 48000 Hz with 0.01 s buckets and a 3 s window this gives 480 samples per bucket
            // and 300 buckets, 144000 window samples; both round to at least 1, and rounding up
            // can pass the limits, hence the second check.
            bucketLength = std::max<std::int64_t>(std::llround(rawBucketLength), 1);
            numBuckets = std::max<std::int64_t>(std::llround(rawBuckets), 1);
            valid = numBuckets <= kMaxBuckets && bucketLength * numBuckets <= kMaxWindowSamples;
        }
    }

    if (!valid)
    {
        release();
        return false;
    }
    sampleRate = newSampleRate;
    samplesPerBucket = bucketLength;
    bucketCount = numBuckets;
    windowSamples = bucketLength * numBuckets;
    buckets.assign((size_t)bucketCount, Sums{});
    records.assign((size_t)kRecordCapacity, Window{});
    reset();
    return true;
}

void MonoFoldWindowAnalyzer::release()
{
    sampleRate = kUnpreparedSampleRate;
    samplesPerBucket = bucketCount = windowSamples = 0;
    buckets = {};
    records = {};
    reset();
}

void MonoFoldWindowAnalyzer::reset() noexcept
{
    // A new generation marks each record written after this reset; it uses acq_rel because
    // getGeneration may read it from any thread.
    generation.fetch_add(1, std::memory_order_acq_rel);
    std::fill(buckets.begin(), buckets.end(), Sums{});
    current = {};
    currentCount = 0;
    bucketsClosed = 0;
    recordCount = 0;
}

void MonoFoldWindowAnalyzer::process(const float* left, const float* right, int numSamples) noexcept
{
    if (!isActive())
        return;
    for (int i = 0; i < numSamples; ++i)
    {
        double l = left[i], r = right[i];
        // A non-finite sample adds 0 to the sums but flags its bucket, and so every window that
        // holds that bucket.
        if (!std::isfinite(l) || !std::isfinite(r))
        {
            current.nonFinite = true;
            l = std::isfinite(l) ? l : 0.0;
            r = std::isfinite(r) ? r : 0.0;
        }
        current.leftSquared += l * l;
        current.rightSquared += r * r;
        current.leftRight += l * r;
        if (++currentCount == samplesPerBucket)
            closeBucket();
    }
}

double MonoFoldWindowAnalyzer::closeBucket() noexcept
{
    if (!isActive())
        return 0.0;
    // The slot of the oldest bucket is reused, so once full the ring holds the latest bucketCount
    // closed buckets.
    buckets[(size_t)(bucketsClosed % bucketCount)] = current;
    current = {};
    currentCount = 0;
    ++bucketsClosed;
    if (bucketsClosed < bucketCount)
        return 0.0;

    const Window window = measureWindow();
    records[(size_t)(recordCount % kRecordCapacity)] = window;
    ++recordCount;
    return window.foldLossDb;
}

MonoFoldWindowAnalyzer::Window MonoFoldWindowAnalyzer::measureWindow() const noexcept
{
    Sums total;
    for (const auto& bucket : buckets)
    {
        total.leftSquared += bucket.leftSquared;
        total.rightSquared += bucket.rightSquared;
        total.leftRight += bucket.leftRight;
        total.nonFinite = total.nonFinite || bucket.nonFinite;
    }

    Window w;
    w.generation = generation.load(std::memory_order_relaxed);
    // With 480-sample buckets and 300 buckets, the 301st close gives an end of 144480 and a start
    // of 480.
    w.endSample = bucketsClosed * samplesPerBucket;
    w.lengthSamples = windowSamples;
    w.startSample = w.endSample - w.lengthSamples;
    w.startPlusEnd = w.startSample + w.endSample;
    const double n = (double)windowSamples;
    w.meanLeftSquared = total.leftSquared / n;
    w.meanRightSquared = total.rightSquared / n;
    w.meanLeftRight = total.leftRight / n;
    w.leftHasPower = w.meanLeftSquared > 0.0;
    w.rightHasPower = w.meanRightSquared > 0.0;

    const int nonFiniteFlag = total.nonFinite ? kNonFiniteSamples : 0;
    bool outOfRange = false;

    // Correlation: needs power on both channels.
    const double m = std::sqrt(w.meanLeftSquared * w.meanRightSquared);
    const double ratio = w.meanLeftRight / m;
    // Silence on either channel makes m zero and the ratio NaN or infinite; overflowing squares
    // make m infinite.
    w.correlationValid = std::isfinite(ratio) && m > 0.0 && m < std::numeric_limits<double>::infinity();
    if (w.correlationValid)
    {
        outOfRange = std::abs(ratio) > kRatioTolerance;
        w.correlation = std::clamp(ratio, -1.0, 1.0);
    }

    // Fold: the mono sum's power is (E[L^2] + E[R^2]) / 4 + E[LR] / 2, that is
    // (1 + w) / 2 of the channels' mean power, with w the balance.
    const double power = w.meanLeftSquared + w.meanRightSquared;
    const double a = 2.0 * w.meanLeftRight / power;
    // With both channels silent the power is 0 and a is NaN, so no fold is reported.
    if (!isPositiveFinite(power) || !std::isfinite(a))
    {
        w.foldValid = false;
        w.balance = 0.0;
        w.monoGain = w.monoGainDb = w.foldLossDb = std::numeric_limits<double>::quiet_NaN();
        w.flags = nonFiniteFlag | (outOfRange ? kRatioOutOfRange : 0);
        return w;
    }

    constexpr double infinity = std::numeric_limits<double>::infinity();
    outOfRange = outOfRange || std::abs(a) > kRatioTolerance;
    w.foldValid = true;
    w.balance = std::clamp(a, -1.0, 1.0);
    w.monoGain = (1.0 + w.balance) / 2.0;
    w.monoGainDb = w.monoGain <= 0.0 ? -infinity : 10.0 * std::log10(w.monoGain);
    // Loss is measured against 1 + balance = 1: a balance of -0.5 gives 3.01 dB, a balance of 0.5
    // would give -1.76 dB and is floored at 0, and a balance of -1 cancels fully and gives
    // infinity.
    w.foldLossDb = 1.0 + w.balance <= 0.0 ? infinity : std::max(0.0, -10.0 * std::log10(1.0 + w.balance));
    w.flags = nonFiniteFlag | (outOfRange ? kRatioOutOfRange : 0) | (w.monoGain <= 0.0 ? kCancelsInMono : 0);
    return w;
}

bool MonoFoldWindowAnalyzer::getLatestWindow(Window& destination) const noexcept
{
    // records is empty after release, so this also returns false there.
    if (recordCount == 0 || records.empty())
        return false;
    destination = records[(size_t)((recordCount - 1) % kRecordCapacity)];
    return true;
}
} // namespace kestrano::dsp
