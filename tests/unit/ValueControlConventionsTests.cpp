/*
 * Tests the value-control conventions through TwoFieldControl, a 200×40 control whose left half
 * edits band 3's frequency and right half its gain. It combines ParameterHandle, FieldLaw,
 * ValueDrag, TypedEntry and its ClickAwayCommitter. The fixture builds the processor before the
 * control that binds to its parameters. It registers the entry's committer as a global listener of
 * the synthetic mouse, so each press reaches the committer after the control, as on the desktop. A
 * GestureRecorder then reports writes per parameter: each parenthesised group is one gesture and
 * each v one written value.
 */
#include "editor/WheelScrollable.h"
#include "editor/controls/ValueControls.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/GestureRecorder.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using testhelpers::GestureRecorder;
using testhelpers::SyntheticMouse;

// The smallest control built the documented way: a band's frequency on the left half, its gain on the
// right half, each with drag, wheel, double-click and typed entry.
class TwoFieldControl : public juce::Component, public WheelScrollable
{
public:
    // Passed around as plain ints to TypedEntry and the drag. none (0) marks a point outside the
    // control.
    enum Field
    {
        none = 0,
        frequency = 1,
        gain = 2
    };

    // Both handles are found by parameter ID in the processor's state, so the processor must
    // outlive the control.
    explicit TwoFieldControl(SorvantaAudioProcessor& processor)
        : frequencyHandle(ParameterHandle::find(processor.apvts, SorvantaParams::bandFreq(3))),
          gainHandle(ParameterHandle::find(processor.apvts, SorvantaParams::bandGain(3)))
    {
        setSize(200, 40);
    }

    // x below 100 is the frequency half. For example, (50,20) is frequency, (150,20) is gain and
    // (250,20), outside the bounds, is none.
    Field fieldAt(juce::Point<float> p) const
    {
        if (!getLocalBounds().toFloat().contains(p))
            return none;
        return p.x < 100.0f ? frequency : gain;
    }

    // Any value other than frequency maps to gain, none included, so callers rule out none first.
    const ParameterHandle& handleFor(int field) const
    {
        return field == frequency ? frequencyHandle : gainHandle;
    }
    // Frequency is logarithmic over 20–20000 Hz and gain linear over ±18 dB. The third linear
    // argument is the wheel step per unit of deltaY: the FieldLaws cases step 2 by -0.5 to 1.5.
    FieldLaw lawFor(int field) const
    {
        return field == frequency ? FieldLaw::logarithmic(20.0f, 20000.0f)
                                  : FieldLaw::linear(-18.0f, 18.0f, 1.0f);
    }

    // While an entry is open, presses are left to the click-away committer and arm nothing. A
    // right press opens the entry. Any other press arms a drag from its y position.
    void mouseDown(const juce::MouseEvent& e) override
    {
        const auto field = fieldAt(e.position);
        if (entry.isOpen() || field == none)
            return;
        if (e.mods.isRightButtonDown())
        {
            // Inset 4 px into each 100 px half, 92 px wide, in the lower part of the control.
            const juce::Rectangle<int> rect(field == frequency ? 4 : 104, 20, 92, 18);
            entry.open(field,
                       {rect, 12.0f, juce::Justification::centredRight, TypedEntry::signedDecimalLength,
                        TypedEntry::signedDecimalCharacters},
                       juce::String(handleFor(field).read(0.0f), field == frequency ? 1 : 2));
            return;
        }
        // Arming writes nothing; the tests show the first write comes only after leaving the dead
        // zone.
        drag.arm(field, e.position.y, handleFor(field), lawFor(field));
    }

    void mouseDrag(const juce::MouseEvent& e) override { drag.drag(e.position.y); }
    // Release ends the drag, so all its writes form one gesture.
    void mouseUp(const juce::MouseEvent&) override { drag.release(); }

    // Resets to 1500 Hz or 0 dB as a single gesture per double-click.
    void mouseDoubleClick(const juce::MouseEvent& e) override
    {
        const auto field = fieldAt(e.position);
        if (field != none)
            handleFor(field).writeAsGesture(field == frequency ? 1500.0f : 0.0f);
    }

    // The next value comes from the current one through the field's law. For example, deltaY 1 on
    // 1000 Hz gives 1300 Hz.
    void handleWheelScroll(juce::Point<float> p, const juce::MouseWheelDetails& wheel) override
    {
        const auto field = fieldAt(p);
        if (field != none)
            handleFor(field).writeAsGesture(
                lawFor(field).wheelValue(handleFor(field).read(0.0f), wheel.deltaY));
    }

    // finish yields a value only when field matches the open entry and the text parses. The tests
    // show a mismatched field leaves the entry open, while a matching one closes it even on
    // unparsable text.
    void commitTextEntry(int field, const juce::String& text)
    {
        if (const auto value = entry.finish(field, text))
            handleFor(field).writeAsGesture(*value);
        repaint();
    }

    ParameterHandle frequencyHandle, gainHandle;
    ValueDrag drag;
    // Declared after the handles, so they exist before the entry's callback can commit through
    // them. Return and the click-away committer both end up in commitTextEntry.
    TypedEntry entry{*this, [this](int field, const juce::String& text)
                     {
                         commitTextEntry(field, text);
                     }};
};

struct ValueControlConventions : ::testing::Test
{
    // Without this registration, presses outside the text editor would never commit the entry.
    ValueControlConventions() { mouse.globalListeners.push_back(&control.entry.getClickAwayCommitter()); }

    float frequency() const { return control.frequencyHandle.read(0.0f); }
    float gain() const { return control.gainHandle.read(0.0f); }
    juce::String frequencyEvents() const { return gestures.events(SorvantaParams::bandFreq(3)); }

    void wheel(juce::Point<float> p, float deltaY)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        control.handleWheelScroll(p, details);
    }

    void setFrequency(float hz) { testhelpers::setParameter(processor, SorvantaParams::bandFreq(3), hz); }

    // Opens the entry with a right press and release. Callers must press on a field while no entry
    // is open, because the reference is taken from the entry's editor.
    juce::TextEditor& openEntryOn(juce::Point<float> p)
    {
        mouse.press(control, p, SyntheticMouse::right);
        mouse.release();
        return *control.entry.getTextEditor();
    }

    SorvantaAudioProcessor processor;
    TwoFieldControl control{processor};
    SyntheticMouse mouse;
    GestureRecorder gestures{processor};
    // y = 20 is mid-height. x = 50 falls in the frequency half and x = 150 in the gain half.
    const juce::Point<float> onFrequency{50.0f, 20.0f};
    const juce::Point<float> onGain{150.0f, 20.0f};
};
} // namespace

// Logarithmic drag moves one octave per 80 px: 1000 × 2^(80/80) = 2000. The 800 px case would give
// 1000 × 2^10 but clamps at 20000. Linear drag covers the 36 dB span in 150 px, so 25 px is 6 dB.
// The wheel scales by 1.3 up and 0.7 down, and no flick, however large, goes below half.
TEST(FieldLaws, DragAndWheelFollowTheirLawsWithinTheirLimits)
{
    const auto frequency = FieldLaw::logarithmic(20.0f, 20000.0f);
    const auto gain = FieldLaw::linear(-18.0f, 18.0f, 1.0f);
    struct Case
    {
        const char* what;
        float value, expected;
    };
    const Case cases[] = {
        {"80 px up doubles", frequency.dragValue(1000.0f, 80.0f), 2000.0f},
        {"80 px down halves", frequency.dragValue(1000.0f, -80.0f), 500.0f},
        {"800 px up clamps", frequency.dragValue(1000.0f, 800.0f), 20000.0f},
        {"150 px cross the whole span", gain.dragValue(-18.0f, 150.0f), 18.0f},
        {"25 px are a sixth of the span", gain.dragValue(0.0f, 25.0f), 6.0f},
        {"linear drag clamps", gain.dragValue(0.0f, -1000.0f), -18.0f},
        {"wheel up scales by 1.3", frequency.wheelValue(1000.0f, 1.0f), 1300.0f},
        {"wheel down scales by 0.7", frequency.wheelValue(1000.0f, -1.0f), 700.0f},
        {"a fast flick at most halves", frequency.wheelValue(1000.0f, -4.0f), 500.0f},
        {"a huge flick still halves", frequency.wheelValue(1000.0f, -1000.0f), 500.0f},
        {"linear wheel steps", gain.wheelValue(2.0f, -0.5f), 1.5f},
        {"linear wheel clamps", gain.wheelValue(17.5f, 3.0f), 18.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.value, c.expected, 1e-3f) << c.what;
}

// Only vertical travel counts toward the dead zone: 2.9 px either way stays inside. Nothing is
// written and the frequency keeps its starting 500 Hz.
TEST_F(ValueControlConventions, APressThatStaysInTheDeadZoneWritesNothing)
{
    mouse.press(control, onFrequency);
    mouse.drag(onFrequency + juce::Point<float>(40.0f, -2.9f)); // sideways travel does not count
    mouse.drag(onFrequency + juce::Point<float>(0.0f, 2.9f));
    mouse.release();
    EXPECT_EQ(gestures.summary(), "");
    EXPECT_FLOAT_EQ(frequency(), 500.0f);
}

// Leaving the dead zone counts the full distance from the press: 3 px gives 1000 × 2^(3/80) ≈
// 1026.3 Hz, not the travel beyond the zone.
TEST_F(ValueControlConventions, ADragWritesFromTheFirstStepOutOfTheDeadZoneInOneGesture)
{
    setFrequency(1000.0f);
    gestures.clear();
    mouse.press(control, onFrequency);
    mouse.drag(onFrequency.translated(0.0f, -3.0f));
    // The first written value already reflects the full 3 px.
    EXPECT_NEAR(frequency(), 1000.0f * std::exp2(3.0f / 80.0f), 0.01f);
    mouse.drag(onFrequency.translated(0.0f, -80.0f));
    EXPECT_NEAR(frequency(), 2000.0f, 0.01f);
    // Once out of the dead zone, moving back inside it still edits, down to the start value.
    mouse.drag(onFrequency);
    // Returning to the press point writes 1000 again, because the value is derived from total
    // travel.
    EXPECT_NEAR(frequency(), 1000.0f, 0.01f);
    // The control keeps the mouse: far outside it the drag still edits, clamped.
    mouse.drag(onFrequency.translated(0.0f, -900.0f));
    EXPECT_FLOAT_EQ(frequency(), 20000.0f);
    mouse.release();
    EXPECT_EQ(gestures.summary(), "band3Freq:(vvvv)");
}

// Wheel deltaY -2 on gain steps 1 dB per unit, taking 0 to -2. The two double-clicks reset to 0 dB
// and 1500 Hz.
TEST_F(ValueControlConventions, WheelStepsAndDoubleClicksAreOneGestureEach)
{
    setFrequency(1000.0f);
    gestures.clear();
    wheel(onFrequency, 1.0f);
    EXPECT_NEAR(frequency(), 1300.0f, 0.01f);
    wheel(onGain, -2.0f);
    EXPECT_FLOAT_EQ(gain(), -2.0f);
    mouse.doubleClick(control, onGain);
    EXPECT_FLOAT_EQ(gain(), 0.0f);
    mouse.doubleClick(control, onFrequency);
    EXPECT_FLOAT_EQ(frequency(), 1500.0f);
    EXPECT_EQ(gestures.summary(), "band3Freq:(v)(v) band3Gain:(v)(v)");
}

// "1500.0" is six characters, so the selected range (0, 6) covers all of it.
TEST_F(ValueControlConventions, RightClickOpensTheEntryWithTheValueSelected)
{
    setFrequency(1500.0f);
    auto& editor = openEntryOn(onFrequency);
    EXPECT_EQ(editor.getText(), "1500.0");
    EXPECT_EQ(editor.getHighlightedRegion(), juce::Range<int>(0, 6));
    EXPECT_EQ(editor.getParentComponent(), &control);
    EXPECT_EQ(control.entry.field(), TwoFieldControl::frequency);

    // While the entry is open, presses neither arm drags nor open another entry.
    mouse.press(control, onGain);
    // The right press below must leave the same editor in place, and no gain gesture may appear.
    mouse.drag(onGain.translated(0.0f, -50.0f));
    mouse.release();
    mouse.press(control, onGain, SyntheticMouse::right);
    EXPECT_EQ(control.entry.getTextEditor(), &editor);
    EXPECT_EQ(gestures.events(SorvantaParams::bandGain(3)), "");
}

// The cases show the parsing: outer spaces are trimmed, values clamp to 20–20000 (99999 → 20000, 5
// → 20), and "1234.5.6" keeps its leading 1234.5. Bare signs or dots, "--5" and trailing letters
// commit nothing. The entry closes in every case.
TEST_F(ValueControlConventions, TypedTextCommitsOnlyANumberAndAlwaysCloses)
{
    struct Case
    {
        const char* text;
        std::optional<float> written;
    };
    const Case cases[] = {
        {"1500", 1500.0f},     {" 750 ", 750.0f},    {"99999", 20000.0f},   {"5", 20.0f},
        {"1234.5.6", 1234.5f}, {"", std::nullopt},   {"-", std::nullopt},   {".", std::nullopt},
        {"--5", std::nullopt}, {"-.", std::nullopt}, {"12k", std::nullopt},
    };
    for (const auto& c : cases)
    {
        setFrequency(500.0f);
        gestures.clear();
        openEntryOn(onFrequency);
        control.commitTextEntry(TwoFieldControl::frequency, c.text);
        EXPECT_FALSE(control.entry.isOpen()) << c.text;
        if (c.written)
        {
            EXPECT_NEAR(frequency(), *c.written, 0.01f) << c.text;
            EXPECT_EQ(frequencyEvents(), "(v)") << c.text;
        }
        else
        {
            EXPECT_FLOAT_EQ(frequency(), 500.0f) << c.text;
            EXPECT_EQ(gestures.summary(), "") << c.text;
        }
    }
}

// A commit naming gain while frequency is open is ignored and leaves the entry open. After close,
// a commit writes nothing.
TEST_F(ValueControlConventions, ACommitForAnotherFieldOrWithNoEntryDoesNothing)
{
    openEntryOn(onFrequency);
    control.commitTextEntry(TwoFieldControl::gain, "5");
    EXPECT_TRUE(control.entry.isOpen());
    control.entry.close();
    control.commitTextEntry(TwoFieldControl::frequency, "5");
    EXPECT_EQ(gestures.summary(), "");
}

// The filter checks only the character set (digits, minus, dot) and the length, not the number's
// shape, so "124-5." is allowed. A paste containing a letter is refused whole. "678" after six
// characters is cut to "67" to stop at eight.
TEST_F(ValueControlConventions, TheFieldRefusesCharactersOutsideItsSetAndANinthCharacter)
{
    auto& editor = openEntryOn(onFrequency);
    editor.setText({}, false);
    for (const auto c : juce::String("12e4"))
        editor.keyPressed(juce::KeyPress(c, {}, c));
    EXPECT_EQ(editor.getText(), "124") << "a typed letter is refused";

    editor.insertTextAtCaret("1e4");
    EXPECT_EQ(editor.getText(), "124") << "a paste holding a letter is refused whole, not filtered to 14";
    editor.insertTextAtCaret("-5.");
    EXPECT_EQ(editor.getText(), "124-5.");
    editor.insertTextAtCaret("678");
    EXPECT_EQ(editor.getText(), "124-5.67") << "eight characters at most";
}

TEST_F(ValueControlConventions, ReturnCommitsAndEscapeCancelsWithoutALaterCommit)
{
    auto& editor = openEntryOn(onFrequency);
    editor.setText("2000", false);
    editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // Closing after Return is only seen after message pumping, so the test waits for it.
    ASSERT_TRUE(testhelpers::pumpMessagesUntil([this] { return !control.entry.isOpen(); }));
    EXPECT_FLOAT_EQ(frequency(), 2000.0f);

    gestures.clear();
    auto& second = openEntryOn(onGain);
    second.setText("6", false);
    second.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(testhelpers::pumpMessagesUntil([this] { return !control.entry.isOpen(); }));
    // Extra pumping gives any deferred commit time to run; Escape must leave gain at 0 with no
    // gesture.
    testhelpers::pumpMessages(50);
    EXPECT_FLOAT_EQ(gain(), 0.0f);
    EXPECT_EQ(gestures.summary(), "");
}

// The committer arms one message-loop turn after opening, so the press that opened the entry never
// commits it. A later press inside the editor keeps it open. A press on the other field commits
// and starts no drag.
TEST_F(ValueControlConventions, ThePressThatOpensTheEntryNeverCommitsItTheNextOneElsewhereDoes)
{
    setFrequency(1000.0f);
    gestures.clear();
    // The desktop hands the opening press to the committer right after the control: still unarmed.
    auto& editor = openEntryOn(onFrequency);
    editor.setText("3000", false);
    EXPECT_TRUE(control.entry.isOpen());
    EXPECT_FALSE(control.entry.getClickAwayCommitter().isArmed());

    // Armed from the next message-loop turn; a press inside the text field itself does not commit.
    testhelpers::pumpMessages(20);
    ASSERT_TRUE(control.entry.getClickAwayCommitter().isArmed());
    mouse.click(editor, {5.0f, 5.0f});
    EXPECT_TRUE(control.entry.isOpen());

    // A press on the control's other field commits the entry, and arms no drag of its own.
    mouse.press(control, onGain);
    EXPECT_FALSE(control.entry.isOpen());
    EXPECT_FLOAT_EQ(frequency(), 3000.0f);
    mouse.drag(onGain.translated(0.0f, -40.0f));
    mouse.release();
    EXPECT_EQ(gestures.summary(), "band3Freq:(v)");

    // With no entry open, presses do nothing more.
    mouse.click(control, onGain);
    EXPECT_EQ(gestures.summary(), "band3Freq:(v)");
}

// armForCurrentSession posts the arming. Here the committer is destroyed first, so the later
// message must not commit.
TEST(ClickAwayCommitter, ArmingAfterTheCommitterIsGoneDoesNothing)
{
    int commits = 0;
    {
        ClickAwayCommitter committer;
        committer.commit = [&commits]
        {
            ++commits;
        };
        committer.armForCurrentSession();
    }
    testhelpers::pumpMessages(20); // the posted arming runs against a destroyed committer
    EXPECT_EQ(commits, 0);
}

// An adjustable field reports a slider with a value interface. Up steps through the wheel (1000 →
// 1300). setValue writes 800 as one gesture, and Return opens the entry. A toggle reports checked
// from isOn and a read-only value. Both the press action and Space call press, giving two presses.
TEST_F(ValueControlConventions, AccessibleFieldsReadAndWriteLikeTheMouse)
{
    AccessibleField field("Band 3 frequency", AccessibleField::Kind::adjustable);
    field.parameter = control.frequencyHandle;
    field.valueText = [this]
    {
        return juce::String(frequency(), 0) + " Hz";
    };
    field.step = [this](float deltaY)
    {
        wheel(onFrequency, deltaY);
    };
    field.openEntry = [this]
    {
        openEntryOn(onFrequency);
    };
    setFrequency(1000.0f);
    gestures.clear();

    auto handler = field.createAccessibilityHandler();
    ASSERT_NE(handler->getValueInterface(), nullptr);
    EXPECT_EQ(handler->getTitle(), "Band 3 frequency");
    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::slider);
    EXPECT_EQ(handler->getValueInterface()->getCurrentValueAsString(), "1000 Hz");

    EXPECT_TRUE(field.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_NEAR(frequency(), 1300.0f, 0.01f);
    handler->getValueInterface()->setValue(800.0);
    EXPECT_FLOAT_EQ(frequency(), 800.0f);
    EXPECT_EQ(frequencyEvents(), "(v)(v)");
    EXPECT_TRUE(field.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_TRUE(control.entry.isOpen());

    int presses = 0;
    AccessibleField toggle("Band 3 audition", AccessibleField::Kind::toggle);
    toggle.press = [&presses]
    {
        ++presses;
    };
    toggle.isOn = []
    {
        return true;
    };
    toggle.valueText = []
    {
        return juce::String("On");
    };
    auto toggleHandler = toggle.createAccessibilityHandler();
    EXPECT_TRUE(toggleHandler->getCurrentState().isChecked());
    EXPECT_TRUE(toggleHandler->getValueInterface()->isReadOnly());
    EXPECT_TRUE(toggleHandler->getActions().invoke(juce::AccessibilityActionType::press));
    EXPECT_TRUE(toggle.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_EQ(presses, 2);
}
