#include "editor/EQGraphComponent.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/GestureRecorder.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
using testhelpers::GestureRecorder;
using testhelpers::setParameter;
using testhelpers::SyntheticMouse;

// The graph at its size in the 900 x 560 editor: plot 802 x 278 from (10, 10).
struct EditorGraphInteraction : ::testing::Test
{
    EditorGraphInteraction()
    {
        graph->setSize(822, 298);
        // Spread the bands out so that only the nodes a test puts together overlap.
        const float spread[] = {30.0f, 100.0f, 1000.0f, 5000.0f, 12000.0f, 18000.0f};
        for (int band = 1; band <= 6; ++band)
            setParameter(processor, SorvantaParams::bandFreq(band), spread[band - 1]);
        setParameter(processor, "tiltFreq", 300.0f);
        setParameter(processor, "tiltGain", -3.0f);
        repaintGraph();
        gestures.clear();
    }

    // Node and tilt positions are those the last paint drew.
    void repaintGraph()
    {
        juce::Image image(juce::Image::ARGB, graph->getWidth(), graph->getHeight(), true);
        juce::Graphics g(image);
        graph->paint(g);
    }

    juce::Point<float> node(int band) const
    {
        const auto& n = graph->getBandNode(band - 1);
        return {n.x, n.y};
    }

    float value(const juce::String& id) const { return processor.apvts.getRawParameterValue(id)->load(); }

    void wheel(juce::Point<float> p, float deltaY)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        graph->handleWheelScroll(p, details);
    }

    SorvantaAudioProcessor processor;
    std::unique_ptr<EQGraphComponent> graph = std::make_unique<EQGraphComponent>(processor);
    SyntheticMouse mouse;
    GestureRecorder gestures{processor};
};
} // namespace

TEST_F(EditorGraphInteraction, HitTestsPreferQTicksThenTheLowestBandThenTheTilt)
{
    // Band 3's node with Q 1 has its tick straight up, 10 px above; band 2's node lies 6 px above that
    // tick end, band 4's node exactly on band 3's; the tilt pivot on band 5's node.
    setParameter(processor, SorvantaParams::bandFreq(2), 1000.0f);
    setParameter(processor, SorvantaParams::bandGain(2), 2.8f);
    setParameter(processor, SorvantaParams::bandQ(3), 1.0f);
    setParameter(processor, SorvantaParams::bandFreq(4), 1000.0f);
    setParameter(processor, "tiltFreq", 12000.0f);
    setParameter(processor, "tiltGain", 0.0f);
    repaintGraph();
    gestures.clear();

    const auto tickEnd = node(3).translated(0.0f, -10.0f);
    ASSERT_LE(tickEnd.getDistanceFrom(node(2)), 10.0f);
    EXPECT_EQ(graph->findNodeAt(tickEnd), 1) << "band 2's node is hit there too";
    EXPECT_EQ(graph->findQHandleAt(tickEnd), 2);
    EXPECT_EQ(graph->findNodeAt(node(3)), 2) << "band 3 wins over band 4 on its own spot";

    // The press starts a Q-tick drag on band 3, not a node drag on band 2.
    mouse.press(*graph, tickEnd);
    mouse.drag(tickEnd.translated(0.0f, -50.0f));
    mouse.release();
    EXPECT_NEAR(value(SorvantaParams::bandQ(3)), 2.0f, 0.01f);
    EXPECT_EQ(graph->selectedBand, 2);
    EXPECT_EQ(gestures.summary(), "band3Q:(v)");

    // On band 5's node the node wins over the tilt diamond drawn there.
    gestures.clear();
    mouse.click(*graph, node(5));
    EXPECT_EQ(gestures.summary(), "band5Freq:()");

    // Hidden, the tilt diamond takes no press: the press lands on empty plot and clears the selection.
    setParameter(processor, "tiltFreq", 300.0f);
    setParameter(processor, "tiltNodeVisible", 0.0f);
    repaintGraph();
    const juce::Point<float> tiltSpot(graph->xForFrequency(300.0f), graph->yForGain(0.0f));
    EXPECT_FALSE(graph->isOnTiltNode(tiltSpot));
    mouse.click(*graph, tiltSpot);
    EXPECT_EQ(graph->selectedBand, -1);
    EXPECT_EQ(graph->tooltipAt(tiltSpot), "");
}

TEST_F(EditorGraphInteraction, ABellNodeMovesFrequencyAndGainAndQWhileAltIsHeld)
{
    setParameter(processor, SorvantaParams::bandQ(3), 1.0f);
    repaintGraph();
    gestures.clear();
    const auto start = node(3);

    mouse.press(*graph, start);
    EXPECT_EQ(graph->selectedBand, 2);
    mouse.drag({graph->xForFrequency(2000.0f), graph->yForGain(6.0f)});
    EXPECT_NEAR(value(SorvantaParams::bandFreq(3)), 2000.0f, 2.0f);
    EXPECT_NEAR(value(SorvantaParams::bandGain(3)), 6.0f, 0.01f);

    // Alt mid-drag: the Q anchor is taken at the first Alt motion, 50 px further up doubles Q.
    const float anchorY = graph->yForGain(6.0f);
    mouse.drag({start.x, anchorY}, SyntheticMouse::leftWithAlt);
    EXPECT_NEAR(value(SorvantaParams::bandQ(3)), 1.0f, 0.01f);
    mouse.drag({start.x, anchorY - 50.0f}, SyntheticMouse::leftWithAlt);
    EXPECT_NEAR(value(SorvantaParams::bandQ(3)), 2.0f, 0.01f);
    EXPECT_NEAR(value(SorvantaParams::bandGain(3)), 6.0f, 0.01f) << "Q motion leaves the gain alone";

    // Alt released: back to gain, in a new gain gesture; the Q gesture is closed.
    mouse.drag({start.x, graph->yForGain(-3.0f)});
    EXPECT_NEAR(value(SorvantaParams::bandGain(3)), -3.0f, 0.01f);
    mouse.release();
    EXPECT_EQ(gestures.summary(), "band3Freq:(vvvv) band3Gain:(v)(v) band3Q:(vv)");
}

TEST_F(EditorGraphInteraction, CutNodesMoveResonanceOrOnlyFrequency)
{
    struct Case
    {
        int band;
        float slope;
        const char* expectedEvents;
    };
    const Case cases[] = {
        {1, 3.0f, "band1Freq:(vv) band1Q:(vv)"}, // 24 dB/oct: frequency and resonance without a modifier
        {6, 0.0f, "band6Freq:(vv)"},             // 6 dB/oct: frequency only
    };
    for (const auto& c : cases)
    {
        setParameter(processor, SorvantaParams::bandType(c.band), 0.0f);
        setParameter(processor, SorvantaParams::bandSlope(c.band), c.slope);
        setParameter(processor, SorvantaParams::bandQ(c.band), 1.0f);
        repaintGraph();
        gestures.clear();
        const auto start = node(c.band);
        // The Q anchor is the first drag event, as for an Alt drag; 50 px on from there doubles Q.
        mouse.press(*graph, start);
        mouse.drag(start.translated(0.0f, -25.0f));
        mouse.drag(start.translated(0.0f, -75.0f));
        mouse.release();
        EXPECT_EQ(gestures.summary(), c.expectedEvents) << "band " << c.band;
        EXPECT_NEAR(value(SorvantaParams::bandQ(c.band)), c.slope > 0.0f ? 2.0f : 1.0f, 0.01f);
        EXPECT_FLOAT_EQ(value(SorvantaParams::bandGain(c.band)), 0.0f);
    }
}

TEST_F(EditorGraphInteraction, TheTiltDiamondDragsPivotAndGainWithinSixDecibels)
{
    const auto tilt = graph->getTiltNodePosition();
    mouse.press(*graph, tilt);
    EXPECT_EQ(graph->selectedBand, -1);
    mouse.drag({graph->xForFrequency(2000.0f), 0.0f});
    mouse.release();
    EXPECT_FLOAT_EQ(value("tiltGain"), 6.0f);
    EXPECT_NEAR(value("tiltFreq"), 2000.0f, 2.0f);
    EXPECT_EQ(gestures.summary(), "tiltFreq:(v) tiltGain:(v)");

    repaintGraph();
    gestures.clear();
    mouse.doubleClick(*graph, graph->getTiltNodePosition());
    EXPECT_FLOAT_EQ(value("tiltFreq"), 1000.0f);
    EXPECT_FLOAT_EQ(value("tiltGain"), 0.0f);
    EXPECT_EQ(gestures.summary(), "tiltFreq:()()(v) tiltGain:()()(v)");
}

TEST_F(EditorGraphInteraction, DoubleClickingANodeRestoresItsDefaultsOneGestureEach)
{
    setParameter(processor, SorvantaParams::bandGain(4), 5.0f);
    setParameter(processor, SorvantaParams::bandQ(4), 3.0f);
    repaintGraph();
    gestures.clear();
    mouse.doubleClick(*graph, node(4));
    EXPECT_FLOAT_EQ(value(SorvantaParams::bandFreq(4)), 1500.0f);
    EXPECT_FLOAT_EQ(value(SorvantaParams::bandGain(4)), 0.0f);
    EXPECT_FLOAT_EQ(value(SorvantaParams::bandQ(4)), 0.71f);
    // The two presses of the double-click each touch the frequency without moving it.
    EXPECT_EQ(gestures.summary(), "band4Freq:()()(v) band4Gain:(v) band4Q:(v)");
}

TEST_F(EditorGraphInteraction, TheWheelOverANodeScalesItsQAndNothingElse)
{
    struct Case
    {
        float deltaY, expectedQ;
    };
    for (const auto& c : {Case{1.0f, 1.3f}, Case{-1.0f, 0.7f}, Case{-5.0f, 0.5f}})
    {
        setParameter(processor, SorvantaParams::bandQ(3), 1.0f);
        wheel(node(3), c.deltaY);
        EXPECT_NEAR(value(SorvantaParams::bandQ(3)), c.expectedQ, 0.005f) << c.deltaY;
    }
    gestures.clear();
    wheel({400.0f, 250.0f}, 1.0f);
    EXPECT_EQ(gestures.summary(), "");
}

TEST_F(EditorGraphInteraction, TooltipsNameWhatThePointerIsOver)
{
    setParameter(processor, SorvantaParams::bandType(1), 0.0f); // HP at 24 dB/oct: Q but no gain
    setParameter(processor, SorvantaParams::bandType(6), 0.0f);
    setParameter(processor, SorvantaParams::bandSlope(6), 0.0f); // LP at 6 dB/oct: frequency only
    setParameter(processor, SorvantaParams::bandQ(3), 1.0f);
    repaintGraph();
    const juce::String hint = ". Scroll to adjust Q. Double-click to reset.";
    struct Case
    {
        juce::Point<float> at;
        juce::String expected;
    };
    const Case cases[] = {
        {node(3).translated(0.0f, -10.0f), "Band 3 Q -- drag vertically to adjust."},
        {node(3),
         "Band 3 -- drag to set frequency and gain (Option/Alt+drag for frequency and resonance)" + hint},
        {node(1), "Band 1 -- drag to set frequency and resonance" + hint},
        {node(6), "Band 6 -- drag to set frequency" + hint},
        {graph->getTiltNodePosition(),
         "Tilt -- drag to set pivot frequency and gain. Double-click to reset."},
        {{400.0f, 280.0f}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graph->tooltipAt(c.at), c.expected);
}

TEST_F(EditorGraphInteraction, ClosingTheGraphMidDragEndsEveryOpenGesture)
{
    mouse.press(*graph, node(3));
    mouse.drag(node(3).translated(20.0f, -20.0f));
    mouse.drag(node(3).translated(20.0f, -40.0f), SyntheticMouse::leftWithAlt);
    graph.reset();
    EXPECT_EQ(gestures.summary(), "band3Freq:(vv) band3Gain:(v) band3Q:(v)");
}

TEST_F(EditorGraphInteraction, ASecondButtonPressedMidDragEndsTheOpenGesturesFirst)
{
    // The framework delivers a release only once every button is up, so a press of a second button
    // reaches the graph while the first drag still holds its gestures.
    setParameter(processor, SorvantaParams::bandQ(3), 1.0f); // band 3's Q tick straight up, 10 px long
    repaintGraph();
    const auto empty = juce::Point<float>(graph->xForFrequency(50.0f), graph->yForGain(20.0f));
    const auto tilt = graph->getTiltNodePosition();
    ASSERT_LT(graph->findNodeAt(empty), 0);
    ASSERT_FALSE(graph->isOnTiltNode(empty));

    struct Case
    {
        const char* name;
        juce::Point<float> firstPress;
        std::function<void()> dragMidway;
        juce::Point<float> secondPress;
        const char* atSecondPress; // every gesture of the first drag closed, the second press's open
        const char* afterRelease;
    };
    const Case cases[] = {
        {"node with gain and Q open, then empty plot", node(3),
         [&]
         {
             mouse.drag(node(3).translated(20.0f, -20.0f));
             mouse.drag(node(3).translated(20.0f, -40.0f), SyntheticMouse::leftWithAlt);
         },
         empty, "band3Freq:(vv) band3Gain:(v) band3Q:(v)", "band3Freq:(vv) band3Gain:(v) band3Q:(v)"},
        {"node, then another node", node(3), [&] { mouse.drag(node(3).translated(20.0f, -20.0f)); }, node(5),
         "band3Freq:(v) band3Gain:(v) band5Freq:(", "band3Freq:(v) band3Gain:(v) band5Freq:()"},
        {"Q tick, then the tilt", node(3).translated(0.0f, -10.0f),
         [&] { mouse.drag(node(3).translated(0.0f, -30.0f)); }, tilt, "band3Q:(v) tiltFreq:( tiltGain:(",
         "band3Q:(v) tiltFreq:() tiltGain:()"},
        {"tilt, then empty plot", tilt, [&] { mouse.drag(tilt.translated(30.0f, -30.0f)); }, empty,
         "tiltFreq:(v) tiltGain:(v)", "tiltFreq:(v) tiltGain:(v)"},
        {"node re-selected from the band strip mid-drag, then empty plot", node(3),
         [&]
         {
             mouse.drag(node(3).translated(20.0f, -20.0f));
             graph->selectedBand = 4; // a card of the strip took the selection
             mouse.drag(node(3).translated(30.0f, -30.0f));
         },
         empty, "band3Freq:(vv) band3Gain:(vv)", "band3Freq:(vv) band3Gain:(vv)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setParameter(processor, SorvantaParams::bandFreq(3), 1000.0f);
        setParameter(processor, SorvantaParams::bandGain(3), 0.0f);
        setParameter(processor, SorvantaParams::bandQ(3), 1.0f);
        setParameter(processor, "tiltFreq", 300.0f);
        setParameter(processor, "tiltGain", -3.0f);
        repaintGraph();
        gestures.clear();

        mouse.press(*graph, c.firstPress);
        c.dragMidway();
        SyntheticMouse().press(*graph, c.secondPress, SyntheticMouse::right);
        EXPECT_EQ(gestures.summary(), juce::String(c.atSecondPress));
        mouse.release(c.secondPress);
        EXPECT_EQ(gestures.summary(), juce::String(c.afterRelease));
    }
}

TEST_F(EditorGraphInteraction, AssistiveTechnologyReadsTheSelectedBand)
{
    setParameter(processor, SorvantaParams::bandGain(3), 2.0f);
    auto handler = graph->createAccessibilityHandler();
    EXPECT_EQ(handler->getTitle(), "Response graph");
    EXPECT_EQ(handler->getValueInterface()->getCurrentValueAsString(), "No band selected");
    graph->selectedBand = 2;
    EXPECT_EQ(handler->getValueInterface()->getCurrentValueAsString(), "Band 3: 1.00 kHz, +2.0 dB, Q 0.71");
}
