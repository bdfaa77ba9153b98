/*
 * Exercises the analyzer controls panel that sits over the EQ graph: a mode switch on top and an
 * opacity row holding a peak-hold dot. The fixture owns a processor, a 130 x 38 panel bound to it,
 * a synthetic mouse and a gesture recorder. Each test drives the panel with presses, drags, wheel
 * turns, typed text or key presses. It then checks the raw parameter values and the recorder's
 * summary, where each parenthesised group is one gesture. The mouse must hold the panel's
 * click-away committer so that presses outside an open entry reach it.
 */
#include "editor/EQGraphComponent.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/AnalyzerControls.h"
#include "editor/controls/GlobalControlsRow.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/GestureRecorder.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using testhelpers::GestureRecorder;
using testhelpers::setParameter;
using testhelpers::SyntheticMouse;

// Points in the 130 x 38 panel the graph places: the mode switch on top (0..18), a 2 px gap, then the
// opacity row (20..38) with the peak-hold dot at (8, 25, 8, 8).
const juce::Point<float> onDot{12.0f, 29.0f};
// Both points sit at the dot's vertical centre, and onRow is well to the right of the dot. inGap
// at y = 19 lies between the switch (0..18) and the row (20..38), so it belongs to neither.
const juce::Point<float> onRow{80.0f, 29.0f};
const juce::Point<float> inGap{80.0f, 19.0f};

// Expected for every row point outside the dot, including points one pixel beyond the dot's edges.
const juce::String rowTip =
    "Analyzer trace opacity -- right-click to type, click-and-drag to nudge, double-click to reset.";

struct EditorAnalyzerControls : ::testing::Test
{
    EditorAnalyzerControls()
    {
        panel.setSize(130, 38);
        // Registering the committer lets it hear every synthetic press, including ones outside the
        // entry; the open-entry test relies on this to commit.
        mouse.globalListeners.push_back(&panel.getTypedEntry().getClickAwayCommitter());
    }

    // Raw values are in the parameter's own units: opacity is a fraction (0.15 is 15 %) and peak
    // hold is a choice index.
    float opacity() const { return processor.apvts.getRawParameterValue("analyzerOpacity")->load(); }
    float peakHold() const { return processor.apvts.getRawParameterValue("analyzerPeakHoldMode")->load(); }

    // Calls the panel's wheel handler directly with only a vertical delta set, so no hit-testing
    // by the framework is involved.
    void wheel(juce::Point<float> p, float deltaY)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        panel.handleWheelScroll(p, details);
    }

    // A right-click on the opacity row opens the typed entry. The returned editor belongs to the
    // entry and is used only while the entry stays open.
    juce::TextEditor& openEntry()
    {
        mouse.press(panel, onRow, SyntheticMouse::right);
        mouse.release();
        return *panel.getTypedEntry().getTextEditor();
    }

    // Paints into a cleared offscreen image and samples (12, 29), the centre of the dot's 8 x 8
    // box at (8, 25): 8 + 4 and 25 + 4.
    juce::Colour dotCentre()
    {
        juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g(image);
        panel.paint(g);
        return image.getPixelAt(12, 29);
    }

    // Declared first so it is built before the panel and the recorder that take it.
    SorvantaAudioProcessor processor;
    AnalyzerControls panel{processor};
    SyntheticMouse mouse;
    GestureRecorder gestures{processor};
};
} // namespace

TEST_F(EditorAnalyzerControls, TheGraphCarriesThePanelInItsTopRightCorner)
{
    EQGraphComponent graph(processor);
    graph.setSize(822, 298);
    AnalyzerControls* carried = nullptr;
    for (auto* child : graph.getChildren())
        if (auto* found = dynamic_cast<AnalyzerControls*>(child))
            carried = found;
    ASSERT_NE(carried, nullptr);
    EXPECT_TRUE(carried->isVisible());
    // The panel sits 10 px in from the graph's right and top edges: 822 - 130 - 10 = 682.
    EXPECT_EQ(carried->getBounds(), juce::Rectangle<int>(682, 10, 130, 38));
    EXPECT_EQ(carried->getModeSelector().getBounds(), juce::Rectangle<int>(0, 0, 130, 18));
}

TEST_F(EditorAnalyzerControls, TheModeSwitchHasQuarterSegmentsAndNamesTheTrueDefault)
{
    auto& mode = panel.getModeSelector();
    setParameter(processor, "analyzerMode", 0.0f);
    gestures.clear();
    // Four segments of 32.5 px span the 130 px width. x = 65 is the first pixel of segment 2, and
    // x = 32.4 is still in segment 0. Each click is one gesture with one write.
    mouse.click(mode, {65.0f, 9.0f});
    EXPECT_EQ(processor.apvts.getRawParameterValue("analyzerMode")->load(), 2.0f) << "x = 65 is POST";
    mouse.click(mode, {32.4f, 9.0f});
    EXPECT_EQ(processor.apvts.getRawParameterValue("analyzerMode")->load(), 0.0f);
    EXPECT_EQ(gestures.summary(), "analyzerMode:(v)(v)");

    // A segment that calls itself the default is the one a fresh plug-in starts on, on every switch.
    GlobalControlsRow row(processor);
    const std::pair<ChoiceSelector*, const char*> selectors[] = {
        {&mode, "analyzerMode"},
        {&row.getPhaseModeSelector(), "phaseMode"},
        {&row.getQualitySelector(), "quality"},
        {&row.getContourSelector(), "contour"},
    };
    for (const auto& [selector, id] : selectors)
    {
        auto* parameter = processor.apvts.getParameter(id);
        // The default is stored normalised, so it is mapped back to the parameter range and
        // rounded to a segment index.
        const int defaultIndex = juce::roundToInt(parameter->convertFrom0to1(parameter->getDefaultValue()));
        // Only segments whose tooltip mentions Default are checked, so a selector that names none
        // passes.
        for (int i = 0; i < selector->segmentTooltips.size(); ++i)
            if (selector->segmentTooltips[i].contains("Default"))
                EXPECT_EQ(i, defaultIndex) << id << ": " << selector->segmentTooltips[i];
    }
    EXPECT_EQ(mode.segmentTooltips[0], "Analyzer off.");
    EXPECT_EQ(mode.segmentTooltips[3], "Show both pre and post spectra overlaid. Default.");
}

TEST_F(EditorAnalyzerControls, TheDotCyclesThePeakHoldAndTheTooltipFollows)
{
    struct Step
    {
        float written;
        juce::uint32 colour;
        const char* tooltip;
    };
    // Starting from pink (1), each click moves to the next row of this table (1 to 2, 2 to 0, 0 to
    // 1), and the dot's colour and tooltip follow.
    const Step steps[] = {
        {2.0f, SorvantaLookAndFeel::accent.getARGB(), "Peak-hold envelope: blue -- click to hide"},
        {0.0f, SorvantaLookAndFeel::backgroundPanel.getARGB(), "Peak-hold envelope: off -- click for pink"},
        {1.0f, SorvantaLookAndFeel::tiltNode.getARGB(), "Peak-hold envelope: pink -- click for blue"},
    };
    EXPECT_EQ(panel.tooltipAt(onDot), "Peak-hold envelope: pink -- click for blue");
    EXPECT_EQ(dotCentre().getARGB(), SorvantaLookAndFeel::tiltNode.getARGB());
    for (const auto& step : steps)
    {
        gestures.clear();
        mouse.click(panel, onDot);
        EXPECT_EQ(peakHold(), step.written);
        EXPECT_EQ(gestures.summary(), "analyzerPeakHoldMode:(v)");
        EXPECT_EQ(dotCentre().getARGB(), step.colour) << step.tooltip;
        EXPECT_EQ(panel.tooltipAt(onDot), step.tooltip);
    }

    // A press on the dot arms no opacity drag.
    gestures.clear();
    // The press and release still count as a click on the dot, which is why one peak-hold gesture
    // is recorded; the 40 px drag writes no opacity.
    mouse.press(panel, onDot);
    mouse.drag(onDot.translated(0.0f, -40.0f));
    mouse.release();
    EXPECT_EQ(gestures.summary(), "analyzerPeakHoldMode:(v)");
    EXPECT_FLOAT_EQ(opacity(), 0.15f);
}

TEST_F(EditorAnalyzerControls, AreasAnswerTheirOwnTooltips)
{
    // The dot's box spans x 8..16 and y 25..33 with exclusive far edges, so x = 7 and 16 and y =
    // 24 and 33 all land on the row. The gap and the mode switch give no tooltip.
    const std::pair<juce::Point<float>, juce::String> cases[] = {
        {{7.0f, 29.0f}, rowTip},
        {{16.0f, 29.0f}, rowTip},
        {{12.0f, 24.0f}, rowTip},
        {{12.0f, 33.0f}, rowTip},
        {{129.0f, 20.0f}, rowTip},
        {{60.0f, 37.0f}, rowTip},
        {inGap, ""},
        {{60.0f, 9.0f}, ""},
    };
    for (const auto& [point, text] : cases)
        EXPECT_EQ(panel.tooltipAt(point), text) << point.toString();
}

TEST_F(EditorAnalyzerControls, OpacityIsDraggedWheeledAndResetAsAPercentage)
{
    // A drag moves the opacity by two-thirds of a percentage point per pixel, so 15 px up adds 10
    // points.
    mouse.press(panel, onRow);
    mouse.drag(onRow.translated(0.0f, -15.0f));
    mouse.release();
    EXPECT_NEAR(opacity(), 0.25f, 1e-5f) << "15 px up from 15 % is 25 %";
    EXPECT_EQ(gestures.summary(), "analyzerOpacity:(v)");

    gestures.clear();
    // Each unit of wheel delta adds 3 points (25 % to 28 %, then 31 %). The gap and the mode
    // switch ignore the wheel, which leaves two gestures.
    wheel(onRow, 1.0f);
    EXPECT_NEAR(opacity(), 0.28f, 1e-5f);
    wheel(onDot, 1.0f);
    EXPECT_NEAR(opacity(), 0.31f, 1e-5f) << "the dot is part of the row for the wheel";
    wheel(inGap, 1.0f);
    wheel({60.0f, 9.0f}, 1.0f);
    EXPECT_EQ(gestures.summary(), "analyzerOpacity:(v)(v)");

    gestures.clear();
    // Each press of a double-click on the dot cycles the peak hold, giving its two gestures. A
    // double-click in the gap does nothing, and one on the row resets to the 15 % default.
    mouse.doubleClick(panel, onDot);
    EXPECT_NEAR(opacity(), 0.31f, 1e-5f) << "a double-click on the dot leaves the opacity";
    mouse.doubleClick(panel, inGap);
    mouse.doubleClick(panel, onRow);
    EXPECT_FLOAT_EQ(opacity(), 0.15f);
    EXPECT_EQ(gestures.summary(), "analyzerOpacity:(v) analyzerPeakHoldMode:(v)(v)");
}

TEST_F(EditorAnalyzerControls, TheOpacityIsTypedAsAWholePercentage)
{
    auto& editor = openEntry();
    // The editor fills the opacity row inset by 4 px at the sides and 2 px at top and bottom: 130
    // - 8 = 122 wide, at y = 20 + 2, and 18 - 4 high. Its text is selected in full, so typing
    // replaces it.
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(4, 22, 122, 14));
    EXPECT_EQ(editor.getText(), "15");
    EXPECT_EQ(editor.getTitle(), "Analyzer opacity");
    EXPECT_EQ(editor.getHighlightedRegion(), juce::Range<int>(0, 2));
    editor.setText({}, false);
    // The input filter keeps four characters at most. It refuses an insertion holding a non-digit
    // as a whole rather than keeping its digits.
    editor.insertTextAtCaret("12345");
    EXPECT_EQ(editor.getText(), "1234") << "four digits at most";
    editor.setText({}, false);
    editor.insertTextAtCaret("7.5");
    EXPECT_EQ(editor.getText(), "") << "digits only";

    // Typed whole percentages are divided by 100 and clamped to 1.0, and surrounding spaces are
    // trimmed. Empty, fractional or negative text closes the entry with no write and no gesture.
    const std::pair<const char*, std::optional<float>> cases[] = {
        {"250", 1.0f},      {"7", 0.07f},          {"0", 0.0f},          {" 42 ", 0.42f},
        {"", std::nullopt}, {"1.5", std::nullopt}, {"-5", std::nullopt},
    };
    for (const auto& [text, written] : cases)
    {
        // Reset to 50 % on each pass, so an unwritten case shows up as an unchanged 0.5.
        setParameter(processor, "analyzerOpacity", 0.5f);
        gestures.clear();
        openEntry();
        panel.commitTextEntry(text);
        EXPECT_FALSE(panel.getTypedEntry().isOpen()) << text;
        EXPECT_NEAR(opacity(), written.value_or(0.5f), 1e-5f) << text;
        EXPECT_EQ(gestures.summary(), written ? "analyzerOpacity:(v)" : "") << text;
    }
}

TEST_F(EditorAnalyzerControls, WhileTheEntryIsOpenTheDotOnlyCommitsIt)
{
    auto& editor = openEntry();
    editor.setText("40", false);
    testhelpers::pumpMessages(20); // the committer arms from the next message-loop turn
    // With the entry open, the press on the dot goes to the committer. The typed 40 is written,
    // and the dot does not cycle but stays pink.
    mouse.click(panel, onDot);
    EXPECT_FALSE(panel.getTypedEntry().isOpen());
    EXPECT_NEAR(opacity(), 0.4f, 1e-5f);
    EXPECT_EQ(peakHold(), 1.0f) << "the peak hold is not cycled";
    EXPECT_EQ(gestures.summary(), "analyzerOpacity:(v)");
}

TEST_F(EditorAnalyzerControls, EveryControlIsReachableByKeyboardWithATitleAndAValue)
{
    juce::StringArray reached;
    // Focus order is mode switch, dot, then opacity row. Each must expose a value interface to
    // assistive technology.
    const auto fields = panel.createKeyboardFocusTraverser()->getAllComponents(&panel);
    for (auto* component : fields)
    {
        const auto handler = component->createAccessibilityHandler();
        ASSERT_NE(handler->getValueInterface(), nullptr) << handler->getTitle();
        reached.add(handler->getTitle() + "=" + handler->getValueInterface()->getCurrentValueAsString());
    }
    EXPECT_EQ(reached.joinIntoString(", "),
              "Analyzer mode=Pre+Post, Peak-hold envelope=Pink, Analyzer opacity=15%");
    ASSERT_EQ(fields.size(), 3u);

    // Space cycles the dot from pink to blue. Up adds the 3-point step (15 % to 18 %). Left moves
    // the mode from Pre+Post (3) down to POST (2).
    EXPECT_TRUE(fields[1]->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_EQ(peakHold(), 2.0f);
    EXPECT_TRUE(fields[2]->keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_NEAR(opacity(), 0.18f, 1e-5f);
    EXPECT_TRUE(fields[0]->keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_EQ(processor.apvts.getRawParameterValue("analyzerMode")->load(), 2.0f);
    EXPECT_EQ(gestures.summary(), "analyzerMode:(v) analyzerOpacity:(v) analyzerPeakHoldMode:(v)");

    // Return on the opacity field opens the typed entry, just as a right-click does.
    EXPECT_TRUE(fields[2]->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_TRUE(panel.getTypedEntry().isOpen());
}
