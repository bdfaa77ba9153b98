#include "analysis/TruePeakResultQueue.h"
#include "analysis/TruePeakTracker.h"
#include "support/AudioTestHelpers.h"
#include "support/ThreadCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using kestrano::dsp::TruePeakResultQueue;
using kestrano::dsp::TruePeakTracker;

namespace
{
// The true-peak worker threads running in this process, once `expected` of them are, or after a
// bounded wait.
int truePeakWorkers(int expected)
{
    return testhelpers::awaitProcessThreadsNamed(kestrano::dsp::AsyncAnalysisRunner::kWorkerThreadName,
                                                 expected);
}

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kBlock = 256;
// Intervals before a stream's first sample, and the samples before its first valid result.
constexpr int kStartup = 47;
constexpr int kFirstValid = 95;

enum class Mode
{
    inlineScan,
    worker
};

const char* name(Mode mode)
{
    return mode == Mode::inlineScan ? "inline" : "worker";
}

struct Stereo
{
    std::vector<float> left, right;
};

struct Collected
{
    std::vector<double> values, positions;
    std::int64_t pairs = 0;
    long long dropped = 0;

    double largest() const { return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()); }
    double positionOfLargest() const
    {
        return positions[(size_t)(std::max_element(values.begin(), values.end()) - values.begin())];
    }
};

// Takes whatever results are ready.
void drain(TruePeakTracker& tracker, Collected& into)
{
    double values[kBlock], positions[kBlock];
    for (;;)
    {
        int consumed = 0;
        long long dropped = 0;
        const int written = tracker.consume(values, positions, kBlock, consumed, dropped);
        into.values.insert(into.values.end(), values, values + written);
        into.positions.insert(into.positions.end(), positions, positions + written);
        into.pairs += consumed;
        into.dropped += dropped;
        if (consumed == 0 && dropped == 0)
            return;
    }
}

// Takes results until `pairs` intervals have come (workers may lag behind the feed), or the patient
// limit has passed.
void drainUntil(TruePeakTracker& tracker, Collected& into, std::int64_t pairs)
{
    drain(tracker, into);
    testhelpers::repeatUntil(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            drain(tracker, into);
        },
        [&] { return into.pairs >= pairs; });
}

// Feeds the signal block by block and, as the analyzer does, takes the results ready after each.
void feed(TruePeakTracker& tracker, const Stereo& signal, Collected& into, int blockSize = kBlock)
{
    for (size_t start = 0; start < signal.left.size(); start += (size_t)blockSize)
    {
        const int length = (int)std::min<size_t>((size_t)blockSize, signal.left.size() - start);
        tracker.process(signal.left.data() + start, signal.right.data() + start, length);
        drain(tracker, into);
    }
}

// Feeds the whole signal and collects every result it yields.
Collected measure(Mode mode, const Stereo& signal)
{
    TruePeakTracker tracker;
    tracker.prepare(kRate, kBlock, true, mode == Mode::inlineScan);
    Collected collected;
    feed(tracker, signal, collected);
    drainUntil(tracker, collected, (std::int64_t)signal.left.size() - kStartup);
    return collected;
}

Stereo quarterRateSine(int length, double amplitude)
{
    Stereo s;
    for (int i = 0; i < length; ++i)
        s.left.push_back((float)(amplitude * std::cos(0.5 * kPi * (i + 0.5))));
    s.right = s.left;
    return s;
}

Stereo impulseOnRight(int length, int at, float height)
{
    Stereo s{std::vector<float>((size_t)length, 0.0f), std::vector<float>((size_t)length, 0.0f)};
    s.right[(size_t)at] = height;
    return s;
}

Stereo slowSine(int length, double frequency, double amplitude)
{
    Stereo s;
    for (int i = 0; i < length; ++i)
        s.left.push_back((float)(amplitude * std::sin(2.0 * kPi * frequency * i / kRate)));
    s.right = std::vector<float>((size_t)length, 0.0f);
    return s;
}

// Noise with loud bursts: most intervals cannot matter, a few do.
Stereo burstyNoise(int length, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> gaussian(0.0f, 0.05f);
    Stereo s;
    for (int i = 0; i < length; ++i)
    {
        const float gain = (i / 700) % 5 == 2 ? 12.0f : 1.0f;
        s.left.push_back(gain * gaussian(random));
        s.right.push_back(gain * gaussian(random));
    }
    return s;
}
} // namespace

TEST(TruePeakResultQueue, MergesEachPairIntoItsLouderValidResult)
{
    struct Case
    {
        const char* name;
        TruePeakResultQueue::Result first, second;
        bool written;
        double value, position;
    };
    const Case cases[] = {
        {"louder second channel", {0.4, 10.2, true, 1}, {0.6, 10.7, true, 1}, true, 0.6, 10.7},
        {"louder first channel", {0.6, 10.2, true, 1}, {0.4, 10.7, true, 1}, true, 0.6, 10.2},
        {"a tie goes to the first channel", {0.5, 10.25, true, 1}, {0.5, 10.75, true, 1}, true, 0.5, 10.25},
        {"only the first is valid", {0.1, 3.0, true, 1}, {0.9, 3.5, false, 1}, true, 0.1, 3.0},
        {"only the second is valid", {0.9, 3.0, false, 1}, {0.1, 3.5, true, 1}, true, 0.1, 3.5},
        {"neither is valid", {0.9, 3.0, false, 1}, {0.8, 3.5, false, 1}, false, 0.0, 0.0},
    };
    for (const auto& c : cases)
    {
        TruePeakResultQueue queue;
        queue.prepare(64);
        queue.restart(1);
        for (int i = 0; i < kStartup; ++i)
            for (int channel = 0; channel < 2; ++channel)
                queue.push(channel, {1.0, 0.0, true, 1});
        queue.push(0, c.first);
        queue.push(1, c.second);

        double value = -1.0, position = -1.0;
        int pairs = 0;
        const int written = queue.consume(&value, &position, 1, 100.0, pairs);
        EXPECT_EQ(pairs, 1) << c.name;
        EXPECT_EQ(written, c.written ? 1 : 0) << c.name;
        if (c.written)
        {
            EXPECT_EQ(value, c.value) << c.name;
            EXPECT_EQ(position, c.position + 100.0) << c.name;
        }
    }
}

TEST(TruePeakResultQueue, LateResultsOfAnEarlierGenerationNeverSurfaceAfterARestart)
{
    TruePeakResultQueue queue;
    queue.prepare(256);
    queue.restart(1);
    for (int i = 0; i < 60; ++i)
        for (int channel = 0; channel < 2; ++channel)
            queue.push(channel, {0.9, (double)i, true, 1});

    // The consumer flushes for generation 2 while a worker is still finishing generation 1: its last
    // results arrive after the flush, interleaved with the first ones of the new generation on the
    // other channel.
    queue.restart(2);
    queue.push(0, {0.95, 60.0, true, 1});
    queue.push(0, {0.96, 61.0, true, 1});
    for (int i = 0; i < kStartup + 5; ++i)
    {
        queue.push(1, {0.1, (double)i, true, 2});
        queue.push(0, {0.1, (double)i, true, 2});
    }
    queue.push(1, {0.97, 62.0, true, 1}); // a late result after new ones cannot happen, but must not pair

    double values[16];
    int pairs = 0;
    const int written = queue.consume(values, nullptr, 16, 0.0, pairs);
    EXPECT_EQ(pairs, 5);
    ASSERT_EQ(written, 5);
    for (int i = 0; i < written; ++i)
        EXPECT_EQ(values[i], 0.1) << i;
    EXPECT_EQ(queue.getSkippedAtStart(), kStartup);
}

TEST(TruePeakTracker, BothModesMeasureTheTruePeakOfKnownSignals)
{
    struct Case
    {
        const char* name;
        Stereo signal;
        double peak, peakPosition, tolerance;
    };
    const int length = 4000;
    const Case cases[] = {
        // Samples of +-0.7071 whose sine crests at 1.0 between them.
        {"quarter-rate sine", quarterRateSine(length, 1.0), 1.0, -1.0, 1e-5},
        {"impulse on the right channel", impulseOnRight(length, 1000, 0.8f), 0.8, 1000.0, 1e-5},
        {"slow sine on the left channel", slowSine(length, 997.0, 0.5), 0.5, -1.0, 1e-4},
    };
    for (const auto mode : {Mode::inlineScan, Mode::worker})
        for (const auto& c : cases)
        {
            const auto collected = measure(mode, c.signal);
            // One result per interval after the start-up ones; values only once the window holds signal.
            EXPECT_EQ(collected.pairs, length - kStartup) << name(mode) << ": " << c.name;
            EXPECT_EQ((int)collected.values.size(), length - kFirstValid) << name(mode) << ": " << c.name;
            EXPECT_NEAR(collected.largest(), c.peak, c.tolerance) << name(mode) << ": " << c.name;
            if (c.peakPosition >= 0.0)
            {
                EXPECT_NEAR(collected.positionOfLargest(), c.peakPosition, 1e-4)
                    << name(mode) << ": " << c.name;
            }
        }
}

TEST(TruePeakTracker, InlineResultsEqualTheWorkerResultsWhereverTheyCanMatter)
{
    const auto signal = burstyNoise(47 * kBlock, 7);
    const auto exact = measure(Mode::worker, signal);
    TruePeakTracker tracker;
    tracker.prepare(kRate, kBlock, true, true);

    std::size_t index = 0;
    std::int64_t equal = 0;
    double values[kBlock], positions[kBlock];
    for (size_t start = 0; start < signal.left.size(); start += kBlock)
    {
        tracker.process(signal.left.data() + start, signal.right.data() + start, kBlock);
        int consumed = 0;
        long long dropped = 0;
        const int written = tracker.consume(values, positions, kBlock, consumed, dropped);

        // The block's largest value is exact. Any other value is exact, or the interval could neither
        // reach the block's maximum nor -0.3 dBFS: then it was left at 0, or its pair holds the other
        // channel's (exact, smaller) value.
        const double blockLargest = written > 0 ? *std::max_element(values, values + written) : 0.0;
        double exactLargest = 0.0;
        for (int i = 0; i < written; ++i)
            exactLargest = std::max(exactLargest, exact.values[index + (size_t)i]);
        EXPECT_EQ(blockLargest, exactLargest) << start;
        for (int i = 0; i < written; ++i, ++index)
        {
            if (values[i] == exact.values[index])
            {
                ++equal;
                EXPECT_EQ(positions[i], exact.positions[index]);
                continue;
            }
            EXPECT_LT(values[i], exact.values[index]) << index;
            EXPECT_LT(exact.values[index], blockLargest) << index;
            EXPECT_LE(exact.values[index], 0.9660508632659912) << index;
        }
    }
    EXPECT_EQ(index, exact.values.size());
    EXPECT_GT(equal, 0);
    // The screen spared the exact search most of the quiet intervals.
    EXPECT_LT(equal, (std::int64_t)index / 2);
}

TEST(TruePeakTracker, DisabledTrackerHoldsNoThreadsAndReturnsNothing)
{
    TruePeakTracker tracker;
    tracker.prepare(kRate, kBlock, false, false);
    EXPECT_FALSE(tracker.isReady());
    EXPECT_EQ(tracker.getRunner(), nullptr);
    EXPECT_EQ(truePeakWorkers(0), 0);

    Collected collected;
    feed(tracker, quarterRateSine(2000, 1.0), collected);
    EXPECT_EQ(collected.pairs, 0);
    double value = 0.0;
    int consumed = -1;
    long long dropped = -1;
    EXPECT_EQ(tracker.consume(&value, nullptr, 1, consumed, dropped), 0);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(dropped, 0);

    tracker.prepare(kRate, kBlock, true, false);
    EXPECT_EQ(truePeakWorkers(2), 2);
    tracker.prepare(kRate, kBlock, true, true);
    EXPECT_EQ(truePeakWorkers(0), 0);
}

TEST(TruePeakTracker, AChunkTheRingsCannotTakeDropsTheGenerationAndTheStreamResumesInPlace)
{
    constexpr int kSmallBlock = 64; // rings of 64 blocks: 4096 samples
    TruePeakTracker tracker;
    tracker.prepare(kRate, kSmallBlock, true, false);
    Collected before;
    feed(tracker, quarterRateSine(1000, 0.5), before, kSmallBlock);
    drainUntil(tracker, before, 1000 - kStartup);
    EXPECT_EQ(before.pairs, 1000 - kStartup);

    // More than 64 blocks at once cannot fit, however quick the workers are.
    const auto tooLong = quarterRateSine(5000, 1.0);
    tracker.process(tooLong.left.data(), tooLong.right.data(), 5000);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ(tracker.getRunner()->getStatistics(channel).overflows, 1);

    double value = 0.0;
    int consumed = -1;
    long long dropped = 0;
    EXPECT_EQ(tracker.consume(&value, nullptr, 1, consumed, dropped), 0);
    EXPECT_EQ(dropped, 5000);
    EXPECT_EQ(tracker.getStatistics().resultsDropped, 5000);

    // The next samples start a clean stream; positions still count from the reset.
    const auto after = impulseOnRight(3000, 1200, 0.7f);
    Collected resumed;
    feed(tracker, after, resumed, kSmallBlock);
    drainUntil(tracker, resumed, 3000 - kStartup);
    EXPECT_EQ(resumed.dropped, 0);
    EXPECT_EQ(resumed.pairs, 3000 - kStartup);
    EXPECT_NEAR(resumed.largest(), 0.7, 1e-5);
    EXPECT_NEAR(resumed.positionOfLargest(), 1000 + 5000 + 1200, 1e-4);
}

TEST(TruePeakTracker, ResultsFromBeforeAResetNeverFollowIt)
{
    // Workers are busy with a loud stretch when the audio thread resets; every result after the reset
    // must describe the quiet signal fed after it, and the two channels must stay paired.
    for (const auto mode : {Mode::worker, Mode::inlineScan})
    {
        TruePeakTracker tracker;
        tracker.prepare(kRate, kBlock, true, mode == Mode::inlineScan);
        const auto loud = quarterRateSine(4 * kBlock, 1.0);
        const auto quiet = quarterRateSine(2 * kBlock, 0.1);
        for (int cycle = 0; cycle < 40; ++cycle)
        {
            Collected discarded;
            feed(tracker, loud, discarded);
            tracker.reset();

            Collected collected;
            feed(tracker, quiet, collected);
            drainUntil(tracker, collected, (std::int64_t)quiet.left.size() - kStartup);
            ASSERT_EQ(collected.pairs, (std::int64_t)quiet.left.size() - kStartup) << name(mode) << cycle;
            ASSERT_NEAR(collected.largest(), 0.1, 1e-5) << name(mode) << " cycle " << cycle;
            // Positions count from the reset.
            ASSERT_LT(*std::max_element(collected.positions.begin(), collected.positions.end()),
                      (double)quiet.left.size())
                << name(mode) << " cycle " << cycle;
        }
    }
}

TEST(TruePeakTracker, HeldTruePeakFallsTwentyFourDecibelsPerSecond)
{
    TruePeakTracker tracker;
    tracker.prepare(kRate, 480, true, true);
    Collected collected;
    feed(tracker, quarterRateSine(4800, 1.0), collected, 480);
    EXPECT_NEAR(tracker.getHeldTruePeak(), 1.0f, 1e-5f);

    // One second of silence, counted in results: the window still holds the sine for its first
    // samples, so let those pass first.
    feed(tracker, Stereo{std::vector<float>(480, 0.0f), std::vector<float>(480, 0.0f)}, collected, 480);
    const float start = tracker.getHeldTruePeak();
    feed(tracker, Stereo{std::vector<float>(48000, 0.0f), std::vector<float>(48000, 0.0f)}, collected, 480);
    EXPECT_NEAR(tracker.getHeldTruePeak() / start, std::pow(10.0, -24.0 / 20.0), 1e-4);
}
