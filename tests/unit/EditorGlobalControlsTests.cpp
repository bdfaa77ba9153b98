/*
 * Tests the row of global controls: how it splits its width among tilt, phase mode, quality and
 * contour, how each ChoiceSelector turns clicks, keys and accessibility calls into gestures, how
 * quality locks while the phase mode is not Minimum, and how the editor's wheel redirector reaches
 * fields. The fixture shares one processor among the row, a synthetic mouse and a gesture
 * recorder. Each test sets parameters, clears the recorder just before the action it checks, then
 * reads the parameter tree and the recorder's summary. The row only notices phase-mode changes
 * when timerCallback is called, so tests call it by hand.
 */
#include "editor/PluginEditor.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/WheelRedirector.h"
#include "editor/controls/GlobalControlsRow.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/GestureRecorder.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
using testhelpers::GestureRecorder;
using testhelpers::setParameter;
using testhelpers::SyntheticMouse;

// The raw value is in the parameter's own units, so a choice reads as its index (0, 1, 2), not a
// normalised fraction.
float value(SorvantaAudioProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue(id)->load();
}

// The segments a selector paints highlighted, read from a rendering: the left end of each segment is
// clear of its centred label, so only the highlight can tint it.
juce::Array<int> highlightedSegments(ChoiceSelector& selector)
{
    // Cleared to transparent, so a pixel the selector does not paint stays zero in every channel
    // and cannot count as lit.
    juce::Image image(juce::Image::ARGB, selector.getWidth(), selector.getHeight(), true);
    {
        // Scoped so the context is finished with the image before any pixel is read.
        juce::Graphics g(image);
        selector.paint(g);
    }
    juce::Array<int> lit;
    // Segment width; for the 193 px phase selector with three labels this is 64.33 px.
    const float sw = (float)selector.getWidth() / (float)selector.segmentLabels.size();
    for (int i = 0; i < selector.segmentLabels.size(); ++i)
    {
        // Samples 4 px inside each segment's left edge at mid height; for segment 1 of 193 px that
        // is x = (int)64.33 + 4 = 68.
        const auto pixel = image.getPixelAt((int)((float)i * sw) + 4, selector.getHeight() / 2);
        // Counts a segment only if its pixel is blue by a margin of more than 32 over red.
        if ((int)pixel.getBlue() > (int)pixel.getRed() + 0x20)
            lit.add(i);
    }
    return lit;
}

struct EditorGlobalControls : ::testing::Test
{
    // 768 is the row's width in the 900 x 560 editor, the first layout case below.
    EditorGlobalControls() { row.setSize(768, 36); }

    SorvantaAudioProcessor processor;
    GlobalControlsRow row{processor};
    SyntheticMouse mouse;
    GestureRecorder gestures{processor};
};
} // namespace

TEST_F(EditorGlobalControls, TheRowSharesItsWidthOutInTiltPhaseQualityAndContour)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> tilt, phase, quality, contour;
    };
    // Widths plus three 8 px gaps fill the row exactly: 139 + 193 + 193 + 219 + 24 = 768 and 270 +
    // 376 + 376 + 422 + 24 = 1468; phase and quality always match.
    const Case cases[] = {
        // The editor's own row at 900 x 560, then at 1600 x 1100.
        {768, {0, 0, 139, 36}, {147, 0, 193, 36}, {348, 0, 193, 36}, {549, 0, 219, 36}},
        {1468, {0, 0, 270, 36}, {278, 0, 376, 36}, {662, 0, 376, 36}, {1046, 0, 422, 36}},
    };
    for (const auto& c : cases)
    {
        row.setSize(c.width, 36);
        EXPECT_EQ(row.getTiltControl().getBounds(), c.tilt) << c.width;
        EXPECT_EQ(row.getPhaseModeSelector().getBounds(), c.phase) << c.width;
        EXPECT_EQ(row.getQualitySelector().getBounds(), c.quality) << c.width;
        EXPECT_EQ(row.getContourSelector().getBounds(), c.contour) << c.width;
    }

    row.setSize(10, 36); // narrower than its gaps: children shrink to nothing, none overlaps the next
    EXPECT_EQ(row.getContourSelector().getRight(), 10);
    EXPECT_GE(row.getTiltControl().getWidth(), 0);
}

TEST_F(EditorGlobalControls, EachSegmentWritesItsOwnChoiceAsOneGesture)
{
    auto& phase = row.getPhaseModeSelector(); // 193 px: segments of 64.33 px
    auto& contour = row.getContourSelector(); // 219 px: segments of 109.5 px
    struct Case
    {
        ChoiceSelector* selector;
        const char* id;
        float x;
        float written;
    };
    // The points straddle segment borders: phase borders at 64.33, so 64.3 is segment 0 and 64.4
    // is segment 1; contour's border at exactly 109.5 belongs to segment 1.
    const Case cases[] = {
        {&phase, "phaseMode", 0.0f, 0.0f},   {&phase, "phaseMode", 64.3f, 0.0f},
        {&phase, "phaseMode", 64.4f, 1.0f},  {&phase, "phaseMode", 192.9f, 2.0f},
        {&contour, "contour", 109.4f, 0.0f}, {&contour, "contour", 109.5f, 1.0f},
    };
    for (const auto& c : cases)
    {
        // Starts from the other choice so each click makes a visible change to the expected value.
        setParameter(processor, c.id, c.written == 0.0f ? 1.0f : 0.0f);
        gestures.clear();
        mouse.click(*c.selector, {c.x, 18.0f});
        EXPECT_EQ(value(processor, c.id), c.written) << c.id << " at " << c.x;
        EXPECT_EQ(gestures.summary(), juce::String(c.id) + ":(v)") << c.id << " at " << c.x;
    }

    // A click on the segment already chosen is still an edit the host hears; presses off the switch
    // are not.
    gestures.clear();
    // The last case left contour at 1, so this press at 150 (segment 1) repeats the current choice
    // yet still counts as one gesture.
    mouse.click(contour, {150.0f, 18.0f});
    // The next three presses sit just outside the 219 x 36 bounds: above, at the right edge, at
    // the bottom edge.
    mouse.click(contour, {150.0f, -1.0f});
    mouse.click(contour, {219.0f, 18.0f});
    mouse.click(contour, {150.0f, 36.0f});
    EXPECT_EQ(gestures.summary(), "contour:(v)");
    EXPECT_FALSE(contour.hasKeyboardFocus(true)) << "a click never takes the keyboard focus";
}

TEST_F(EditorGlobalControls, QualityIsFixedOutsideMinimumAndComesBackWithItsStoredValue)
{
    auto& quality = row.getQualitySelector();
    setParameter(processor, "quality", 2.0f); // "Ultra"
    // Lets the row read the new quality before the check; phase mode is still Minimum, so quality
    // stays enabled.
    row.timerCallback();
    EXPECT_FALSE(quality.disabled);
    EXPECT_EQ(highlightedSegments(quality), juce::Array<int>({2}));
    // While enabled, x = 10 yields segment 0's own tooltip.
    EXPECT_EQ(quality.tooltipAt({10.0f, 18.0f}), "Standard -- no oversampling.");

    setParameter(processor, "phaseMode", 1.0f); // "Natural"
    row.timerCallback();
    ASSERT_TRUE(quality.disabled);
    EXPECT_EQ(quality.disabledText, "Quality: Fixed");
    EXPECT_TRUE(highlightedSegments(quality).isEmpty()) << "the fixed text replaces the segments";
    EXPECT_EQ(quality.tooltipAt({10.0f, 18.0f}), "Quality applies to Minimum-phase oversampling. Natural and "
                                                 "Linear use fixed FIR reconstruction.");
    gestures.clear();
    mouse.click(quality, {10.0f, 18.0f});
    // The key is still reported as handled even though nothing changes.
    EXPECT_TRUE(quality.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_EQ(gestures.summary(), "") << "clicks and keys do nothing while fixed";
    EXPECT_EQ(value(processor, "quality"), 2.0f);

    setParameter(processor, "phaseMode", 2.0f); // "Linear" too
    row.timerCallback();
    EXPECT_TRUE(quality.disabled);

    setParameter(processor, "phaseMode", 0.0f);
    row.timerCallback();
    // Back on Minimum the stored Ultra (index 2) shows again: locking never rewrote the parameter.
    EXPECT_FALSE(quality.disabled);
    EXPECT_EQ(highlightedSegments(quality), juce::Array<int>({2}));
    // Qualified to read the tooltip stored on the base class, not the pointer-driven one.
    EXPECT_EQ(quality.juce::SettableTooltipClient::getTooltip(), "") << "no leftover tooltip of its own";
}

TEST_F(EditorGlobalControls, HostChangesShowOnTheNextRepaint)
{
    auto& contour = row.getContourSelector();
    EXPECT_EQ(highlightedSegments(contour), juce::Array<int>({0}));
    setParameter(processor, "contour", 1.0f); // host automation
    // No timerCallback here: painting reads the parameter directly.
    EXPECT_EQ(highlightedSegments(contour), juce::Array<int>({1}));
}

TEST(ChoiceSelector, TooltipsFollowThePointerAndAMissingParameterLeavesItInert)
{
    SorvantaAudioProcessor processor;
    GestureRecorder gestures{processor};
    // The id is absent from the tree, so the selector has nothing to write to.
    ChoiceSelector selector(processor.apvts, "noSuchParameter", {"A", "B", "C"});
    // 90 px over three labels gives 30 px segments: x 29 is segment 0, 30 is segment 1, 65 is
    // segment 2, which has no tooltip.
    selector.setSize(90, 18);
    selector.segmentTooltips = {"first", "second"}; // one short
    EXPECT_EQ(selector.tooltipAt({29.0f, 5.0f}), "first");
    EXPECT_EQ(selector.tooltipAt({30.0f, 5.0f}), "second");
    EXPECT_EQ(selector.tooltipAt({65.0f, 5.0f}), "") << "more segments than tooltips";
    EXPECT_EQ(selector.tooltipAt({-1.0f, 5.0f}), "");

    SyntheticMouse mouse;
    mouse.click(selector, {65.0f, 5.0f});
    EXPECT_TRUE(selector.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_EQ(gestures.summary(), "");
    EXPECT_EQ(selector.currentSegment(), 0);
    EXPECT_EQ(highlightedSegments(selector), juce::Array<int>({0}));

    // With zero width, every point must still yield an empty tooltip.
    selector.setSize(0, 18);
    EXPECT_EQ(selector.tooltipAt({0.0f, 5.0f}), "");
}

TEST_F(EditorGlobalControls, EverySwitchAndFieldIsReachableByKeyboardWithATitleAndAValue)
{
    // Shown rounded to whole hertz, so 999.6 reads as "1000 Hz".
    setParameter(processor, "tiltFreq", 999.6f);
    juce::StringArray reached;
    // The list follows the traverser's focus order, which the expected string below fixes.
    for (auto* component : row.createKeyboardFocusTraverser()->getAllComponents(&row))
    {
        // Built directly: the framework hands handlers out only for components in a window.
        const auto handler = component->createAccessibilityHandler();
        ASSERT_NE(handler, nullptr);
        ASSERT_NE(handler->getValueInterface(), nullptr) << handler->getTitle();
        reached.add(handler->getTitle() + "=" + handler->getValueInterface()->getCurrentValueAsString());
    }
    EXPECT_EQ(
        reached.joinIntoString(", "),
        "Tilt pivot frequency=1000 Hz, Tilt gain=+0.0 dB, Tilt node on graph=Shown, Phase mode=Minimum, "
        "Quality=Standard, Contour=Transparent");

    // Arrow keys step to the neighbouring segment, one gesture each and never past the ends; Space and
    // Return go round.
    auto& phase = row.getPhaseModeSelector();
    gestures.clear();
    const auto key = [&phase](int code)
    {
        return phase.keyPressed(juce::KeyPress(code));
    };
    // Phase starts at 0: Left stays there, Right goes to 1, Down to 2, Right stays at 2, Space
    // wraps to 0, 'a' is refused; only the three real changes make gestures.
    EXPECT_TRUE(key(juce::KeyPress::leftKey));
    EXPECT_EQ(value(processor, "phaseMode"), 0.0f);
    EXPECT_TRUE(key(juce::KeyPress::rightKey));
    EXPECT_TRUE(key(juce::KeyPress::downKey));
    EXPECT_EQ(value(processor, "phaseMode"), 2.0f);
    EXPECT_TRUE(key(juce::KeyPress::rightKey));
    EXPECT_TRUE(key(juce::KeyPress::spaceKey));
    EXPECT_EQ(value(processor, "phaseMode"), 0.0f);
    EXPECT_FALSE(key('a'));
    EXPECT_EQ(gestures.summary(), "phaseMode:(v)(v)(v)");

    // Assistive technology sets a choice by index or by name, each one gesture.
    gestures.clear();
    auto handler = row.getContourSelector().createAccessibilityHandler();
    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::comboBox);
    // Matches by name: "Smooth" is contour index 1.
    handler->getValueInterface()->setValueAsString("Smooth");
    EXPECT_EQ(value(processor, "contour"), 1.0f);
    handler->getValueInterface()->setValue(0.0);
    EXPECT_EQ(value(processor, "contour"), 0.0f);
    // Press steps to the next choice, from 0 to 1.
    EXPECT_TRUE(handler->getActions().invoke(juce::AccessibilityActionType::press));
    EXPECT_EQ(value(processor, "contour"), 1.0f);
    EXPECT_EQ(gestures.summary(), "contour:(v)(v)(v)");
}

TEST(EditorGlobalControlsInTheEditor, TheWheelReachesTheFieldsThroughTheirKeyboardOverlays)
{
    SorvantaAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    editor->setVisible(true);
    WheelRedirector redirector(*editor);
    const auto wheelAt = [&](juce::Point<float> p)
    {
        juce::MouseWheelDetails wheel{};
        wheel.deltaY = 1.0f;
        // Returns whether some component under the point took the wheel.
        return redirector.route(SyntheticMouse::eventAt(*editor, p, {}), wheel);
    };

    // The tilt gain field (tilt panel at 12, 370), the analyzer opacity row (panel at 694, 74 on the
    // graph), and the mode switch above it, which takes no wheel.
    EXPECT_TRUE(wheelAt({112.0f, 394.0f}));
    // One wheel step raises tilt gain from its +0.0 dB default by 0.4.
    EXPECT_NEAR(value(processor, "tiltGain"), 0.4f, 1e-4f);
    EXPECT_TRUE(wheelAt({774.0f, 103.0f}));
    EXPECT_NEAR(value(processor, "analyzerOpacity"), 0.18f, 1e-5f);
    EXPECT_FALSE(wheelAt({774.0f, 83.0f}));
    // The mode switch refused the wheel, so analyzerMode keeps its value of 3.
    EXPECT_EQ(value(processor, "analyzerMode"), 3.0f);
}
