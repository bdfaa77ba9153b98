#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/ReferenceFilters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testhelpers;
using namespace referencefilters;

namespace
{
// The 24 points the compensation averages: 20 Hz to 20 kHz, evenly spaced on a logarithmic axis.
double queryFrequency(int i)
{
    return 20.0 * std::pow(1000.0, i / 23.0);
}

struct AutoGainFixture : ::testing::Test
{
    SorvantaAudioProcessor processor;

    void set(const juce::String& id, float plain) { setParameter(processor, id, plain); }

    float compensation() const { return processor.autoGainCompensationDb.load(); }

    // The value the 33 ms timer publishes after the parameters changed: waits for the published value
    // to move away from `before` (timers run late on a loaded machine).
    float compensationAfterTimer(float before)
    {
        EXPECT_TRUE(pumpMessagesUntil([&] { return compensation() != before; }))
            << "the timer never recomputed the compensation";
        return compensation();
    }
};
} // namespace

// Every section of the default setting is an identity (0 dB bells, a flat tilt).
TEST_F(AutoGainFixture, DefaultsNeedNoCompensation)
{
    EXPECT_NEAR(compensation(), 0.0f, 1e-4f);
}

// One +18 dB bell of Q 10 centred on a query point: that point reads exactly +18 dB, the others a
// little boost (the contour law narrows the bell to Q 6.99), so the mean lies just above 18 / 24 dB.
TEST_F(AutoGainFixture, OneNarrowBellRaisesTheMeanByItsShareOfTheQueryPoints)
{
    const double centre = queryFrequency(13); // 992.39 Hz
    set("band3Freq", (float)centre);
    set("band3Gain", 18.0f);
    set("band3Q", 10.0f);
    const float narrow = compensationAfterTimer(0.0f);

    const double q = contouredQ(10.0, 18.0, false);
    double sumDb = 0.0;
    for (int i = 0; i < 24; ++i)
        sumDb += 20.0 * std::log10(cookbookBell(queryFrequency(i), std::round(centre * 100.0) / 100.0, 18.0,
                                                q, 44100.0));
    EXPECT_NEAR(narrow, -sumDb / 24.0, 1e-3);
    EXPECT_LT(narrow, -18.0f / 24.0f);
    EXPECT_GT(narrow, -1.0f);

    // While a band is auditioned only the auditioned bands count: band 1 is flat, so nothing is left
    // to compensate.
    set("band1Audition", 1.0f);
    EXPECT_NEAR(compensationAfterTimer(narrow), 0.0f, 1e-4f);
}

// Six bells at +18 dB with Q 0.1 lift the whole range by far more than 24 dB: the clamp holds.
TEST_F(AutoGainFixture, ClampsAtTwentyFourDecibels)
{
    for (int band = 1; band <= 6; ++band)
    {
        if (band == 1 || band == 6)
            set(SorvantaParams::bandType(band), 2.0f);
        set(SorvantaParams::bandGain(band), 18.0f);
        set(SorvantaParams::bandQ(band), 0.1f);
    }
    EXPECT_FLOAT_EQ(compensationAfterTimer(0.0f), -24.0f);
}

// Before the host sets a rate the curve is taken at 44.1 kHz; the preparation recomputes at the real
// rate, and a restore or an A/B switch recomputes at once.
TEST_F(AutoGainFixture, RecomputedByPreparationRestoreAndSwitch)
{
    set("band6Type", 1.0f); // high shelf
    set("band6Freq", 16000.0f);
    set("band6Gain", 12.0f);
    const auto expectedAt = [](double rate)
    {
        const double q = contouredQ(0.71, 12.0, false);
        double sumDb = 0.0;
        for (int i = 0; i < 24; ++i)
            sumDb += 20.0 * std::log10(cookbookShelf(false, std::min(queryFrequency(i), rate / 2.0 - 1.0),
                                                     16000.0, 12.0, q, rate));
        return -sumDb / 24.0;
    };
    const float at44 = compensationAfterTimer(0.0f);
    EXPECT_NEAR(at44, expectedAt(44100.0), 1e-3);

    processor.setRateAndBufferSizeDetails(96000.0, 512);
    processor.prepareToPlay(96000.0, 512);
    const float at96 = compensation();
    EXPECT_NEAR(at96, expectedAt(96000.0), 1e-3);
    EXPECT_GT(std::abs(at96 - at44), 0.01f);

    juce::MemoryBlock withShelf;
    processor.getStateInformation(withShelf);
    set("band6Gain", 0.0f);
    compensationAfterTimer(at96);
    processor.setStateInformation(withShelf.getData(), (int)withShelf.getSize());
    EXPECT_NEAR(compensation(), at96, 1e-4f);

    ASSERT_TRUE(processor.toggleABCompare()); // no audio yet: runs at once, onto the default slot B
    EXPECT_NEAR(compensation(), 0.0f, 1e-4f);
}
