/*
 * Tests the tilt panel: which tooltip each area shows, how vertical drags, wheel steps,
 * double-clicks and keys change the tilt frequency and gain, how the dot toggles the node-visible
 * parameter, and how typed entries open, clamp and commit. The fixture gives the panel the 139 x
 * 36 size it has in the editor. It registers the typed entry's click-away committer with the
 * synthetic mouse, so a click elsewhere commits an open entry. A gesture recorder on the processor
 * checks that every change arrives as the expected gestures, and the keyboard fields are reached
 * through the panel's focus traverser.
 */
#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/TiltControl.h"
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

// Points in a 139 x 36 tilt panel (its size in the 900 px editor): the dot spans x 127..135, y 1.5..9.5.
const juce::Point<float> onFrequency{30.0f, 24.0f};
const juce::Point<float> onGain{100.0f, 24.0f};
const juce::Point<float> onHeader{40.0f, 5.0f};
const juce::Point<float> onDot{131.0f, 5.0f};

struct EditorTiltControl : ::testing::Test
{
    EditorTiltControl()
    {
        tilt.setSize(139, 36);
        // Without this listener, a synthetic click outside an open entry would never reach the
        // committer, and the commit checked in the dot test would not happen.
        mouse.globalListeners.push_back(&tilt.getTypedEntry().getClickAwayCommitter());
    }

    float value(const juce::String& id) const { return processor.apvts.getRawParameterValue(id)->load(); }

    void wheel(juce::Point<float> p, float deltaY)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        tilt.handleWheelScroll(p, details);
    }

    juce::TextEditor& openEntryOn(juce::Point<float> p)
    {
        // A right press and release opens the typed entry for the field under p; the returned
        // reference assumes the entry did open.
        mouse.press(tilt, p, SyntheticMouse::right);
        mouse.release();
        return *tilt.getTypedEntry().getTextEditor();
    }

    // The keyboard fields in focus order: pivot, gain, node switch.
    juce::Component& keyboardField(int index)
    {
        // Index 0 is the pivot, 1 the gain and 2 the node switch, in the order the panel's
        // traverser gives.
        return *tilt.createKeyboardFocusTraverser()->getAllComponents(&tilt)[(size_t)index];
    }

    juce::String valueShown(int index)
    {
        // Reads the value text an assistive tool would announce for that field.
        return keyboardField(index)
            .createAccessibilityHandler()
            ->getValueInterface()
            ->getCurrentValueAsString();
    }

    juce::Colour dotCentre()
    {
        // Only the panel's own paint runs, into a transparent image, so (131, 5), the middle of
        // the dot, shows the dot's fill with nothing drawn over it.
        juce::Image image(juce::Image::ARGB, tilt.getWidth(), tilt.getHeight(), true);
        juce::Graphics g(image);
        tilt.paint(g);
        return image.getPixelAt(131, 5);
    }

    SorvantaAudioProcessor processor;
    TiltControl tilt{processor};
    SyntheticMouse mouse;
    GestureRecorder gestures{processor};
};
} // namespace

TEST_F(EditorTiltControl, TooltipsNameTheAreaUnderThePointer)
{
    const juce::String pivot =
        "Tilt pivot frequency -- the point the tilt rotates around. Right-click to type, "
        "click-and-drag to nudge, double-click to reset.";
    const juce::String gain = "Tilt gain -- dB the tilt raises one end of the spectrum and cuts the other. "
                              "Right-click to type, click-and-drag to nudge, double-click to reset.";
    const juce::String header =
        "Global Tilt -- broad tonal tilt across the whole spectrum, pivoting at Freq. "
        "Double-click here to reset.";
    // The cases walk the borders: the pivot field reaches x 69 and starts at y 11, the gain field
    // starts at x 70, the header covers y up to 10, and only x 127..134 by y 2..9 counts as the
    // dot.
    const std::pair<juce::Point<float>, juce::String> cases[] = {
        {onFrequency, pivot},
        {{69.0f, 11.0f}, pivot},
        {{70.0f, 35.0f}, gain},
        {onGain, gain},
        {onHeader, header},
        {{69.0f, 10.0f}, header},
        {{127.0f, 2.0f}, "Hide Tilt node on graph"},
        {{134.0f, 9.0f}, "Hide Tilt node on graph"},
        {{126.0f, 5.0f}, header},
        {{135.0f, 5.0f}, header},
        {{131.0f, 1.0f}, header},
    };
    for (const auto& [point, text] : cases)
        EXPECT_EQ(tilt.tooltipAt(point), text) << point.toString();

    setParameter(processor, "tiltNodeVisible", 0.0f);
    EXPECT_EQ(tilt.tooltipAt(onDot), "Show Tilt node on graph");
}

TEST_F(EditorTiltControl, DraggingAFieldFollowsItsLawInOneGesture)
{
    struct Case
    {
        const char* id;
        juce::Point<float> at;
        float start, travelUp, expected;
    };
    // Gain moves 0.08 dB per pixel and clamps at ±6: 75 px up from 0 gives 6.0, 30 px down gives
    // -2.4, 150 px up from -6 gives 6.0, and 500 px stops at 6. Frequency doubles every 80 px, so
    // -800 px would give 1000 / 1024, about 0.98 Hz, which clamps to 20.
    const Case cases[] = {
        {"tiltGain", onGain, -6.0f, 150.0f, 6.0f},
        {"tiltGain", onGain, 0.0f, 75.0f, 6.0f},
        {"tiltGain", onGain, 0.0f, -30.0f, -2.4f},
        {"tiltGain", onGain, 0.0f, 500.0f, 6.0f},
        {"tiltFreq", onFrequency, 1000.0f, 80.0f, 2000.0f},
        {"tiltFreq", onFrequency, 1000.0f, -800.0f, 20.0f},
    };
    for (const auto& c : cases)
    {
        setParameter(processor, c.id, c.start);
        gestures.clear();
        mouse.press(tilt, c.at);
        // Two drag steps within one press must still be recorded as one gesture, with two value
        // changes in it.
        mouse.drag(c.at.translated(0.0f, -c.travelUp * 0.5f));
        mouse.drag(c.at.translated(0.0f, -c.travelUp));
        mouse.release();
        EXPECT_NEAR(value(c.id), c.expected, 0.01f) << c.id << " from " << c.start << " by " << c.travelUp;
        EXPECT_EQ(gestures.summary(), juce::String(c.id) + ":(vv)") << c.id;
    }

    // A press on the header arms nothing.
    gestures.clear();
    mouse.press(tilt, onHeader);
    mouse.drag(onHeader.translated(0.0f, 40.0f));
    mouse.release();
    EXPECT_EQ(gestures.summary(), "");
}

TEST_F(EditorTiltControl, WheelAndDoubleClickAreOneGestureEach)
{
    setParameter(processor, "tiltFreq", 1000.0f);
    gestures.clear();
    // One wheel notch adds 0.4 dB to gain and multiplies the pivot by 1.3, from 1000 to 1300 Hz;
    // on the header or the dot it does nothing.
    wheel(onGain, 1.0f);
    EXPECT_NEAR(value("tiltGain"), 0.4f, 1e-4f);
    wheel(onFrequency, 1.0f);
    EXPECT_NEAR(value("tiltFreq"), 1300.0f, 0.01f);
    wheel(onHeader, 1.0f);
    wheel(onDot, 1.0f);
    EXPECT_EQ(gestures.summary(), "tiltFreq:(v) tiltGain:(v)");

    gestures.clear();
    // Double-clicking a field resets only that field, so the frequency keeps its 1300 Hz.
    mouse.doubleClick(tilt, onGain);
    EXPECT_EQ(value("tiltGain"), 0.0f);
    EXPECT_NEAR(value("tiltFreq"), 1300.0f, 0.01f);
    mouse.doubleClick(tilt,
                      onDot); // its two presses toggle the node there and back; the double-click adds nothing
    EXPECT_EQ(gestures.summary(), "tiltGain:(v) tiltNodeVisible:(v)(v)");

    setParameter(processor, "tiltGain", -3.0f);
    gestures.clear();
    // Double-clicking the header resets both values, each recorded as its own gesture.
    mouse.doubleClick(tilt, onHeader);
    EXPECT_EQ(value("tiltFreq"), 1000.0f);
    EXPECT_EQ(value("tiltGain"), 0.0f);
    EXPECT_EQ(gestures.summary(), "tiltFreq:(v) tiltGain:(v)");
}

TEST_F(EditorTiltControl, TheDotTogglesTheNodeAndCommitsAnOpenEntry)
{
    // With the node visible by default, the dot is filled in the node colour.
    EXPECT_EQ(dotCentre().getARGB(), SorvantaLookAndFeel::tiltNode.getARGB());
    mouse.click(tilt, onDot);
    EXPECT_EQ(value("tiltNodeVisible"), 0.0f);
    EXPECT_EQ(dotCentre().getARGB(), SorvantaLookAndFeel::backgroundPanel.getARGB()) << "an outline only";
    EXPECT_EQ(tilt.tooltipAt(onDot), "Show Tilt node on graph");
    EXPECT_TRUE(keyboardField(2).keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_EQ(value("tiltNodeVisible"), 1.0f);
    EXPECT_EQ(gestures.summary(), "tiltNodeVisible:(v)(v)");

    gestures.clear();
    auto& editor = openEntryOn(onFrequency);
    editor.setText("250", false);
    testhelpers::pumpMessages(20); // the committer arms from the next message-loop turn
    // This one click both commits the typed 250 and toggles the node, and the summary lists the
    // commit first.
    mouse.click(tilt, onDot);
    EXPECT_FALSE(tilt.getTypedEntry().isOpen());
    EXPECT_FLOAT_EQ(value("tiltFreq"), 250.0f);
    EXPECT_EQ(value("tiltNodeVisible"), 0.0f);
    EXPECT_EQ(gestures.summary(), "tiltFreq:(v) tiltNodeVisible:(v)");
}

TEST_F(EditorTiltControl, TypedEntriesOpenOverTheirFieldAndCommitWithinTheRange)
{
    setParameter(processor, "tiltGain", -1.25f);
    gestures.clear();
    auto& pivot = openEntryOn(onFrequency);
    // Each entry covers its own field, the pivot at x 2 and the gain at x 71, both 65 x 21 at y
    // 13, with the whole current text selected.
    EXPECT_EQ(pivot.getBounds(), juce::Rectangle<int>(2, 13, 65, 21));
    EXPECT_EQ(pivot.getText(), "1000.0");
    EXPECT_EQ(pivot.getTitle(), "Tilt pivot frequency");
    EXPECT_EQ(pivot.getHighlightedRegion(), juce::Range<int>(0, 6));
    // A right-click on the gain while the pivot entry is open must not open a second entry.
    mouse.click(tilt, onGain, SyntheticMouse::right);
    EXPECT_EQ(tilt.getTypedEntry().field(), TiltControl::frequency) << "one entry at a time";
    // Typed values are clamped to the parameter's range: 99999 becomes 20000 Hz here, and -9
    // becomes -6 dB below.
    tilt.commitTextEntry(TiltControl::frequency, "99999");
    EXPECT_EQ(value("tiltFreq"), 20000.0f);

    auto& gain = openEntryOn(onGain);
    EXPECT_EQ(gain.getBounds(), juce::Rectangle<int>(71, 13, 65, 21));
    EXPECT_EQ(gain.getText(), "-1.25");
    tilt.commitTextEntry(TiltControl::gain, "-9");
    EXPECT_EQ(value("tiltGain"), -6.0f);
    EXPECT_EQ(gestures.summary(), "tiltFreq:(v) tiltGain:(v)");
}

TEST_F(EditorTiltControl, ValuesReadAsTheyAreShown)
{
    struct Case
    {
        float frequency, gain;
        const char* frequencyText;
        const char* gainText;
    };
    // The default pivot is stored a hair under 1000 Hz and still reads as 1000 Hz in kHz.
    EXPECT_LT(value("tiltFreq"), 1000.0f);
    EXPECT_EQ(valueShown(0), "1.00 kHz");

    // The Hz/kHz switch is pinned just below 1000: 999.6 still reads in Hz, rounded to 1000 Hz,
    // while 999.996 already reads 1.00 kHz. Gain always shows a sign and one decimal, so 1.26
    // reads +1.3 dB.
    const Case cases[] = {
        {999.6f, 0.0f, "1000 Hz", "+0.0 dB"},      {999.996f, 0.0f, "1.00 kHz", "+0.0 dB"},
        {1000.0f, -2.4f, "1.00 kHz", "-2.4 dB"},   {20.0f, 6.0f, "20 Hz", "+6.0 dB"},
        {12346.0f, 1.26f, "12.35 kHz", "+1.3 dB"},
    };
    for (const auto& c : cases)
    {
        setParameter(processor, "tiltFreq", c.frequency);
        setParameter(processor, "tiltGain", c.gain);
        EXPECT_EQ(valueShown(0), c.frequencyText) << c.frequency;
        EXPECT_EQ(valueShown(1), c.gainText) << c.gain;
    }

    // The keyboard's Up and Down are one wheel step each, Return opens the entry.
    setParameter(processor, "tiltGain", 0.0f);
    gestures.clear();
    // Down is one wheel notch in reverse, taking gain from 0 to -0.4 dB as a single gesture.
    EXPECT_TRUE(keyboardField(1).keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_NEAR(value("tiltGain"), -0.4f, 1e-4f);
    EXPECT_EQ(gestures.summary(), "tiltGain:(v)");
    EXPECT_TRUE(keyboardField(0).keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(tilt.getTypedEntry().field(), TiltControl::frequency);
}
