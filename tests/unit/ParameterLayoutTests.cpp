/*
 * Checks the parameter layout the processor publishes: count and host order, display names,
 * defaults, the normalised positions of skewed ranges, choice lists, the host bypass, and the
 * per-band view that the audio and display code read bands through. Each test works on its own
 * processor, reading parameters by id through its apvts. The expected host order comes from a
 * shared table, so a reordering in the layout shows up as an index mismatch.
 */
#include "processor/PluginProcessor.h"
#include "support/ParameterTable.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
struct LayoutFixture : ::testing::Test
{
    SorvantaAudioProcessor processor;

    // Returns null for an id that is not in the layout; IdBuildersNameOnlyExistingParameters
    // relies on that.
    juce::RangedAudioParameter* parameter(const juce::String& id) { return processor.apvts.getParameter(id); }
};

} // namespace

TEST_F(LayoutFixture, PublishesFortyEightParametersInHostOrder)
{
    const auto& parameters = processor.getParameters();
    ASSERT_EQ(parameters.size(), 48);
    for (int i = 0; i < parameters.size(); ++i)
    {
        // The cast must succeed for every published parameter, or the id and flag checks below
        // cannot run.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameters[i]);
        ASSERT_NE(withId, nullptr);
        // Ids must sit at the same index as in the table, because hosts address parameters by
        // index.
        EXPECT_EQ(withId->paramID, juce::String(testhelpers::kParametersInHostOrder[(size_t)i].id))
            << "index " << i;
        EXPECT_EQ(withId->getVersionHint(), 0);
        EXPECT_TRUE(withId->isAutomatable());
        EXPECT_FALSE(withId->isMetaParameter());
        EXPECT_TRUE(withId->getLabel().isEmpty());
    }
}

TEST_F(LayoutFixture, NamesFollowTheBandPattern)
{
    // A length of 100 is enough for every name, so none is shortened.
    EXPECT_EQ(parameter("band3Gain")->getName(100), "Band 3 Gain");
    EXPECT_EQ(parameter("band6Slope")->getName(100), "Band 6 Slope");
    EXPECT_EQ(parameter("phaseMode")->getName(100), "Phase");
    EXPECT_EQ(parameter("analyzerPeakHoldMode")->getName(100), "Analyzer Peak Hold");
    EXPECT_EQ(parameter("tooltipsEnabled")->getName(100), "Show Tooltips");
}

TEST_F(LayoutFixture, DefaultsMatchTheLayoutTable)
{
    struct Case
    {
        const char* id;
        float value;
    };
    const Case cases[] = {{"band1Freq", 60.0f},       {"band4Freq", 1500.0f},
                          {"band6Freq", 10000.0f},    {"band6Type", 2.0f},
                          {"band1Type", 2.0f},        {"band1Slope", 3.0f},
                          {"band2Q", 0.71f},          {"band5Gain", 0.0f},
                          {"analyzerMode", 3.0f},     {"analyzerPeakHoldMode", 1.0f},
                          {"analyzerOpacity", 0.15f}, {"tiltFreq", 1000.0f},
                          {"tooltipsEnabled", 1.0f},  {"tiltNodeVisible", 1.0f},
                          {"bypass", 0.0f},           {"polarity", 0.0f},
                          {"autoGain", 0.0f},         {"band3Audition", 0.0f},
                          {"outputTrim", 0.0f},       {"phaseMode", 0.0f},
                          {"quality", 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(processor.apvts.getRawParameterValue(c.id)->load(), c.value, 1e-4f + 1e-6f * c.value)
            << c.id;
}

TEST_F(LayoutFixture, SkewedDefaultsSitAtTheirNormalisedPositions)
{
    // normalised = ((value - start) / (end - start)) ^ skew
    struct Case
    {
        const char* id;
        double start, end, skew, value;
    };
    // Worked for band1Freq: (60 - 20) / 19980 = 0.002002, and 0.002002^0.3 is 0.1550.
    const Case cases[] = {{"band1Freq", 20, 20000, 0.3, 60},   {"band2Freq", 20, 20000, 0.3, 150},
                          {"band3Freq", 20, 20000, 0.3, 500},  {"band4Freq", 20, 20000, 0.3, 1500},
                          {"band5Freq", 20, 20000, 0.3, 4000}, {"band6Freq", 20, 20000, 0.3, 10000},
                          {"tiltFreq", 20, 20000, 0.3, 1000},  {"band1Q", 0.1, 10, 0.4, 0.71},
                          {"band1Gain", -18, 18, 1, 0},        {"tiltGain", -6, 6, 1, 0},
                          {"outputTrim", -24, 24, 1, 0}};
    for (const auto& c : cases)
    {
        const double expected = std::pow((c.value - c.start) / (c.end - c.start), c.skew);
        EXPECT_NEAR(parameter(c.id)->getValue(), expected, 1e-4) << c.id;
    }
    // Fixed numbers check the formula's result directly. band6Freq: (9980 / 19980)^0.3 = 0.812.
    // band1Q: (0.61 / 9.9)^0.4 = 0.328.
    EXPECT_NEAR(parameter("band1Freq")->getValue(), 0.1550, 1e-4);
    EXPECT_NEAR(parameter("band6Freq")->getValue(), 0.8120, 1e-4);
    EXPECT_NEAR(parameter("band1Q")->getValue(), 0.3280, 1e-4);
}

TEST_F(LayoutFixture, ChoiceListsAndRanges)
{
    auto choices = [&](const char* id)
    {
        return dynamic_cast<juce::AudioParameterChoice*>(parameter(id))->choices.joinIntoString("|");
    };
    // Choice order matters: index 0 is the cut filter, 1 the shelf and 2 the bell on both outer
    // bands.
    EXPECT_EQ(choices("band1Type"), "HP|Low Shelf|Bell");
    EXPECT_EQ(choices("band6Type"), "LP|High Shelf|Bell");
    EXPECT_EQ(choices("band2Mode"), "Stereo|Mid|Side|Left|Right");
    // Seven slopes, so slope index 6 is 96 dB/oct.
    EXPECT_EQ(choices("band1Slope"), "6 dB/oct|12 dB/oct|18 dB/oct|24 dB/oct|36 dB/oct|48 dB/oct|96 dB/oct");
    EXPECT_EQ(choices("phaseMode"), "Minimum|Natural|Linear");
    EXPECT_EQ(choices("quality"), "Standard|High|Ultra");
    EXPECT_EQ(choices("contour"), "Transparent|Smooth");
    EXPECT_EQ(choices("analyzerMode"), "Off|Pre|Post|Pre+Post");
    EXPECT_EQ(choices("analyzerPeakHoldMode"), "Off|Pink|Blue");

    const auto& range = parameter("band2Freq")->getNormalisableRange();
    EXPECT_FLOAT_EQ(range.start, 20.0f);
    EXPECT_FLOAT_EQ(range.end, 20000.0f);
    EXPECT_FLOAT_EQ(range.interval, 0.01f);
    EXPECT_FLOAT_EQ(parameter("outputTrim")->getNormalisableRange().start, -24.0f);
    // Values snap to steps of 0.01 from the range start.
    EXPECT_NEAR(range.snapToLegalValue(1000.004f), 1000.0f, 1e-3f);
}

TEST_F(LayoutFixture, IdBuildersNameOnlyExistingParameters)
{
    // Only bands 1 and 6 carry type and slope parameters; the middle bands do not.
    for (int band = 2; band <= 5; ++band)
    {
        EXPECT_EQ(parameter(SorvantaParams::bandType(band)), nullptr);
        EXPECT_EQ(parameter(SorvantaParams::bandSlope(band)), nullptr);
    }
    // The builders format any integer, negative or beyond six, without checking that the band
    // exists.
    EXPECT_EQ(SorvantaParams::bandGain(-3), "band-3Gain");
    EXPECT_EQ(SorvantaParams::bandAudition(12), "band12Audition");
    EXPECT_EQ(parameter(SorvantaParams::bandGain(0)), nullptr);
    EXPECT_EQ(parameter(SorvantaParams::bandFreq(7)), nullptr);
    // Middle bands still have their Q parameter.
    EXPECT_NE(parameter(SorvantaParams::bandQ(4)), nullptr);
}

TEST(ParameterLayout, TwoLayoutsAreIndependentWithEqualContents)
{
    SorvantaAudioProcessor first, second;
    auto* firstGain = first.apvts.getParameter("band2Gain");
    auto* secondGain = second.apvts.getParameter("band2Gain");
    // Each processor owns its own parameter objects.
    ASSERT_NE(firstGain, secondGain);
    EXPECT_EQ(first.apvts.copyState().toXmlString(), second.apvts.copyState().toXmlString());
    firstGain->setValueNotifyingHost(0.9f);
    // Moving the first gain leaves the second at its default normalised value of 0.5.
    EXPECT_NEAR(secondGain->getValue(), 0.5f, 1e-6f);
}

TEST_F(LayoutFixture, BypassParameterIsTheHostBypass)
{
    EXPECT_EQ(processor.getBypassParameter(), parameter("bypass"));
}

// Every reader (audio callback, auto gain, graph) takes a band through one view: the type choice
// mapped per band, the slope truncated and clamped into the order table, absent parameters read as
// their defaults.
TEST_F(LayoutFixture, BandViewReadsEachBandAsTheLayoutDefinesIt)
{
    // Bands are indexed from 0, so band n is read at n - 1.
    const AllBandParameters bands(processor.apvts);
    struct Case
    {
        int band;
        float typeChoice, slope;
        int filterType, slopeChoice, order;
    };
    // The same type choice maps per band: choice 0 is HighPass on band 1 and LowPass on band 6.
    // Order is the slope divided by 6 dB/oct: 24 dB/oct (3) gives 4, 96 (6) gives 16, 18 (2) gives
    // 3.
    const Case cases[] = {
        {1, 0.0f, 3.0f, SorvantaDSP::HighPass, 3, 4},  {1, 1.0f, 0.0f, SorvantaDSP::LowShelf, 0, 1},
        {1, 2.0f, 6.0f, SorvantaDSP::Bell, 6, 16},     {6, 0.0f, 5.0f, SorvantaDSP::LowPass, 5, 8},
        {6, 1.0f, 1.0f, SorvantaDSP::HighShelf, 1, 2}, {6, 2.0f, 2.0f, SorvantaDSP::Bell, 2, 3}};
    for (const auto& c : cases)
    {
        testhelpers::setParameter(processor, SorvantaParams::bandType(c.band), c.typeChoice);
        testhelpers::setParameter(processor, SorvantaParams::bandSlope(c.band), c.slope);
        const auto settings = bands[(size_t)c.band - 1].read();
        EXPECT_EQ(settings.filterType, c.filterType) << c.band << " " << c.typeChoice;
        EXPECT_EQ(settings.slopeChoice, c.slopeChoice) << c.band << " " << c.slope;
        EXPECT_EQ(settings.order, c.order) << c.band << " " << c.slope;
        // isCut is true only for the high-pass and low-pass types.
        EXPECT_EQ(bands[(size_t)c.band - 1].isCut(),
                  c.filterType == SorvantaDSP::HighPass || c.filterType == SorvantaDSP::LowPass);
    }

    // The middle bands have neither type nor slope: bells with the default slope, no parameter behind.
    const auto& band4 = bands[3];
    const auto settings = band4.read();
    // With no type parameter behind it, band 4 reads choice 0 yet filter type Bell, the default
    // slope choice 3 and its default frequency of 1500 Hz.
    EXPECT_EQ(settings.typeChoice, 0);
    EXPECT_EQ(settings.filterType, SorvantaDSP::Bell);
    EXPECT_EQ(settings.slopeChoice, 3);
    // Columns with no parameter return null, while gain resolves to the layout's own parameter
    // object.
    EXPECT_EQ(band4.getParameter(BandParameterView::typeColumn), nullptr);
    EXPECT_EQ(band4.getParameter(BandParameterView::gainColumn), parameter("band4Gain"));
    EXPECT_FLOAT_EQ(settings.frequency, 1500.0f);

    testhelpers::setParameter(processor, "band4Audition", 1.0f);
    EXPECT_TRUE(bands.anyAuditioned());
    const auto display = bands.readDisplayParams();
    // Band 4 sits at index 3 of the display params; band 3, at index 2, stays off.
    EXPECT_TRUE(display[3].audition);
    EXPECT_FALSE(display[2].audition);
}
