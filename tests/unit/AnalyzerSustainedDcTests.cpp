#include "analysis/DeliveryWindow.h"
#include "analysis/KestranoAnalyzer.h"
#include "analysis/SustainedDcFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using kestrano::dsp::DeliveryWindow;
using kestrano::dsp::SustainedDcFilter;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

// A whole-run summary of the analyzer's output.
DeliveryWindow::Summary overall(const KestranoAnalyzer& analyzer)
{
    DeliveryWindow::Summary summary;
    EXPECT_TRUE(analyzer.getOutputStatistics().readOverallWindow(summary));
    return summary;
}

// Feeds `count` samples of `left` and `right` levels as output blocks of at most kBlock.
void feedLevels(KestranoAnalyzer& analyzer, float left, float right, std::int64_t count)
{
    juce::AudioBuffer<float> block(2, kBlock);
    block.clear();
    while (count > 0)
    {
        const int length = (int)std::min<std::int64_t>(count, kBlock);
        for (int i = 0; i < length; ++i)
        {
            block.setSample(0, i, left);
            block.setSample(1, i, right);
        }
        analyzer.pushBlock(juce::AudioBuffer<float>(block.getArrayOfWritePointers(), 2, length), false);
        count -= length;
    }
}

KestranoAnalyzer::Options watching(double windowSeconds)
{
    KestranoAnalyzer::Options options;
    options.output.sustainedDcWindowSeconds = windowSeconds;
    return options;
}
} // namespace

TEST(SustainedDc, FilterIsThreeMovingAveragesThatSettleIn3LMinus2Samples)
{
    SustainedDcFilter filter;
    filter.prepare(1.0, 30.0); // L = 10
    ASSERT_EQ(filter.getLength(), 10);
    ASSERT_EQ(filter.getSettlingSamples(), 28);

    // A step reaches the output in full after 3L - 2 samples, and not before.
    for (int n = 1; n <= 40; ++n)
    {
        const double out = filter.push(0, 0.25);
        if (n < 28)
        {
            EXPECT_LT(out, 0.25) << n;
        }
        else
        {
            EXPECT_DOUBLE_EQ(out, 0.25) << n;
        }
        EXPECT_EQ(filter.push(1, 0.0), 0.0); // the channels are independent
    }
    // After a stretch of zeros as long as the cascade, the output is exactly 0 again, rounding and all.
    for (int n = 0; n < 28; ++n)
        filter.push(0, 0.0);
    EXPECT_EQ(filter.push(0, 0.0), 0.0);

    // Off: holds nothing and returns 0.
    for (double seconds : {0.0, -1.0, std::numeric_limits<double>::infinity()})
    {
        filter.prepare(seconds, kRate);
        EXPECT_EQ(filter.getLength(), 0);
        EXPECT_EQ(filter.push(0, 0.5), 0.0);
    }
}

TEST(SustainedDc, RunsOfOneSignMustLastTheMinimumAfterTheWarmUp)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<double> estimates;
        int sustainedAfter; // samples counted when the summary first reads sustained, 0 for never
        double largest;
        std::int64_t largestAt;
    };
    // Warm-up 2 samples, minimum run 3: a run starting at the first counted sample (index 1) is flagged
    // once four samples are counted.
    const Case cases[] = {
        {"steady", {1, 1, 1, 1, 1}, 4, 1.0, 3},
        {"sign change restarts", {1, 1, -1, -1, -1, -1}, 5, -1.0, 4},
        {"a non-finite estimate restarts", {1, 1, 1, nan, 2, 2, 2, 2}, 7, 2.0, 6},
        {"zero restarts", {1, 1, 1, 0, 2, 2, 2, 2}, 7, 2.0, 6},
        {"the largest of a flagged run", {1, 1, 1, 1, 3, 2}, 4, 3.0, 4},
        {"too short", {1, 1, 1, -1, -1, 1, 1}, 0, 0.0, 0},
    };
    for (const auto& c : cases)
    {
        DeliveryWindow window;
        window.clear();
        int sustainedAfter = 0;
        for (size_t i = 0; i < c.estimates.size(); ++i)
        {
            window.noteSustainedDc(c.estimates[i], 0.0, 2, 3);
            if (sustainedAfter == 0 && window.current().sustainedDc)
                sustainedAfter = (int)i + 1;
        }
        EXPECT_EQ(sustainedAfter, c.sustainedAfter) << c.name;
        window.copySustainedDc(1.0);
        const auto& left = window.current().sustainedDcChannels[0];
        EXPECT_EQ(left.set, c.sustainedAfter > 0) << c.name;
        EXPECT_EQ(left.value, (float)c.largest) << c.name;
        EXPECT_EQ(left.seconds, (double)c.largestAt) << c.name;
        EXPECT_FALSE(window.current().sustainedDcChannels[1].set) << c.name;
    }
}

TEST(SustainedDc, SmallOffsetBecomesSustainedAfterWarmUpAndMinimumRun)
{
    KestranoAnalyzer analyzer;
    analyzer.setOptions(watching(3.0));
    analyzer.prepare(kRate, kBlock);
    ASSERT_TRUE(analyzer.getOutputStatistics().isSustainedDcWatched());

    // L = 48000: the filter settles in 143998 samples (the warm-up), then a run must last as long: the
    // run starts on the first sample after the warm-up and is flagged 143998 samples later.
    constexpr std::int64_t kSustainedAfter = 287995;
    const float offset = 0.01f;
    feedLevels(analyzer, offset, 0.0f, kSustainedAfter - 1);
    EXPECT_FALSE(overall(analyzer).sustainedDc);
    EXPECT_FALSE(overall(analyzer).sustainedDcReady);
    feedLevels(analyzer, offset, 0.0f, 1);
    auto summary = overall(analyzer);
    EXPECT_TRUE(summary.sustainedDc);
    EXPECT_TRUE(summary.sustainedDcReady);
    EXPECT_FALSE(summary.sustainedDcChannels[1].set);

    // The left maximum follows the estimate: a one-pole (time constant 2 s) of the offset, then three
    // moving averages of L samples, which scale its decaying part by G^3 with G the mean of a^-k over L.
    const double a = std::exp(-1.0 / (2.0 * kRate));
    const double length = 48000.0;
    const double g = (std::pow(a, -length) - 1.0) / (length * (1.0 / a - 1.0));
    const auto expected = [&](double samples)
    {
        return (double)offset * (1.0 - std::pow(a, samples) * g * g * g);
    };
    EXPECT_NEAR(summary.sustainedDcChannels[0].magnitude, expected((double)kSustainedAfter), 1e-9);
    EXPECT_EQ(summary.sustainedDcChannels[0].seconds, (double)(kSustainedAfter - 1) / kRate);

    feedLevels(analyzer, offset, 0.0f, 20 * (std::int64_t)kRate - kSustainedAfter);
    summary = overall(analyzer);
    EXPECT_NEAR(summary.sustainedDcChannels[0].magnitude, expected(20 * kRate), 1e-9);
    EXPECT_GT(summary.sustainedDcChannels[0].magnitude, 0.0099f);
    EXPECT_EQ(summary.sustainedDcChannels[0].value, summary.sustainedDcChannels[0].magnitude);
}

TEST(SustainedDc, OffAsConstructedChangesNoSummary)
{
    KestranoAnalyzer analyzer;
    analyzer.prepare(kRate, kBlock);
    EXPECT_FALSE(analyzer.getOutputStatistics().isSustainedDcWatched());
    feedLevels(analyzer, 0.5f, -0.5f, 10 * (std::int64_t)kRate);
    const auto summary = overall(analyzer);
    EXPECT_FALSE(summary.sustainedDc);
    EXPECT_FALSE(summary.sustainedDcReady);
    EXPECT_FALSE(summary.sustainedDcChannels[0].set);
    EXPECT_FALSE(summary.sustainedDcChannels[1].set);
    // The slow estimate itself still runs.
    EXPECT_GT(analyzer.getOutputStatistics().getDcEstimate(0), 0.4);
}

TEST(SustainedDc, EventOpensOnAFlaggedRunAboveItsThresholdAndClosesAfterTheOffsetFades)
{
    auto options = watching(0.3); // L = 4800: warm-up and minimum run of 14398 samples
    options.output.sustainedDcEvents = {true, 0.005f, 0.004f, 0.1};
    KestranoAnalyzer analyzer;
    analyzer.setOptions(options);
    analyzer.prepare(kRate, kBlock);

    const auto& events = analyzer.getOutputStatistics().getEvents();
    feedLevels(analyzer, 0.0f, 0.02f, 4 * (std::int64_t)kRate);
    ASSERT_EQ(events.getTotalCount(), 1);
    const auto& event = events.fromOldest(0);
    EXPECT_EQ(event.kind, kestrano::dsp::MeterEvent::sustainedDc);
    // It reaches back to where the run began, the first sample after the warm-up.
    EXPECT_DOUBLE_EQ(event.startSeconds, 14397.0 / kRate);
    EXPECT_GE(event.value, 0.005f);
    EXPECT_FALSE(event.closed);

    // Silence: the estimate decays with its 2 s time constant below the closing threshold.
    feedLevels(analyzer, 0.0f, 0.0f, 20 * (std::int64_t)kRate);
    EXPECT_EQ(events.getTotalCount(), 1);
    EXPECT_TRUE(event.closed);
    EXPECT_GT(event.durationSeconds, 4.0);
}
