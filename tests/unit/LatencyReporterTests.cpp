#include "processor/LatencyReporter.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testhelpers;

// The audio thread only stores a report; the message thread applies the newest one, and a report that
// arrives while another is being applied is applied too.
TEST(LatencyReporter, MessageThreadAppliesTheNewestReportAndLosesNone)
{
    SorvantaAudioProcessor host;
    LatencyReporter reporter(host);
    EXPECT_FALSE(reporter.isApplyPending());
    EXPECT_EQ(reporter.getReported(), -1);

    reporter.report(0); // differs from "never reported": the host is told even about 0
    EXPECT_TRUE(reporter.isApplyPending());
    reporter.applyPending();
    EXPECT_FALSE(reporter.isApplyPending());

    reporter.report(64);
    reporter.report(9216);
    EXPECT_EQ(reporter.getApplied(), 0);
    reporter.applyPending();
    EXPECT_EQ(host.getLatencySamples(), 9216);
    EXPECT_EQ(reporter.getApplied(), 9216);

    reporter.report(9216); // unchanged: nothing to apply
    EXPECT_FALSE(reporter.isApplyPending());

    // Reports from another thread while this one applies: the last value always arrives.
    std::thread audio(
        [&]
        {
            for (int i = 1; i <= 2000; ++i)
                reporter.report(i);
        });
    while (reporter.getReported() != 2000)
        reporter.applyPending();
    audio.join();
    reporter.applyPending();
    EXPECT_FALSE(reporter.isApplyPending());
    EXPECT_EQ(host.getLatencySamples(), 2000);
}

// Without an explicit call, the message loop picks a report up: at once after a preparation, within
// the poll period after an audio-thread report.
TEST(LatencyReporter, MessageLoopDeliversBothKindsOfReport)
{
    SorvantaAudioProcessor host;
    LatencyReporter reporter(host);
    reporter.reportFromPreparation(1024);
    EXPECT_TRUE(pumpMessagesUntil([&] { return host.getLatencySamples() == 1024; }));
    reporter.report(512);
    EXPECT_TRUE(pumpMessagesUntil([&] { return host.getLatencySamples() == 512; }));
    EXPECT_FALSE(reporter.isApplyPending());
}
