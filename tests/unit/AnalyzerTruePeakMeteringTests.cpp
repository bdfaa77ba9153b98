#include "analysis/KestranoAnalyzer.h"
#include "support/ThreadCount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using kestrano::dsp::DeliveryWindow;
using kestrano::dsp::MeterEvent;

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
constexpr int kBlock = 480;

// A stereo sine at a quarter of the sample rate whose samples are +-sqrt(1/2) of `amplitude`: the
// true peak is `amplitude`, 3 dB above the sample peak. A raised-cosine fade over the last `fade`
// samples ends it without the overshoot of a sudden stop.
juce::AudioBuffer<float> quarterRateSine(int length, double amplitude, int fade = 0)
{
    juce::AudioBuffer<float> buffer(2, length);
    for (int i = 0; i < length; ++i)
    {
        const int intoFade = i - (length - fade);
        const double envelope = intoFade < 0 ? 1.0 : 0.5 * (1.0 + std::cos(kPi * (intoFade + 1) / fade));
        for (int c = 0; c < 2; ++c)
            buffer.setSample(c, i, (float)(envelope * amplitude * std::cos(0.5 * kPi * (i + 0.5))));
    }
    return buffer;
}

// Worker threads keep up with real time, not with a test that feeds as fast as it can (and not at
// all under a race checker): before each block, let them work off all but a few blocks.
void letWorkersCatchUp(const KestranoAnalyzer& analyzer, bool isInputPass, int pendingBlocks = 8)
{
    const auto* runner = analyzer.getTruePeakTracker(isInputPass ? 0 : 1).getRunner();
    if (runner == nullptr)
        return;
    for (int channel = 0; channel < runner->getNumChannels(); ++channel)
        for (;;)
        {
            const auto statistics = runner->getStatistics(channel);
            if (statistics.samplesWritten - statistics.samplesProcessed - statistics.samplesSkipped <=
                pendingBlocks * kBlock)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
}

void push(KestranoAnalyzer& analyzer, const juce::AudioBuffer<float>& buffer, bool isInputPass)
{
    for (int start = 0; start < buffer.getNumSamples(); start += kBlock)
    {
        letWorkersCatchUp(analyzer, isInputPass);
        const int length = std::min(kBlock, buffer.getNumSamples() - start);
        analyzer.pushBlock(
            juce::AudioBuffer<float>(const_cast<float* const*>(buffer.getArrayOfReadPointers()),
                                     buffer.getNumChannels(), start, length),
            isInputPass);
    }
}

DeliveryWindow::Summary overall(const KestranoAnalyzer& analyzer)
{
    DeliveryWindow::Summary summary;
    EXPECT_TRUE(analyzer.getOutputStatistics().readOverallWindow(summary));
    return summary;
}
} // namespace

TEST(AnalyzerTruePeak, OutputTruePeakReachesTheSummariesMetersAndOverEvents)
{
    const double amplitude = 1.05; // +0.42 dBTP, while no sample exceeds 0.75
    const double expectedDb = 20.0 * std::log10(amplitude);
    for (const bool inlineMode : {true, false})
    {
        const char* mode = inlineMode ? "inline" : "worker";
        KestranoAnalyzer::Options options;
        options.outputTruePeak = true;
        options.truePeakInline = inlineMode;
        KestranoAnalyzer analyzer;
        analyzer.setOptions(options);
        analyzer.prepare(kRate, kBlock);

        constexpr int kTone = 24000, kFade = 480;
        push(analyzer, quarterRateSine(kTone, amplitude, kFade), false);
        // 600 ms of silence. Workers deliver late: once they are done, one more sample takes in the results
        // of everything before it.
        push(analyzer, quarterRateSine(60 * kBlock, 0.0), false);
        letWorkersCatchUp(analyzer, false, 0);
        push(analyzer, quarterRateSine(1, 0.0), false);
        EXPECT_GE(analyzer.getTruePeakTracker(1).getStatistics().resultsConsumed, kTone + 60 * kBlock - 47)
            << mode;
        const auto& events = analyzer.getOutputStatistics().getEvents();

        const auto summary = overall(analyzer);
        EXPECT_TRUE(summary.truePeakSet) << mode;
        EXPECT_NEAR(summary.truePeakLinear, amplitude, 1e-4) << mode;
        EXPECT_NEAR(summary.truePeakDb, expectedDb, 1e-3) << mode;
        EXPECT_LT(summary.truePeakSeconds, 0.5) << mode;
        EXPECT_TRUE(summary.truePeakCoverage) << mode;
        EXPECT_EQ(summary.truePeakOverEvents, 1) << mode;
        // Every other interval crests above full scale (those between samples of one sign), from the first
        // valid one until the fade.
        EXPECT_GE(summary.truePeakOverResults, (kTone - kFade - 95) / 2) << mode;
        EXPECT_LE(summary.truePeakOverResults, (kTone - 95) / 2 + 1) << mode;

        ASSERT_EQ(events.getTotalCount(), 1) << mode;
        const auto& event = events.fromOldest(0);
        EXPECT_EQ(event.kind, MeterEvent::truePeakOver) << mode;
        EXPECT_NEAR(event.value, expectedDb, 1e-3) << mode;
        EXPECT_TRUE(event.nearStart) << mode;
        EXPECT_TRUE(event.closed) << mode;
        // From the first valid result until the fade takes the crests below -0.3 dBFS.
        EXPECT_GT(event.durationSeconds, (kTone - kFade - 95) / kRate) << mode;
        EXPECT_LT(event.durationSeconds, kTone / kRate) << mode;

        // The latest 400 ms are silent; the latest 3 s still hold the tone.
        const auto& statistics = analyzer.getOutputStatistics();
        EXPECT_EQ(statistics.getTruePeakMomentaryDb(), -144.0f) << mode;
        EXPECT_NEAR(statistics.getTruePeakShortTermDb(), expectedDb, 1e-3) << mode;
    }
}

TEST(AnalyzerTruePeak, InputPassKeepsOnlyItsHeldTruePeak)
{
    KestranoAnalyzer::Options options;
    options.inputTruePeak = true;
    options.truePeakInline = true;
    KestranoAnalyzer analyzer;
    analyzer.setOptions(options);
    analyzer.prepare(kRate, kBlock);
    EXPECT_FALSE(analyzer.getTruePeakTracker(1).isReady());

    push(analyzer, quarterRateSine(4800, 0.9), true);
    EXPECT_NEAR(analyzer.getTruePeakTracker(0).getHeldTruePeak(), 0.9f, 1e-5f);
    EXPECT_FALSE(overall(analyzer).truePeakSet);

    // A new preparation clears it with the other meters.
    analyzer.prepare(kRate, kBlock);
    analyzer.pushBlock(juce::AudioBuffer<float>(2, 0), true);
    EXPECT_EQ(analyzer.getTruePeakTracker(0).getHeldTruePeak(), 0.0f);
}

TEST(AnalyzerTruePeak, OptionsOffAsConstructedHoldNoTrackerAndNoThread)
{
    KestranoAnalyzer analyzer;
    analyzer.prepare(kRate, kBlock);
    for (int pass = 0; pass < 2; ++pass)
    {
        EXPECT_FALSE(analyzer.getTruePeakTracker(pass).isReady());
        EXPECT_EQ(analyzer.getTruePeakTracker(pass).getRunner(), nullptr);
    }
    EXPECT_EQ(truePeakWorkers(0), 0);

    KestranoAnalyzer::Options options;
    options.inputTruePeak = options.outputTruePeak = true;
    analyzer.setOptions(options);
    analyzer.prepare(kRate, kBlock);
    EXPECT_EQ(truePeakWorkers(4), 4);

    analyzer.setOptions({});
    analyzer.prepare(kRate, kBlock);
    EXPECT_EQ(truePeakWorkers(0), 0);
}
