#include "presets/DefaultParameterTreeHost.h"
#include "processor/PluginProcessor.h"
#include "processor/Ramps.h"
#include "processor/StateChangeService.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testhelpers;

namespace
{
constexpr int kBlock = 512;

// The service with a duck ramp driven as the audio callback drives it: one hand-off per block, then
// one step of the ramp per sample.
struct DuckFixture : ::testing::Test
{
    SorvantaPresets::DefaultParameterTreeHost parameters{SorvantaParams::createParameterLayout()};
    juce::CriticalSection stateLock;
    StateChangeService service{parameters.getParameterTree(), stateLock};
    juce::LinearSmoothedValue<float> duckGain;
    int changesRun = 0;

    void prepare(double rate)
    {
        Ramps::rest(duckGain, Ramps::switchLength(rate), 1.0f);
        service.prepareForPlayback();
    }

    // Runs `samples` samples of audio in blocks and answers the duck gain per sample.
    std::vector<float> run(int samples, int block = kBlock)
    {
        std::vector<float> gains;
        for (int start = 0; start < samples; start += block)
        {
            service.audioHandoff(duckGain);
            for (int i = start; i < juce::jmin(samples, start + block); ++i)
                gains.push_back(duckGain.getNextValue());
        }
        return gains;
    }

    bool request()
    {
        return service.request([this] { ++changesRun; });
    }
};

int duckLength(double rate)
{
    return (int)std::floor(0.015 * rate);
}
} // namespace

// The fade-out reaches silence after floor(0.015 r) samples, the change runs on the next timer tick
// and never before silence, and the fade back in takes the same length.
TEST_F(DuckFixture, FadesOutRunsAtSilenceAndFadesBackIn)
{
    for (const double rate : {44100.0, 48000.0})
    {
        SCOPED_TRACE(rate);
        prepare(rate);
        const int block = rate == 48000.0 ? kBlock : 300;
        const int length = duckLength(rate);
        changesRun = 0;
        run(block, block);

        ASSERT_TRUE(request());
        const auto fadeOut = run(length + 2 * block, block);
        for (int n = 0; n < length + 2 * block; ++n)
        {
            const float expected = juce::jmax(0.0f, 1.0f - (float)(n + 1) / (float)length);
            ASSERT_NEAR(fadeOut[(size_t)n], expected, 2e-4f) << "sample " << n;
        }
        EXPECT_EQ(changesRun, 0) << "the change runs on the message thread only";

        pumpMessagesUntil([&] { return changesRun == 1; });
        EXPECT_EQ(changesRun, 1);

        const auto fadeIn = run(length + block, block);
        for (int n = 0; n < length + block; ++n)
        {
            const float expected = juce::jmin(1.0f, (float)(n + 1) / (float)length);
            ASSERT_NEAR(fadeIn[(size_t)n], expected, 2e-4f) << "sample " << n;
        }
    }
}

TEST_F(DuckFixture, RefusesWhileAChangeIsPendingOrStillHeldDown)
{
    prepare(48000.0);
    run(kBlock);

    ASSERT_TRUE(request());
    EXPECT_FALSE(request()) << "queued";
    run(2 * kBlock);
    EXPECT_FALSE(request()) << "fading out";
    run(kBlock);
    EXPECT_FALSE(request()) << "silent";

    pumpMessagesUntil([&] { return changesRun == 1; });
    EXPECT_EQ(changesRun, 1);
    EXPECT_FALSE(request()) << "released, the audio thread has not begun the fade back in";

    // Once the fade-in has begun a request is taken, and the fade-out starts from the partial gain.
    const auto partialFadeIn = run(100);
    ASSERT_TRUE(request());
    const auto fadeOut = run(kBlock);
    const float start = partialFadeIn.back();
    EXPECT_NEAR(start, 100.0f / 720.0f, 1e-4f);
    EXPECT_NEAR(fadeOut[0], start - start / 720.0f, 1e-4f);
    EXPECT_LT(fadeOut[kBlock - 1], fadeOut[0]);

    run(2 * kBlock);
    pumpMessagesUntil([&] { return changesRun == 2; });
    EXPECT_EQ(changesRun, 2);
}

TEST_F(DuckFixture, PreparationWhileAChangeWaitsFadesOutAgainFromFullGain)
{
    prepare(48000.0);
    run(kBlock);
    ASSERT_TRUE(request());
    run(3 * kBlock); // silent, but the timer has not run yet

    prepare(48000.0);
    const auto fadeOut = run(1024, 256);
    EXPECT_NEAR(fadeOut[0], 1.0f - 1.0f / 720.0f, 1e-4f);
    EXPECT_NEAR(fadeOut[718], 1.0f / 720.0f, 1e-4f);
    EXPECT_EQ(fadeOut[719], 0.0f);
    EXPECT_EQ(changesRun, 0);

    pumpMessagesUntil([&] { return changesRun == 1; });
    EXPECT_EQ(changesRun, 1);
}

// Without audio blocks a change must not stay queued for ever (no device, or a stopped host).
TEST_F(DuckFixture, RunsDirectlyWhenNoAudioArrives)
{
    ASSERT_TRUE(request()) << "unprepared";
    EXPECT_EQ(changesRun, 1);

    prepare(48000.0);
    ASSERT_TRUE(request()) << "prepared, but no block processed yet";
    EXPECT_EQ(changesRun, 2);

    run(kBlock);
    ASSERT_TRUE(request());
    EXPECT_EQ(changesRun, 2);
    // The host stops delivering blocks before the fade-out completed: the change runs all the same.
    EXPECT_TRUE(pumpMessagesUntil([&] { return changesRun == 3; }));

    // When audio comes back the output is released, not held at silence.
    const auto gains = run(2 * kBlock);
    EXPECT_FLOAT_EQ(gains.back(), 1.0f);
    ASSERT_TRUE(request());
}

//==============================================================================
namespace
{
struct UndoFixture : ::testing::Test
{
    SorvantaAudioProcessor processor;

    void SetUp() override
    {
        processor.apvts.copyState();
        processor.undoManager.clearUndoHistory();
    }

    juce::RangedAudioParameter& parameter(const juce::String& id)
    {
        return *processor.apvts.getParameter(id);
    }

    void set(const juce::String& id, float plain)
    {
        auto& p = parameter(id);
        p.setValueNotifyingHost(p.convertTo0to1(plain));
    }

    void tap(const juce::String& id, float plain)
    {
        parameter(id).beginChangeGesture();
        set(id, plain);
        parameter(id).endChangeGesture();
    }

    float value(const juce::String& id) { return processor.apvts.getRawParameterValue(id)->load(); }

    int undoSteps()
    {
        processor.apvts.copyState(); // let the tree record what it has not yet
        return processor.undoManager.getUndoDescriptions().size();
    }
};
} // namespace

// Two quick taps must not merge, even though the tree records changes only on its own timer.
TEST_F(UndoFixture, EachOutermostGestureIsOneStep)
{
    tap("band1Gain", 3.0f);
    tap("band2Gain", -2.0f);
    EXPECT_EQ(undoSteps(), 2);

    // Overlapping gestures (a node drag moving frequency and gain) share one step.
    parameter("band3Freq").beginChangeGesture();
    parameter("band3Gain").beginChangeGesture();
    set("band3Freq", 800.0f);
    set("band3Gain", 4.0f);
    parameter("band3Gain").endChangeGesture();
    parameter("band3Freq").endChangeGesture();
    EXPECT_EQ(undoSteps(), 3);

    processor.undoManager.undo();
    EXPECT_FLOAT_EQ(value("band3Gain"), 0.0f);
    EXPECT_FLOAT_EQ(value("band3Freq"), 500.0f);
    EXPECT_FLOAT_EQ(value("band2Gain"), -2.0f);
}

TEST_F(UndoFixture, GestureEndWithoutStartDoesNotSwallowTheNextStep)
{
    parameter("band1Gain").endChangeGesture();
    parameter("band1Gain").endChangeGesture();
    tap("band1Gain", 3.0f);
    tap("band1Gain", 5.0f);
    EXPECT_EQ(undoSteps(), 2);
}

TEST_F(UndoFixture, SingleUndoStepGathersEveryChangeUnderItsName)
{
    tap("band1Gain", 1.0f);
    processor.performAsSingleUndoStep("Load Preset: Master - Air",
                                      [this]
                                      {
                                          tap("band1Gain", 6.0f);
                                          tap("band4Gain", -3.0f);
                                          tap("tiltGain", 2.0f);
                                      });
    // Recorded at once, so a tap right after does not join the named step.
    tap("band5Gain", 2.0f);

    ASSERT_EQ(undoSteps(), 3);
    const auto names = processor.undoManager.getUndoDescriptions();
    EXPECT_EQ(names[1], "Load Preset: Master - Air");

    processor.undoManager.undo();
    processor.undoManager.undo();
    EXPECT_FLOAT_EQ(value("band1Gain"), 1.0f);
    EXPECT_FLOAT_EQ(value("band4Gain"), 0.0f);
    EXPECT_FLOAT_EQ(value("tiltGain"), 0.0f);
    EXPECT_FLOAT_EQ(value("band5Gain"), 0.0f);
}
