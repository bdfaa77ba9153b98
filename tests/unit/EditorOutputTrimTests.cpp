/*
 * Drives an OutputTrimPanel, hosted alone in a bare parent component with its own ValueMagnifier,
 * through synthetic mouse presses, wheel events, key presses and timer ticks. It then checks the
 * processor's raw parameter values, the gestures recorded against them and pixels of the panel's
 * snapshot. Meter tests write peaks straight into the analyzer's output slots and compare the lit
 * segments and marker positions with MeterScale, which recomputes the expected drawing for a given
 * panel height. The last test builds the real editor to check how it places the panel and lends it
 * the editor's magnifier.
 */
#include "editor/PluginEditor.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/ValueMagnifier.h"
#include "editor/controls/OutputTrimPanel.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/GestureRecorder.h"
#include "support/PixelCount.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using testhelpers::GestureRecorder;
using testhelpers::setParameter;
using testhelpers::SyntheticMouse;

// Panel-local points used as press and wheel targets: one over the auto-gain toggle at the top,
// one over the trim field and one low in the meter area.
const juce::Point<float> onToggle{24.0f, 9.0f};
const juce::Point<float> onTrim{24.0f, 45.0f};
const juce::Point<float> onMeter{24.0f, 200.0f};

// The meter's scale, as the panel is meant to draw it: bars from 2 px below the meter area's top (y 70)
// to 2 px above the panel's bottom, -48 dB at the bottom, +6 dB at the top, 3 px per segment.
struct MeterScale
{
    // For the fixture's 300 px panel, barHeight = 300 - 74 = 226, barBottom = 72 + 226 = 298 and
    // segments = floor(226 / 3) = 75.
    explicit MeterScale(int panelHeight)
        : barHeight((float)panelHeight - 70.0f - 4.0f), barBottom(72.0f + barHeight),
          segments((int)std::floor(barHeight / 3.0f))
    {
    }

    // Maps a linear peak to the expected count of lit segments over the 54 dB span. For example,
    // 1.2 is about +1.58 dB and gives round(75 * 49.58 / 54) = 69, while 2.5 (+7.96 dB) is capped
    // at +6 and lights all 75.
    int litSegments(float linearPeak) const
    {
        // A peak of 0 gives log10(0) = minus infinity, which takes the below -48 dB branch and
        // lights nothing.
        const float db = 20.0f * std::log10(linearPeak);
        return db < -48.0f ? 0 : juce::roundToInt((float)segments * (std::min(db, 6.0f) + 48.0f) / 54.0f);
    }
    // Inverts the bar layout: on the 300 px panel, y 298 gives -48 dB and y 72 gives +6 dB.
    float dbAt(float y) const { return (barBottom - y) / barHeight * 54.0f - 48.0f; }
    // Segments stack upward from barBottom in 3 px steps, so segment 0 starts on row 295.
    int segmentRow(int j) const { return (int)barBottom - 3 * (j + 1); } // the first row of segment j
    // The 0 dBFS row lies 48/54 of the way up the bar: 298 - 226 * 48 / 54 is about 97.1,
    // truncated to 97.
    int zeroRow() const { return (int)(barBottom - barHeight * 48.0f / 54.0f); }

    float barHeight, barBottom;
    int segments;
};

// A bar pixel counts as lit when it is clearly blue: blue above 0x60 and at least 0x30 more than
// red.
bool isLit(juce::Colour pixel)
{
    return pixel.getBlue() > 0x60 && pixel.getBlue() > pixel.getRed() + 0x30;
}

// Used on the 0 dBFS row to tell the over-level tick from an unlit or blue pixel.
bool isRed(juce::Colour pixel)
{
    return pixel.getRed() > 0xa0 && pixel.getRed() > pixel.getBlue() + 0x40;
}

struct OutputTrim : ::testing::Test
{
    // Places the panel at its editor position with the 300 px height that the scale member
    // assumes. Registering the click-away committer with the synthetic mouse lets presses on other
    // components reach an open typed entry.
    OutputTrim()
    {
        parent.setSize(900, 560);
        parent.addAndMakeVisible(panel);
        parent.addChildComponent(magnifier);
        magnifier.minTop = 64;
        panel.setBounds(840, 64, 48, 300);
        mouse.globalListeners.push_back(&panel.getTypedEntry().getClickAwayCommitter());
    }

    // Reads the atomic raw value, so assertions compare plain decibel or switch values rather than
    // normalised ones.
    float raw(const juce::String& id) const { return processor.apvts.getRawParameterValue(id)->load(); }

    // Calls the panel's wheel handler directly with only deltaY set, so no window event delivery
    // is involved.
    void wheel(juce::Point<float> p, float deltaY)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        panel.handleWheelScroll(p, details);
    }

    // Fills slot 1 of the analyzer's channelPeak, with index 0 for left and 1 for right; the meter
    // reads these published values.
    void publishOutputPeaks(float left, float right)
    {
        processor.analyzer.channelPeak[1][0].store(left);
        processor.analyzer.channelPeak[1][1].store(right);
    }

    // Drives the panel's timer by hand, so hold and fall timing depends only on the tick count and
    // not on wall time.
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            panel.timerCallback();
    }

    // Renders the panel and its children at scale 1, so image pixels map one-to-one onto panel
    // coordinates.
    juce::Image picture() { return panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f); }

    // x of a pixel in the middle of each column's 5 px marks.
    static int columnX(int channel) { return channel == 0 ? 12 : 36; }

    // Samples one pixel per segment, on the second of its three rows (segmentRow + 1), in the
    // middle of the column.
    int countLitSegments(const juce::Image& image, int channel) const
    {
        int lit = 0;
        for (int j = 0; j < scale.segments; ++j)
            if (isLit(image.getPixelAt(columnX(channel), scale.segmentRow(j) + 1)))
                ++lit;
        return lit;
    }

    // The centre of the peak-hold marker in dB, from the rows drawn in its light colour.
    std::optional<float> markerDb(int channel)
    {
        // Takes a fresh snapshot on each call, so the result reflects the latest published peaks
        // and ticks.
        const auto image = picture();
        float sum = 0.0f, weight = 0.0f;
        for (int y = 70; y < image.getHeight(); ++y)
        {
            const auto pixel = image.getPixelAt(columnX(channel), y);
            // Only pixels with red above 0x60 and blue above 0xc0 count as the marker's light
            // colour.
            if (pixel.getRed() > 0x60 && pixel.getBlue() > 0xc0)
            {
                // Weighting each row's pixel centre (y + 0.5) by alpha gives a sub-pixel centre
                // even when the marker is antialiased across rows.
                const float w = pixel.getFloatAlpha();
                sum += w * ((float)y + 0.5f);
                weight += w;
            }
        }
        // No matching row means no marker is drawn, and that is reported as nullopt rather than as
        // a dB value.
        if (weight == 0.0f)
            return std::nullopt;
        return scale.dbAt(sum / weight);
    }

    // Members are built in declaration order, so processor and magnifier must exist before panel,
    // which takes both by reference.
    SorvantaAudioProcessor processor;
    juce::Component parent;
    ValueMagnifier magnifier;
    OutputTrimPanel panel{processor, magnifier};
    // Must match the 300 px panel height set in the constructor.
    MeterScale scale{300};
    SyntheticMouse mouse;
    // Records parameter gestures on the processor; each test clears it after its own setup, so
    // summary() shows only the actions under test.
    GestureRecorder gestures{processor};
};
} // namespace

// The trim spans -24 to +24 dB, 48 dB over 150 px or about 0.32 dB per pixel. From 0, 150 px
// reaches +24 and 300 px stays clamped at +24. From 6 dB, dragging down 75 px gives 6 - 24 = -18.
TEST_F(OutputTrim, DraggingTheTrimCrossesItsWholeRangeInOneHundredFiftyPixels)
{
    struct Case
    {
        float start, travelUp, expected;
    };
    const Case cases[] = {{0.0f, 150.0f, 24.0f}, {0.0f, 300.0f, 24.0f}, {6.0f, -75.0f, -18.0f}};
    for (const auto& c : cases)
    {
        setParameter(processor, "outputTrim", c.start);
        gestures.clear();
        mouse.press(panel, onTrim);
        // A 2 px move, so no gesture may have begun yet.
        mouse.drag(onTrim.translated(0.0f, 2.0f));
        EXPECT_EQ(gestures.summary(), "") << "inside the 3 px dead zone";
        // The drag sets an intermediate value halfway, yet the whole drag still shows as a single
        // bracketed group in the summary.
        mouse.drag(onTrim.translated(0.0f, -c.travelUp / 2.0f));
        mouse.drag(onTrim.translated(0.0f, -c.travelUp));
        EXPECT_TRUE(magnifier.isVisible());
        EXPECT_FALSE(magnifier.isTimerRunning()) << "the read-out stays up for the whole drag";
        EXPECT_EQ(magnifier.getText(), OutputTrimPanel::formatTrimText(c.expected));
        mouse.release();
        EXPECT_NEAR(raw("outputTrim"), c.expected, 0.005f) << c.start << " + " << c.travelUp << " px";
        EXPECT_EQ(gestures.summary(), "outputTrim:(vv)");
        // The release starts the magnifier's hide timer; during the drag the timer stays off.
        EXPECT_TRUE(magnifier.isTimerRunning()) << "hidden 500 ms after the release";
    }
    EXPECT_EQ(magnifier.getTarget(), &panel);
}

TEST_F(OutputTrim, WheelAndDoubleClickAreOneGestureEach)
{
    // Adding a 0.5 wheel step to 23.8 would give 24.3, so the first wheel event also shows
    // clamping at +24.
    setParameter(processor, "outputTrim", 23.8f);
    gestures.clear();
    wheel(onTrim, 0.5f);
    EXPECT_FLOAT_EQ(raw("outputTrim"), 24.0f);
    EXPECT_TRUE(magnifier.isVisible());
    EXPECT_TRUE(magnifier.isTimerRunning());
    wheel(onTrim, -3.0f); // one dB per unit of delta
    EXPECT_FLOAT_EQ(raw("outputTrim"), 21.0f);
    // Wheel events over the meter and over the toggle must change nothing and record no gesture.
    wheel(onMeter, 1.0f);
    wheel(onToggle, 1.0f);
    EXPECT_EQ(gestures.summary(), "outputTrim:(v)(v)") << "only the trim field takes the wheel";

    gestures.clear();
    // A double-click on the field resets it to 0 dB; the following double-click on the meter must
    // leave it alone.
    mouse.doubleClick(panel, onTrim);
    EXPECT_FLOAT_EQ(raw("outputTrim"), 0.0f);
    mouse.doubleClick(panel, onMeter);
    EXPECT_EQ(gestures.summary(), "outputTrim:(v)");
}

TEST_F(OutputTrim, TypedEntryOpensOnTheValueAndCommitsOnlyNumbersClamped)
{
    setParameter(processor, "outputTrim", -3.25f);
    gestures.clear();
    struct Case
    {
        const char* typed;
        float expected;
    };
    // -30 is clamped to -24; "abc" and the empty string commit nothing, so the value stays -24;
    // 7.5 is in range. Only the first and last cases change the value, hence two gestures.
    const Case cases[] = {{"-30", -24.0f}, {"abc", -24.0f}, {"", -24.0f}, {"7.5", 7.5f}};
    // Each entry opens on the value left by the previous case, written with two decimals.
    const char* shown[] = {"-3.25", "-24.00", "-24.00", "-24.00"};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        mouse.press(panel, onTrim, SyntheticMouse::right);
        mouse.release();
        auto* editor = panel.getTypedEntry().getTextEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getText(), shown[i]);
        // The expected bounds of the text editor in panel coordinates, placed over the trim field.
        EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(4, 38, 40, 22));
        panel.commitTextEntry(cases[i].typed);
        EXPECT_FALSE(panel.getTypedEntry().isOpen()) << cases[i].typed;
        EXPECT_FLOAT_EQ(raw("outputTrim"), cases[i].expected) << cases[i].typed;
    }
    EXPECT_EQ(gestures.summary(), "outputTrim:(v)(v)");

    // While an entry is open, a press on the field neither arms a drag nor opens another entry; the
    // next press elsewhere commits it.
    mouse.press(panel, onTrim, SyntheticMouse::right);
    mouse.release();
    panel.getTypedEntry().getTextEditor()->setText("2", false);
    testhelpers::pumpMessages(20); // arms the click-away committer
    // This point lies outside the panel, which starts at x 840, so the click-away committer
    // commits the typed 2.
    mouse.press(parent, {100.0f, 100.0f});
    mouse.release();
    EXPECT_FLOAT_EQ(raw("outputTrim"), 2.0f);
}

TEST_F(OutputTrim, TheAutoGainToggleSwitchesOnReleaseWhereverThePointerIsThen)
{
    mouse.press(panel, onToggle);
    EXPECT_FLOAT_EQ(raw("autoGain"), 0.0f) << "nothing happens on the press";
    // Released 500 px down, far outside the 48 by 300 panel, yet the toggle still flips because
    // the press began on it.
    mouse.release({200.0f, 500.0f}); // dragged off the panel
    EXPECT_FLOAT_EQ(raw("autoGain"), 1.0f);
    mouse.click(panel, onToggle);
    EXPECT_FLOAT_EQ(raw("autoGain"), 0.0f);
    // A press that starts on the trim field and ends over the toggle must neither toggle nor
    // change the trim, which leaves exactly two autoGain gestures.
    mouse.press(panel, onTrim); // a press elsewhere released over the toggle does nothing
    mouse.release(onToggle);
    EXPECT_EQ(gestures.summary(), "autoGain:(v)(v)");

    // The toggle draws its highlight and the accent "AUTO" while on.
    const auto accentPixels = [this]
    {
        // Counts blue accent pixels in the toggle's area at the top of the panel; the on state
        // must draw at least 10 more of them.
        return testhelpers::countPixels(picture(), {2, 1, 44, 17}, isLit);
    };
    const int off = accentPixels();
    setParameter(processor, "autoGain", 1.0f);
    EXPECT_GT(accentPixels(), off + 10);
}

TEST_F(OutputTrim, TooltipsNameWhatIsUnderThePointer)
{
    // Compensation is shown signed with one decimal: 2.04 reads +2.0 and -6.34 reads -6.3, in both
    // the off and the on state.
    processor.autoGainCompensationDb.store(2.04f);
    EXPECT_EQ(panel.tooltipAt(onToggle),
              "Auto Gain -- off. Compensating +2.0 dB for the current EQ curve's net level change (Output "
              "Trim's own field is untouched). Click to toggle.");
    setParameter(processor, "autoGain", 1.0f);
    processor.autoGainCompensationDb.store(-6.34f);
    EXPECT_EQ(panel.tooltipAt(onToggle),
              "Auto Gain -- on. Compensating -6.3 dB for the current EQ curve's net level change (Output "
              "Trim's own field is untouched). Click to toggle.");
    EXPECT_EQ(panel.tooltipAt(onMeter),
              "Post-EQ output level (after Output Trim) -- L/R peak meter, red above 0dBFS.");
    // y 66 lies just above the meter area's top at 70, yet it still returns the trim tooltip.
    for (const auto p : {onTrim, juce::Point<float>{24.0f, 66.0f}})
        EXPECT_EQ(panel.tooltipAt(p), "Output Trim -- post-EQ gain, applied after everything else. "
                                      "Right-click to type, click-and-drag to nudge, double-click to reset.");
    EXPECT_EQ(OutputTrimPanel::formatTrimText(0.0f), "+0.0 dB");
    EXPECT_EQ(OutputTrimPanel::formatTrimText(-12.5f), "-12.5 dB");
    // -3.25 is expected to read -3.2, not -3.3.
    EXPECT_EQ(OutputTrimPanel::formatTrimText(-3.25f), "-3.2 dB");
}

TEST_F(OutputTrim, TheMeterHasTwoColumnsOfSegmentsOnAScaleFromMinus48ToPlus6Decibels)
{
    // 70 + 230 = 300 reaches the panel's bottom; the bars sit 2 px inside each end, which gives
    // the 75 segments.
    EXPECT_EQ(panel.meterArea(), juce::Rectangle<float>(3.0f, 70.0f, 42.0f, 230.0f));
    ASSERT_EQ(scale.segments, 75);

    // Known peaks straight into the analyzer's published values: nothing else feeds the meter.
    struct Case
    {
        float left, right;
    };
    // On the 75-segment scale, 1.2 lights 69, 0.1 (-20 dB) lights 39, 0.5 (-6.0 dB) lights 58, 2.5
    // lights all 75 and 1.0 (0 dB) lights 67. Both 0.001 (-60 dB) and 0 light none. Only 1.2 and
    // 2.5 should show the red tick; exactly 1.0 should not.
    const Case cases[] = {{1.2f, 0.1f}, {0.5f, 2.5f}, {0.001f, 0.0f}, {0.0f, 1.0f}};
    for (const auto& c : cases)
    {
        publishOutputPeaks(c.left, c.right);
        const auto image = picture();
        EXPECT_EQ(countLitSegments(image, 0), scale.litSegments(c.left)) << c.left;
        EXPECT_EQ(countLitSegments(image, 1), scale.litSegments(c.right)) << c.right;
        // The red tick at the 0 dBFS mark shows only above 0 dBFS.
        for (const auto& [channel, peak] : {std::pair{0, c.left}, std::pair{1, c.right}})
            EXPECT_EQ(isRed(image.getPixelAt(columnX(channel), scale.zeroRow())), peak > 1.0f)
                << channel << " at " << peak;
    }

    // While the analyzer resets, the meter shows silence.
    publishOutputPeaks(1.0f, 1.0f);
    // Setting resetGeneration one past resetGenerationApplied marks a reset as pending. The
    // snapshot must then show no lit segments, even though peaks of 1.0 are still published.
    processor.analyzer.resetGeneration.store(processor.analyzer.resetGenerationApplied.load() + 1);
    const auto resetting = picture();
    EXPECT_EQ(countLitSegments(resetting, 0), 0);
    EXPECT_EQ(countLitSegments(resetting, 1), 0);
}

TEST_F(OutputTrim, PeakMarkersHoldForOneAndAHalfSecondsThenFallTwentyDecibelsPerSecond)
{
    // Before any tick has captured a peak, no pixel in column 0 matches the marker colour.
    EXPECT_FALSE(markerDb(0).has_value()) << "no marker before any peak";
    publishOutputPeaks(1.2f, std::pow(10.0f, -12.0f / 20.0f));
    // One tick captures about +1.58 dB on the left and -12 dB on the right as the held peaks.
    ticks(1);

    // The peak stops: the level drops to -30 dB on the left and to silence on the right.
    publishOutputPeaks(std::pow(10.0f, -30.0f / 20.0f), 0.0f);
    const float peakDb = 20.0f * std::log10(1.2f);
    ASSERT_TRUE(markerDb(0).has_value());
    EXPECT_NEAR(*markerDb(0), peakDb, 0.4f);
    EXPECT_NEAR(*markerDb(1), -12.0f, 0.4f);
    // Both markers must still sit at their peaks, within 0.4 dB, just before the 1.5 s hold ends.
    ticks(44); // 44 x 33.3 ms = 1.47 s
    EXPECT_NEAR(*markerDb(0), peakDb, 0.4f) << "held";
    EXPECT_NEAR(*markerDb(1), -12.0f, 0.4f) << "held";
    ticks(5); // 1.63 s: falling
    // After about 0.13 s of falling at 20 dB/s, the left marker should be near -1.1 dB, beyond the
    // 1 dB margin checked next.
    const float fallingFrom = *markerDb(0);
    EXPECT_LT(fallingFrom, peakDb - 1.0f);
    ticks(30); // one more second
    // 30 ticks of 33.3 ms make one second, so the marker must drop 20 dB, give or take 0.8.
    EXPECT_NEAR(fallingFrom - *markerDb(0), 20.0f, 0.8f);
    ticks(30);
    // A second more would take the left marker from about -21 dB to -41, but it stops at the -30
    // dB level still published. The right marker has fallen from -12 dB for over 2 s, passes -48
    // and is no longer drawn.
    EXPECT_NEAR(*markerDb(0), -30.0f, 0.4f) << "stops where it meets the level";
    EXPECT_FALSE(markerDb(1).has_value()) << "a marker falling below the scale disappears";
}

TEST_F(OutputTrim, EveryPartHasATitleAndAValueAndTheKeysWorkLikeTheMouse)
{
    // A -1.5 dB trim and peaks of 0.5 and 0 should read as "-1.5 dB", "L -6.0 dB" and "R silent".
    setParameter(processor, "outputTrim", -1.5f);
    publishOutputPeaks(0.5f, 0.0f);
    gestures.clear();
    juce::StringArray described;
    // Every child of the panel must give a handler with a value interface; the expected string
    // implies three children, in order: toggle, trim and meter.
    for (auto* child : panel.getChildren())
    {
        const auto handler = child->createAccessibilityHandler();
        ASSERT_NE(handler, nullptr);
        ASSERT_NE(handler->getValueInterface(), nullptr) << child->getTitle();
        described.add(child->getTitle() + ": " + handler->getValueInterface()->getCurrentValueAsString());
    }
    EXPECT_EQ(described.joinIntoString(" | "), "Auto Gain: Off | Output Trim: -1.5 dB | Output level: L -6.0 "
                                               "dB, R silent");

    // Only two children take keyboard focus, the toggle and then the trim field; the meter is left
    // out.
    const auto focusOrder = panel.createKeyboardFocusTraverser()->getAllComponents(&panel);
    ASSERT_EQ(focusOrder.size(), 2u);
    auto& toggle = *focusOrder[0];
    auto& trim = *focusOrder[1];
    EXPECT_TRUE(toggle.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_FLOAT_EQ(raw("autoGain"), 1.0f);
    EXPECT_TRUE(
        toggle.createAccessibilityHandler()->getActions().invoke(juce::AccessibilityActionType::toggle));
    EXPECT_FLOAT_EQ(raw("autoGain"), 0.0f);

    // The up arrow steps one dB, so -1.5 becomes -0.5.
    EXPECT_TRUE(trim.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_FLOAT_EQ(raw("outputTrim"), -0.5f);
    // A value of 30 set through the accessibility value interface is clamped to +24.
    trim.createAccessibilityHandler()->getValueInterface()->setValue(30.0);
    EXPECT_FLOAT_EQ(raw("outputTrim"), 24.0f);
    // Return on the trim field opens the typed entry instead of changing the value, so the trim
    // records only two gestures.
    EXPECT_TRUE(trim.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_TRUE(panel.getTypedEntry().isOpen());
    EXPECT_EQ(gestures.summary(), "outputTrim:(v)(v) autoGain:(v)(v)");
}

// Uses the real editor rather than the fixture, so the layout and the shared magnifier come from
// the editor itself.
TEST(OutputTrimInEditor, TheEditorLendsItsMagnifierAndRoutesTheWheelToTheTrim)
{
    SorvantaAudioProcessor processor;
    std::unique_ptr<SorvantaAudioProcessorEditor> editor(
        dynamic_cast<SorvantaAudioProcessorEditor*>(processor.createEditor()));
    auto* panel = dynamic_cast<OutputTrimPanel*>(editor->findChildWithID("outputTrimPanel"));
    ASSERT_NE(panel, nullptr);
    // Inside the editor the panel is 298 px tall, 2 px less than in the fixture.
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(840, 64, 48, 298));

    juce::MouseWheelDetails up{};
    up.deltaY = 2.0f;
    // Calls the wheel handler directly with panel-local coordinates; 2 units of delta raise the
    // trim from 0 dB to +2.
    panel->handleWheelScroll(onTrim, up);
    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("outputTrim")->load(), 2.0f);
    auto& magnifier = editor->getValueMagnifier();
    EXPECT_EQ(magnifier.getTarget(), panel);
    EXPECT_EQ(magnifier.getText(), "+2.0 dB");
    // The trim field's top is at y 83 in the editor: 83 - 54 is above the header, so the box goes below.
    EXPECT_EQ(magnifier.getY(), 64 + 19 + 43 + 8);
}
