/*
 * Checks the equalizer graph against a plot mapping written out separately in the fixture. The
 * fixture prepares a processor at 48 kHz and sizes the graph to 220 × 160, which leaves a 200 ×
 * 140 plot inside a 10 px inset. Each test sets parameters on the processor and paints the graph
 * into an offscreen image. Only then does it read back node positions, pixel colours, the
 * brightest row of a column or held spectrum values and compare them with that mapping.
 */
#include "editor/EQGraphComponent.h"
#include "editor/SorvantaLookAndFeel.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using testhelpers::setParameter;

// Owns the processor and the graph and gives every fixture test the same sample rate, size and
// painting helper.
struct EditorGraphFixture : ::testing::Test
{
    EditorGraphFixture()
    {
        // The 48 kHz rate is the one the analyser test's bin arithmetic assumes.
        processor.prepareToPlay(48000.0, 512);
        // 220 × 160 minus a 10 px inset on each side gives the 200 × 140 plot that the default
        // arguments of expectedX and expectedY assume.
        graph.setSize(220, 160);
    }

    juce::Image paintGraph()
    {
        // The image is created cleared to transparent, so any pixel the paint leaves untouched
        // keeps alpha zero.
        juce::Image image(juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
        juce::Graphics g(image);
        // paint is called directly, without the component on screen; the tests rely on this call
        // to place the nodes and advance the peak hold before they read them.
        graph.paint(g);
        return image;
    }

    // The design mapping of the plot, written out independently of the component.
    static float expectedX(float frequency, float plotWidth = 200.0f)
    {
        // Three decades, from 20 Hz to 20 kHz, span the width: 1000 Hz gives 10 + 200 × (3 −
        // 1.301) / 3 ≈ 123.3.
        return 10.0f + plotWidth * (std::log10(frequency) - std::log10(20.0f)) / 3.0f;
    }
    static float expectedY(float gainDb, float plotHeight = 140.0f)
    {
        // The 48 dB range runs from +24 at the top to −24 at the bottom: +6 dB gives 10 + 140 × 18
        // / 48 = 62.5.
        return 10.0f + plotHeight * (24.0f - gainDb) / 48.0f;
    }

    // Declared before graph, so it is built first and destroyed last, outliving the graph that is
    // constructed from it.
    SorvantaAudioProcessor processor;
    EQGraphComponent graph{processor};
};
} // namespace

TEST_F(EditorGraphFixture, MapsFrequencyAndGainOntoTheInsetPlot)
{
    // These values agree with expectedX and expectedY, and 20 Hz and 20 kHz land on the plot edges
    // at 10 and 210.
    EXPECT_NEAR(graph.xForFrequency(1000.0f), 123.3f, 0.05f);
    EXPECT_NEAR(graph.yForGain(6.0f), 62.5f, 1e-4f);
    EXPECT_FLOAT_EQ(graph.xForFrequency(20.0f), 10.0f);
    EXPECT_NEAR(graph.xForFrequency(20000.0f), 210.0f, 1e-3f);
    EXPECT_FLOAT_EQ(graph.xForFrequency(5.0f), 10.0f) << "clamped to the axis";
    // The analyser scale runs from 0 dB at the plot top to −100 dB at the plot bottom, 10 + 140 =
    // 150.
    EXPECT_FLOAT_EQ(graph.yForAnalyzerDb(0.0f), 10.0f);
    EXPECT_FLOAT_EQ(graph.yForAnalyzerDb(-100.0f), 150.0f);
}

TEST_F(EditorGraphFixture, PlacesBandNodesFromTheirParameters)
{
    // Parameter names count bands from one and node indices from zero, so band 3 is node 2.
    setParameter(processor, SorvantaParams::bandFreq(3), 1000.0f);
    setParameter(processor, SorvantaParams::bandGain(3), 6.0f);
    // Band 6 as a 6 dB/oct low-pass: a cut has no gain, and the first-order slope has no Q either.
    setParameter(processor, SorvantaParams::bandType(6), 0.0f);
    setParameter(processor, SorvantaParams::bandSlope(6), 0.0f);
    // Band 1 as a steeper high-pass keeps its Q.
    setParameter(processor, SorvantaParams::bandType(1), 0.0f);
    setParameter(processor, SorvantaParams::bandSlope(1), 3.0f);
    // The 9 dB gain on this cut must still leave its node on the 0 dB line.
    setParameter(processor, SorvantaParams::bandGain(1), 9.0f);
    paintGraph();

    const auto& bell = graph.getBandNode(2);
    EXPECT_NEAR(bell.x, expectedX(1000.0f), 0.01f);
    EXPECT_NEAR(bell.y, expectedY(6.0f), 0.01f);
    EXPECT_TRUE(bell.hasGain);
    EXPECT_TRUE(bell.hasQ);

    const auto& lowPass = graph.getBandNode(5);
    EXPECT_NEAR(lowPass.y, expectedY(0.0f), 0.01f) << "a cut sits on the 0 dB line";
    EXPECT_FALSE(lowPass.hasGain);
    EXPECT_FALSE(lowPass.hasQ);

    const auto& highPass = graph.getBandNode(0);
    // Band 1's frequency is never set here; the test expects its node at 60 Hz.
    EXPECT_NEAR(highPass.x, expectedX(60.0f), 0.01f);
    EXPECT_NEAR(highPass.y, expectedY(0.0f), 0.01f) << "its gain parameter does not move a cut";
    EXPECT_TRUE(highPass.hasQ);
}

TEST_F(EditorGraphFixture, DrawsTheNodeRingWhereTheNodeIs)
{
    setParameter(processor, SorvantaParams::bandFreq(3), 1000.0f);
    setParameter(processor, SorvantaParams::bandGain(3), 12.0f);
    // Selecting node 2, which is band 3, should draw that node's ring in the accent colour.
    graph.selectedBand = 2;
    const auto image = paintGraph();

    const float x = expectedX(1000.0f);
    const float y = expectedY(12.0f);
    // The pixel is sampled 6 px left of the node centre, where the ring is expected; at 1000 Hz
    // and +12 dB that is about (117, 45).
    const auto ring = image.getPixelAt(juce::roundToInt(x - 6.0f), juce::roundToInt(y));
    EXPECT_GT(ring.getBlue(), 0x90) << "the selected node's ring is in the accent colour";
    EXPECT_GT(ring.getBlue(), ring.getRed() + 0x40);
    // Point (3, 3) lies in the 10 px inset, outside the plot, where the panel background is
    // expected.
    EXPECT_EQ(image.getPixelAt(3, 3).getARGB(), SorvantaLookAndFeel::backgroundPanel.getARGB());
}

TEST_F(EditorGraphFixture, TiltNodeFollowsItsParametersAndHidesWhenSwitchedOff)
{
    setParameter(processor, "tiltFreq", 1000.0f);
    setParameter(processor, "tiltGain", 6.0f);
    paintGraph();
    EXPECT_NEAR(graph.getTiltNodePosition().x, expectedX(1000.0f), 0.01f);
    EXPECT_NEAR(graph.getTiltNodePosition().y, expectedY(6.0f), 0.01f);

    // With the tilt node switched off, the graph reports (−1, −1) instead of a point on the plot.
    setParameter(processor, "tiltNodeVisible", 0.0f);
    paintGraph();
    EXPECT_EQ(graph.getTiltNodePosition(), juce::Point<float>(-1.0f, -1.0f));
}

TEST_F(EditorGraphFixture, PeakHoldFallsOnlyWhileTheAnalyzerIsOn)
{
    // Bin 100 is sampled, and its held value starts at −72 dB.
    setParameter(processor, "analyzerMode", 0.0f);
    paintGraph();
    EXPECT_FLOAT_EQ(graph.getHeldSpectrum()[100], -72.0f) << "Off leaves the held values alone";

    // Mode 2 turns the analyser on, and two paints at 0.5 dB each take the hold from −72 to −73.
    setParameter(processor, "analyzerMode", 2.0f);
    paintGraph();
    paintGraph();
    // No audio has been analysed yet: the spectrum reads as the floor and the hold falls 0.5 dB a paint.
    EXPECT_FLOAT_EQ(graph.getHeldSpectrum()[100], -73.0f);
}

TEST(EditorGraph, ASpectrumReadThatNeverSucceedsDrawsTheFloor)
{
    // The bins are filled with NaN so any bin the reader failed to overwrite would fail ASSERT_EQ,
    // since NaN compares equal to nothing.
    EQGraphComponent::Bins bins;
    bins.fill(std::numeric_limits<float>::quiet_NaN());
    // Every attempt found a publication in progress: the reader reports failure and copies nothing.
    EQGraphComponent::readSpectrumOrFloor(bins, [](EQGraphComponent::Bins&) { return false; });
    // −100 dB is the analyser floor, the bottom of the yForAnalyzerDb scale.
    for (const float value : bins)
        ASSERT_EQ(value, -100.0f);
}

namespace
{
// Row of the brightest pixel in a column: the response curve is the brightest thing the graph draws.
int brightestRow(const juce::Image& image, int x)
{
    // Starting below any real brightness means row 0 always wins the first comparison, so −1 comes
    // back only for an image with no rows; the strict comparison keeps the topmost of equally
    // bright rows.
    int best = -1;
    float brightness = -1.0f;
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt(x, y).getBrightness() > brightness)
        {
            brightness = image.getPixelAt(x, y).getBrightness();
            best = y;
        }
    return best;
}
} // namespace

TEST_F(EditorGraphFixture, DrawsTheCombinedCurveThroughAKnownBand)
{
    graph.setSize(620, 500); // plot 600 x 480: 10 px per dB
    // The analyser is off so no spectrum fill competes with the curve for the brightest pixel.
    setParameter(processor, "analyzerMode", 0.0f);
    setParameter(processor, SorvantaParams::bandFreq(3), 1000.0f);
    setParameter(processor, SorvantaParams::bandGain(3), 12.0f);
    const auto image = paintGraph();

    // A bell reaches its full gain at its centre; a few pixels beside the node it is still close to it.
    const int beside = juce::roundToInt(expectedX(1000.0f, 600.0f)) + 10;
    // The node sits at x ≈ 350 on the 600 px plot, so this column is 360.
    const int row = brightestRow(image, beside);
    // +12 dB lies at row 10 + 480 × 12 / 48 = 130, and the 6 px tolerance is 0.6 dB.
    EXPECT_NEAR(row, expectedY(12.0f, 480.0f), 6.0) << "near +12 dB beside the band's centre";
    // +11 dB lies at row 140, so the curve must stay above row 142.
    EXPECT_LT(row, expectedY(11.0f, 480.0f) + 2.0f);

    // Far from the band the equalizer is flat.
    EXPECT_NEAR(brightestRow(image, juce::roundToInt(expectedX(25.0f, 600.0f))), expectedY(0.0f, 480.0f),
                1.5);
    // The row found must be the curve itself, not merely the brightest pixel of a dark column.
    EXPECT_GT(image.getPixelAt(beside, row).getBrightness(), 0.8f);
}

TEST_F(EditorGraphFixture, AuditionDimsTheOtherNodes)
{
    // Reads the pixel 6 px below a node's centre, on the bottom of its ring.
    const auto ringBottom = [this](const juce::Image& image, int band)
    {
        const auto& node = graph.getBandNode(band);
        return image.getPixelAt(juce::roundToInt(node.x), juce::roundToInt(node.y + 6.0f)).getBrightness();
    };

    const auto normal = paintGraph();
    const float undimmed = ringBottom(normal, 3);

    // This auditions band 2, which is node 1; node 3 is band 4.
    setParameter(processor, SorvantaParams::bandAudition(2), 1.0f);
    const auto auditioning = paintGraph();
    EXPECT_LT(ringBottom(auditioning, 3), 0.6f * undimmed) << "another band's node fades";
    EXPECT_NEAR(ringBottom(auditioning, 1), undimmed, 0.02f) << "the auditioned band's node stays";
}

TEST_F(EditorGraphFixture, DrawsTheAnalysedSpectrumAndHoldsItsPeaks)
{
    // Mode 2 with full opacity draws the spectrum fill at full strength.
    setParameter(processor, "analyzerMode", 2.0f);
    setParameter(processor, "analyzerOpacity", 1.0f);
    // Half a second of a 1000 Hz sine at 48 kHz is copied to both channels and run through the
    // processor in 512-sample blocks to feed the analyser.
    auto tone = testhelpers::makeSine(1000.0, 48000.0, 48000 / 2);
    juce::AudioBuffer<float> buffer(2, (int)tone.size());
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom(c, 0, tone.data(), (int)tone.size());
    testhelpers::processInBlocks(processor, buffer, 512);

    const auto image = paintGraph();
    // Row 150 is the plot bottom (10 + 140), the −100 dB floor; 4 px above it lies in the fill
    // under the tone's peak.
    const int bottom = 150;
    EXPECT_GT(image.getPixelAt(juce::roundToInt(expectedX(1000.0f)), bottom - 4).getBrightness(), 0.9f)
        << "the tone's peak is filled in white";

    // Taking 2048 bins per 48 kHz, as the expression does, 1000 Hz falls at bin 42.67, rounded to
    // 43.
    const int toneBin = juce::roundToInt(1000.0 * 2048.0 / 48000.0);
    EXPECT_GT(graph.getHeldSpectrum()[(size_t)toneBin], -40.0f) << "the peak hold rose to the tone";
    // Bin 344, at eight times the tone's frequency, must sit at least 20 dB below the tone's held
    // peak.
    EXPECT_LT(graph.getHeldSpectrum()[(size_t)toneBin * 8], graph.getHeldSpectrum()[(size_t)toneBin] - 20.0f);
}

TEST(EditorGraph, CurveEndsBelowNyquistAtALowSampleRate)
{
    SorvantaAudioProcessor processor;
    // Setting the rate before prepareToPlay makes the processor report 32 kHz, whose Nyquist
    // frequency is 16 kHz.
    processor.setRateAndBufferSizeDetails(32000.0, 512);
    processor.prepareToPlay(32000.0, 512);
    setParameter(processor, "analyzerMode", 0.0f);
    EQGraphComponent graph{processor};
    graph.setSize(620, 500);
    juce::Image image(juce::Image::ARGB, 620, 500, true);
    juce::Graphics g(image);
    graph.paint(g);

    // The curve is searched for in the three rows around 0 dB, at a frequency on each side of 16
    // kHz.
    const int zeroDbRow = juce::roundToInt(graph.yForGain(0.0f));
    const auto brightestNear = [&](float frequency)
    {
        const int x = juce::roundToInt(graph.xForFrequency(frequency));
        return juce::jmax(image.getPixelAt(x, zeroDbRow - 1).getBrightness(),
                          image.getPixelAt(x, zeroDbRow).getBrightness(),
                          image.getPixelAt(x, zeroDbRow + 1).getBrightness());
    };
    EXPECT_GT(brightestNear(15000.0f), 0.65f) << "flat curve drawn below 16 kHz";
    EXPECT_LT(brightestNear(17500.0f), 0.5f) << "no curve above the 16 kHz Nyquist frequency";
}
