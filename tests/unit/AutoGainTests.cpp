#include "dsp/EQCurve.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testhelpers;

namespace
{
using Bands = std::array<SorvantaDSP::BandDisplayParams, 6>;

Bands defaultBands()
{
    Bands bands{};
    const float frequencies[] = {60.0f, 150.0f, 500.0f, 1500.0f, 4000.0f, 10000.0f};
    for (size_t i = 0; i < bands.size(); ++i)
    {
        bands[i].frequency = frequencies[i];
        bands[i].type = 2; // every band starts as a bell
        bands[i].order = 4;
    }
    return bands;
}

// The compensation written out from its definition: minus the mean of the combined response at 24
// log-spaced points from 20 Hz to 20 kHz, within +-24 dB.
float expectedCompensation(const Bands& bands, float tiltFrequency, float tiltGainDb, double rate)
{
    std::vector<float> frequencies;
    for (int i = 0; i < 24; ++i)
        frequencies.push_back((float)(20.0 * std::pow(1000.0, i / 23.0)));
    const auto response =
        SorvantaDSP::computeCombinedMagnitudeDb(bands, tiltFrequency, tiltGainDb, false, frequencies, rate);
    double sum = 0.0;
    for (float value : response)
        sum += value;
    return juce::jlimit(-24.0f, 24.0f, (float)(-sum / 24.0));
}

struct AutoGainFixture : ::testing::Test
{
    SorvantaAudioProcessor processor;

    void set(const juce::String& id, float plain) { setParameter(processor, id, plain); }

    float compensationAfterTimer()
    {
        pumpMessages(120);
        return processor.autoGainCompensationDb.load();
    }
};
} // namespace

TEST_F(AutoGainFixture, DefaultsNeedNoCompensation)
{
    EXPECT_NEAR(processor.autoGainCompensationDb.load(),
                expectedCompensation(defaultBands(), 1000.0f, 0.0f, 44100.0), 1e-4f);
    EXPECT_NEAR(compensationAfterTimer(), 0.0f, 0.05f);
}

TEST_F(AutoGainFixture, FollowsTheMeanResponseWithinTheTimerPeriod)
{
    // A narrow +18 dB bell raises the mean only a little.
    set("band3Freq", 1000.0f);
    set("band3Gain", 18.0f);
    set("band3Q", 10.0f);
    auto bands = defaultBands();
    bands[2].frequency = 1000.0f;
    bands[2].gainDb = 18.0f;
    bands[2].q = 10.0f;
    const float narrow = compensationAfterTimer();
    EXPECT_NEAR(narrow, expectedCompensation(bands, 1000.0f, 0.0f, 44100.0), 1e-3f);
    EXPECT_LT(narrow, 0.0f);
    EXPECT_GT(narrow, -1.0f);

    // Auditioning a band counts only the auditioned bands.
    set("band2Gain", -12.0f);
    set("tiltGain", 4.0f);
    set("band3Audition", 1.0f);
    bands[1].gainDb = -12.0f;
    bands[2].audition = true;
    EXPECT_NEAR(compensationAfterTimer(), expectedCompensation(bands, 1000.0f, 4.0f, 44100.0), 1e-3f);
}

TEST_F(AutoGainFixture, ClampsAtTwentyFourDecibels)
{
    for (int band = 1; band <= 6; ++band)
    {
        if (band == 1 || band == 6)
            set(SorvantaParams::bandType(band), 2.0f);
        set(SorvantaParams::bandGain(band), 18.0f);
        set(SorvantaParams::bandQ(band), 0.1f);
    }
    EXPECT_FLOAT_EQ(compensationAfterTimer(), -24.0f);
}

// Before the host sets a rate the curve is taken at 44.1 kHz; the preparation recomputes at the real
// rate, and a restore or an A/B switch recomputes at once.
TEST_F(AutoGainFixture, RecomputedByPreparationRestoreAndSwitch)
{
    set("band6Type", 1.0f); // high shelf
    set("band6Freq", 16000.0f);
    set("band6Gain", 12.0f);
    auto bands = defaultBands();
    bands[5].type = 3;
    bands[5].frequency = 16000.0f;
    bands[5].gainDb = 12.0f;
    const float at44 = compensationAfterTimer();
    EXPECT_NEAR(at44, expectedCompensation(bands, 1000.0f, 0.0f, 44100.0), 1e-3f);

    processor.setRateAndBufferSizeDetails(96000.0, 512);
    processor.prepareToPlay(96000.0, 512);
    const float at96 = processor.autoGainCompensationDb.load();
    EXPECT_NEAR(at96, expectedCompensation(bands, 1000.0f, 0.0f, 96000.0), 1e-3f);
    EXPECT_GT(std::abs(at96 - at44), 0.01f);

    juce::MemoryBlock withShelf;
    processor.getStateInformation(withShelf);
    set("band6Gain", 0.0f);
    compensationAfterTimer();
    processor.setStateInformation(withShelf.getData(), (int)withShelf.getSize());
    EXPECT_NEAR(processor.autoGainCompensationDb.load(), at96, 1e-4f);

    ASSERT_TRUE(processor.toggleABCompare()); // no audio yet: runs at once, onto the default slot B
    EXPECT_NEAR(processor.autoGainCompensationDb.load(), 0.0f, 0.05f);
}
