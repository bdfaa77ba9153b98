/*
 * Exercises the strip of six band cards under the EQ graph and the audition switch behind each
 * card's header box. The fixture builds a processor, a graph and a strip tied to both, a synthetic
 * mouse and a gesture recorder. Selection lives in the graph's zero-based selectedBand and reaches
 * the cards only when the strip's timer callback runs, which the tests call by hand. Tests drive
 * cards with taps, drags, wheel turns, double-clicks and typed entries. They then check raw
 * parameter values, processor.isolatedBand (0 when nothing is isolated, otherwise a band number)
 * and the recorder's per-parameter gesture summary.
 */
#include "editor/EQGraphComponent.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/AuditionSwitch.h"
#include "editor/controls/BandStripComponent.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/GestureRecorder.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using testhelpers::GestureRecorder;
using testhelpers::setParameter;
using testhelpers::SyntheticMouse;

// Points in a 141 px card (the width at the 900 px editor): header switches, then the value rows.
const juce::Point<float> onAudition{20.0f, 9.0f};
// The header switches share y = 9, and the value rows follow 22 px apart at y = 29, 51 and 73. x =
// 5 on the header lies left of every field, so a press there only selects the band.
const juce::Point<float> onType{70.0f, 9.0f};
const juce::Point<float> onRouting{120.0f, 9.0f};
const juce::Point<float> onFrequency{70.0f, 29.0f};
const juce::Point<float> onSecondRow{70.0f, 51.0f};
const juce::Point<float> onQ{70.0f, 73.0f};
const juce::Point<float> onBandNumber{5.0f, 9.0f};

struct EditorBandStrip : ::testing::Test
{
    EditorBandStrip()
    {
        strip.setSize(876, 100);
        // Only cards 1, 3 and 5 get committers, because these are the cards whose typed entries
        // the tests open.
        for (auto* listener : {&card(1), &card(3), &card(5)})
            mouse.globalListeners.push_back(&listener->getTypedEntry().getClickAwayCommitter());
    }

    // Band numbers are one-based, as in the parameter IDs, while the strip indexes its cards from
    // zero.
    BandCard& card(int band) { return strip.getCard(band - 1); }
    // The raw value is in the parameter's own units: Hz, dB, Q or a choice index.
    float value(const juce::String& id) const { return processor.apvts.getRawParameterValue(id)->load(); }

    // Calls the card's wheel handler directly with only a vertical delta set.
    void wheel(BandCard& target, juce::Point<float> p, float deltaY)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        target.handleWheelScroll(p, details);
    }

    // Selects a band as a press on its card does, and lets the strip's timer copy the selection.
    void select(int band)
    {
        mouse.click(card(band), onBandNumber);
        strip.timerCallback();
        // Drops any gesture left from the selecting click, so each test's summary starts empty.
        gestures.clear();
    }

    SorvantaAudioProcessor processor;
    EQGraphComponent graph{processor};
    // Member order matters: the graph and the strip take the processor, and the strip also takes
    // the graph.
    BandStripComponent strip{processor, graph};
    SyntheticMouse mouse;
    GestureRecorder gestures{processor};
};
} // namespace

TEST_F(EditorBandStrip, LaysSixCardsOutWithSixPixelGaps)
{
    // A 141 px card plus a 6 px gap gives a 147 px stride, so the sixth card ends at 5 * 147 + 141
    // = 876, the strip's width.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(strip.getCard(i).getBounds(), juce::Rectangle<int>(i * 147, 0, 141, 84)) << i;
}

TEST_F(EditorBandStrip, APressOnACardSelectsItsBandAndTheCardsFollowTheGraph)
{
    mouse.click(card(3), onBandNumber);
    // Card 3 maps to the graph's zero-based band 2.
    EXPECT_EQ(graph.selectedBand, 2);
    EXPECT_FALSE(card(3).isSelected()) << "the cards follow on the strip's next tick";
    strip.timerCallback();
    EXPECT_TRUE(card(3).isSelected());
    // Only the selected card answers on the Q row; card 2 is not selected and reports none there.
    EXPECT_EQ(card(3).findFieldAt(onQ), BandCard::q) << "the selected card grows its Q row";
    EXPECT_EQ(card(2).findFieldAt(onQ), BandCard::none);

    // A selection made on the graph (here a press on empty plot clears it) reaches the cards too.
    graph.selectedBand = 4;
    strip.timerCallback();
    EXPECT_FALSE(card(3).isSelected());
    EXPECT_TRUE(card(5).isSelected());
    EXPECT_EQ(gestures.summary(), "");
}

TEST_F(EditorBandStrip, AnEntryIsCommittedByAPressOnAnotherCardAndClosedUnwrittenWhenDeselected)
{
    select(3);
    mouse.press(card(3), onFrequency, SyntheticMouse::right);
    mouse.release();
    ASSERT_TRUE(card(3).getTypedEntry().isOpen());
    // Committing needs the click-away committer to be armed, hence the message pump below.
    card(3).getTypedEntry().getTextEditor()->setText("2000", false);
    testhelpers::pumpMessages(20); // arms the click-away committer

    // The press on card 5 commits card 3's entry and selects band 5.
    mouse.click(card(5), onBandNumber);
    EXPECT_FALSE(card(3).getTypedEntry().isOpen());
    EXPECT_FLOAT_EQ(value(SorvantaParams::bandFreq(3)), 2000.0f);
    strip.timerCallback();

    // An entry still open when its card loses the selection closes without writing.
    mouse.press(card(5), onQ, SyntheticMouse::right);
    mouse.release();
    card(5).getTypedEntry().getTextEditor()->setText("5", false);
    // -1 clears the selection. On the next tick card 5 closes its entry and drops the typed 5,
    // which leaves Q at its 0.71 default.
    graph.selectedBand = -1;
    strip.timerCallback();
    EXPECT_FALSE(card(5).getTypedEntry().isOpen());
    EXPECT_FLOAT_EQ(value(SorvantaParams::bandQ(5)), 0.71f);
    // Only the committed frequency produced a gesture.
    EXPECT_EQ(gestures.summary(), "band3Freq:(v)");
}

TEST_F(EditorBandStrip, FieldsSitWhereTheCardDrawsThem)
{
    setParameter(processor, SorvantaParams::bandType(1), 0.0f); // HP: the second row is the slope
    select(1);
    struct Case
    {
        int band;
        juce::Point<float> at;
        BandCard::Field expected;
    };
    // Type 0 makes band 1 a high-pass, so its second row is the slope. Band 3 keeps a gain row
    // and, being unselected, has no Q row. The routing switch ends before x = 137.
    const Case cases[] = {
        {1, onAudition, BandCard::audition},
        {1, {12.0f, 2.0f}, BandCard::audition},
        {1, {30.0f, 9.0f}, BandCard::type},
        {1, onType, BandCard::type},
        {1, {101.0f, 9.0f}, BandCard::routing},
        {1, {137.0f, 9.0f}, BandCard::none},
        {1, onFrequency, BandCard::frequency},
        {1, onSecondRow, BandCard::slope},
        {1, onQ, BandCard::q},
        {3, onType, BandCard::none}, // bands 2 to 5 have no type field
        {3, onSecondRow, BandCard::gain},
        {3, onQ, BandCard::none}, // not selected
        {3, {20.0f, 1.0f}, BandCard::none},
        {3, onBandNumber, BandCard::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(card(c.band).findFieldAt(c.at), c.expected) << c.band << " at " << c.at.toString();
}

TEST_F(EditorBandStrip, TapsCycleTypeRoutingAndSlopeOneGestureEach)
{
    setParameter(processor, SorvantaParams::bandType(1), 0.0f);
    gestures.clear();
    // The slope starts on index 3, and taps step through its seven choices, wrapping from 6 to 0.
    // The type wraps from 2 to 0. Each tap is its own gesture.
    for (const int expectedSlope : {4, 5, 6, 0, 1})
    {
        mouse.click(card(1), onSecondRow);
        EXPECT_FLOAT_EQ(value(SorvantaParams::bandSlope(1)), (float)expectedSlope);
    }
    for (const int expectedType : {1, 2, 0})
    {
        mouse.click(card(1), onType);
        EXPECT_FLOAT_EQ(value(SorvantaParams::bandType(1)), (float)expectedType);
    }
    mouse.click(card(3), onRouting);
    EXPECT_FLOAT_EQ(value(SorvantaParams::bandMode(3)), 1.0f); // Stereo to Mid
    // Summaries group gestures by parameter, with one parenthesised group per gesture.
    EXPECT_EQ(gestures.summary(), "band1Type:(v)(v)(v) band1Slope:(v)(v)(v)(v)(v) band3Mode:(v)");

    // A cut has no gain field: the wheel over its second row does nothing.
    wheel(card(1), onSecondRow, 1.0f);
    EXPECT_EQ(gestures.summary(), "band1Type:(v)(v)(v) band1Slope:(v)(v)(v)(v)(v) band3Mode:(v)");
}

TEST_F(EditorBandStrip, ValueFieldsFollowTheirLawsAndRanges)
{
    select(3);
    setParameter(processor, SorvantaParams::bandQ(3), 1.0f);
    gestures.clear();

    // Gain moves 0.24 dB per pixel, so 25 px up takes the 0 dB default to 6 dB.
    mouse.press(card(3), onSecondRow);
    mouse.drag(onSecondRow.translated(0.0f, -25.0f)); // 150 px cross the 36 dB span
    mouse.release();
    EXPECT_NEAR(value(SorvantaParams::bandGain(3)), 6.0f, 0.01f);

    mouse.press(card(3), onQ);
    // 80 px up takes Q from 1.0 to 2.0.
    mouse.drag(onQ.translated(0.0f, -80.0f));
    mouse.release();
    EXPECT_NEAR(value(SorvantaParams::bandQ(3)), 2.0f, 0.01f);

    wheel(card(3), onSecondRow, 2.0f); // one dB per unit of delta
    EXPECT_NEAR(value(SorvantaParams::bandGain(3)), 8.0f, 0.01f);
    // A downward wheel turn over the frequency lowers band 3 to 350 Hz.
    wheel(card(3), onFrequency, -1.0f);
    EXPECT_NEAR(value(SorvantaParams::bandFreq(3)), 350.0f, 0.01f);
    // The two wheel turns on the gain are two gestures; the drag and the frequency wheel turn are
    // one each.
    EXPECT_EQ(gestures.summary(), "band3Freq:(v) band3Gain:(v)(v) band3Q:(v)");

    struct Entry
    {
        juce::Point<float> at;
        const char* shown;
        const char* typed;
        const char* id;
        float written;
    };
    setParameter(processor, SorvantaParams::bandFreq(3), 1500.0f);
    setParameter(processor, SorvantaParams::bandGain(3), -2.5f);
    setParameter(processor, SorvantaParams::bandQ(3), 0.71f);
    // Entries open showing the frequency with one decimal, the gain with two and Q with three.
    // Typed values outside the range clamp to 20 kHz and -18 dB, and one inside the range is
    // written as typed.
    const Entry entries[] = {
        {onFrequency, "1500.0", "99999", "band3Freq", 20000.0f},
        {onSecondRow, "-2.50", "-40", "band3Gain", -18.0f},
        {onQ, "0.710", "3.3", "band3Q", 3.3f},
    };
    for (const auto& e : entries)
    {
        mouse.press(card(3), e.at, SyntheticMouse::right);
        mouse.release();
        auto* editor = card(3).getTypedEntry().getTextEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getText(), e.shown);
        // The entry reports the field it was opened on, so the commit goes to that same parameter.
        card(3).commitTextEntry((BandCard::Field)card(3).getTypedEntry().field(), e.typed);
        EXPECT_NEAR(value(e.id), e.written, 0.001f) << e.typed;
    }
}

TEST_F(EditorBandStrip, AFirstOrderCutsQRowIsInertButItsBackgroundStillResets)
{
    // Type 0 with slope 0 is a 6 dB/oct cut, where the Q row has no effect.
    setParameter(processor, SorvantaParams::bandType(1), 0.0f);
    setParameter(processor, SorvantaParams::bandSlope(1), 0.0f);
    setParameter(processor, SorvantaParams::bandFreq(1), 200.0f);
    setParameter(processor, SorvantaParams::bandGain(1), 4.0f);
    setParameter(processor, SorvantaParams::bandQ(1), 2.0f);
    select(1);

    // A drag, a wheel turn and a right-click on the inert Q row write nothing and open no entry.
    mouse.press(card(1), onQ);
    mouse.drag(onQ.translated(0.0f, -40.0f));
    mouse.release();
    wheel(card(1), onQ, 1.0f);
    mouse.press(card(1), onQ, SyntheticMouse::right);
    mouse.release();
    EXPECT_FALSE(card(1).getTypedEntry().isOpen());
    EXPECT_EQ(gestures.summary(), "");
    EXPECT_EQ(card(1).tooltipAt(onQ),
              "Resonance has no effect at 6 dB/oct -- there's no resonant stage to control at that slope.");

    // A double-click there acts as one on the card's background: frequency, gain and Q, in that order.
    mouse.doubleClick(card(1), onQ);
    // These are band 1's defaults: 60 Hz, 0 dB and Q 0.71.
    EXPECT_FLOAT_EQ(value(SorvantaParams::bandFreq(1)), 60.0f);
    EXPECT_FLOAT_EQ(value(SorvantaParams::bandGain(1)), 0.0f);
    EXPECT_FLOAT_EQ(value(SorvantaParams::bandQ(1)), 0.71f);
    EXPECT_EQ(gestures.summary(), "band1Freq:(v) band1Gain:(v) band1Q:(v)");
}

TEST_F(EditorBandStrip, DoubleClicksResetTheFieldUnderThePointer)
{
    // Slope 6 on band 6 sets up the wrap that its double-click taps pass through.
    setParameter(processor, SorvantaParams::bandType(6), 0.0f);
    setParameter(processor, SorvantaParams::bandSlope(6), 6.0f);
    setParameter(processor, SorvantaParams::bandFreq(4), 3000.0f);
    setParameter(processor, SorvantaParams::bandGain(4), 3.0f);
    gestures.clear();

    // Band 4 resets to its defaults, 1500 Hz and 0 dB.
    mouse.doubleClick(card(4), onFrequency);
    mouse.doubleClick(card(4), onSecondRow);
    // The two presses of a double-click on the slope tap it twice before the reset.
    mouse.doubleClick(card(6), onSecondRow);
    mouse.doubleClick(card(4), onRouting); // a switch: its taps act, the double-click resets nothing
    EXPECT_FLOAT_EQ(value(SorvantaParams::bandFreq(4)), 1500.0f);
    EXPECT_FLOAT_EQ(value(SorvantaParams::bandGain(4)), 0.0f);
    // From slope 6 the two taps go to 0 and then 1, and the reset lands on 3, which makes three
    // gestures.
    EXPECT_FLOAT_EQ(value(SorvantaParams::bandSlope(6)), 3.0f);
    // The routing's two taps give band 4 two mode gestures and no reset.
    EXPECT_EQ(gestures.summary(), "band4Mode:(v)(v) band4Freq:(v) band4Gain:(v) band6Slope:(v)(v)(v)");
}

TEST_F(EditorBandStrip, TappingTheAuditionBoxTogglesAuditionAndHoldingItIsolates)
{
    mouse.click(card(3), onAudition);
    // A quick tap only toggles audition, and isolatedBand stays 0.
    EXPECT_FLOAT_EQ(value(SorvantaParams::bandAudition(3)), 1.0f);
    EXPECT_EQ(processor.isolatedBand.load(), 0);

    // Held past 250 ms: the band is isolated and its audition left as it was.
    mouse.press(card(3), onAudition);
    // The hold timer runs on the message loop, so messages are pumped until band 3 is isolated.
    ASSERT_TRUE(testhelpers::pumpMessagesUntil([this] { return processor.isolatedBand.load() == 3; }));
    EXPECT_TRUE(card(3).isIsolating());
    // Dragging while isolated sweeps the frequency: 80 px up doubles it, in one gesture.
    mouse.drag(onAudition.translated(0.0f, -40.0f));
    mouse.drag(onAudition.translated(0.0f, -80.0f));
    // The frequency doubles over 80 px, reaching 1000 Hz here. Both drag steps are writes within
    // one gesture, shown as (vv).
    EXPECT_NEAR(value(SorvantaParams::bandFreq(3)), 1000.0f, 0.01f);
    mouse.release();
    // Release ends the isolate, and because the press became a hold it does not toggle audition
    // back.
    EXPECT_EQ(processor.isolatedBand.load(), 0);
    EXPECT_FLOAT_EQ(value(SorvantaParams::bandAudition(3)), 1.0f);
    EXPECT_EQ(gestures.summary(), "band3Freq:(vv) band3Audition:(v)");
}

TEST_F(EditorBandStrip, MovingThreePixelsIsolatesAtOnceAndAnotherCardCanTakeTheIsolateOver)
{
    mouse.press(card(3), onAudition);
    // Moving 2 px is still a press, while 3 px isolates at once without waiting for the hold
    // timer.
    mouse.drag(onAudition.translated(0.0f, 2.0f));
    EXPECT_EQ(processor.isolatedBand.load(), 0);
    mouse.drag(onAudition.translated(0.0f, 3.0f));
    EXPECT_EQ(processor.isolatedBand.load(), 3);

    // Another card takes the isolate over (as a second pointer could); releasing this one leaves it.
    processor.isolatedBand.store(5);
    mouse.release();
    // Release leaves another band's isolate in place and, since the press became an isolate, does
    // not toggle audition.
    EXPECT_EQ(processor.isolatedBand.load(), 5);
    EXPECT_FLOAT_EQ(value(SorvantaParams::bandAudition(3)), 0.0f);
}

TEST_F(EditorBandStrip, ACardClosedWhileIsolatingHandsTheIsolateBack)
{
    mouse.press(card(2), onAudition);
    mouse.drag(onAudition.translated(0.0f, -10.0f));
    ASSERT_EQ(processor.isolatedBand.load(), 2);
    {
        // A second card outside the strip, driven by its own mouse, takes over the isolate for
        // band 4.
        auto strayCard = std::make_unique<BandCard>(processor, 4);
        strayCard->setSize(141, 84);
        SyntheticMouse other;
        other.press(*strayCard, onAudition);
        other.drag(onAudition.translated(0.0f, -10.0f));
        EXPECT_EQ(processor.isolatedBand.load(), 4);
    }
    // Destroying that card while it isolates sets isolatedBand to 0 rather than back to band 2.
    EXPECT_EQ(processor.isolatedBand.load(), 0);
    mouse.release();
    EXPECT_EQ(processor.isolatedBand.load(), 0);
    // Each card's 10 px drag while isolating wrote one frequency gesture.
    EXPECT_EQ(gestures.summary(), "band2Freq:(v) band4Freq:(v)");
}

// A release the window never got (the pointer let go over another window): the card's next press
// ends what the earlier one left open before it does anything else.
TEST_F(EditorBandStrip, APressEndsAnIsolateOrADragWhoseReleaseNeverCame)
{
    const struct
    {
        const char* name;
        juce::Point<float> earlierPress;
        juce::Point<float> nextPress;
        const char* heard;
    } cases[] = {
        {"isolate sweeping, then the audition tapped", onAudition, onAudition,
         "band3Freq:(vv) band3Audition:(v)"},
        {"isolate sweeping, then a value row pressed", onAudition, onFrequency, "band3Freq:(vv)"},
        {"frequency dragged, then the audition tapped", onFrequency, onAudition,
         "band3Freq:(vv) band3Audition:(v)"},
    };
    for (const auto& c : cases)
    {
        // The earlier press is dragged twice and never released. This leaves a gesture open and,
        // when the press was on the audition box, an isolate as well.
        mouse.press(card(3), c.earlierPress);
        mouse.drag(c.earlierPress.translated(0.0f, -20.0f));
        mouse.drag(c.earlierPress.translated(0.0f, -40.0f));
        ASSERT_EQ(processor.isolatedBand.load(), c.earlierPress == onAudition ? 3 : 0) << c.name;

        // The next click first ends that gesture and any isolate, then acts as a normal press, so
        // a tap on the audition box still toggles it.
        mouse.click(card(3), c.nextPress);
        EXPECT_EQ(processor.isolatedBand.load(), 0) << c.name;
        EXPECT_FALSE(card(3).isIsolating()) << c.name;
        EXPECT_EQ(gestures.summary(), c.heard) << c.name << ": every gesture closed, a tap still a tap";

        // Restores audition off and 500 Hz so each case starts from the same state.
        setParameter(processor, SorvantaParams::bandAudition(3), 0.0f);
        setParameter(processor, SorvantaParams::bandFreq(3), 500.0f);
        gestures.clear();
    }
}

TEST(AuditionSwitch, APressIsolatesOnlyThroughItsOwnHoldTimer)
{
    AuditionSwitch audition;
    // press returns a token for that press. holdElapsed(token) stands for that press's hold timer
    // running out, and it isolates only for the current, unreleased press.
    const auto first = audition.press(10.0f);
    // Released before its timer ran out, the press counts as a tap.
    EXPECT_EQ(audition.release(), AuditionSwitch::Release::tap);

    // A second press within 250 ms: the first press's timer runs out during it and must not isolate.
    const auto second = audition.press(10.0f);
    EXPECT_FALSE(audition.holdElapsed(first));
    EXPECT_FALSE(audition.isIsolating());
    EXPECT_TRUE(audition.holdElapsed(second));
    EXPECT_EQ(audition.release(), AuditionSwitch::Release::endIsolate);

    // A timer that runs out after its press was released does nothing either.
    const auto third = audition.press(0.0f);
    audition.release();
    EXPECT_FALSE(audition.holdElapsed(third));
    EXPECT_EQ(audition.release(), AuditionSwitch::Release::none);

    // A press abandoned because its release never came is no tap; it reports an isolate to hand back.
    audition.press(0.0f);
    // Abandoning a press that never isolated reports no isolate, and the following release has
    // nothing to end.
    EXPECT_FALSE(audition.abandon());
    EXPECT_EQ(audition.release(), AuditionSwitch::Release::none);
    // A timer for the current press isolates, and abandon then reports true so the caller can hand
    // the isolate back.
    EXPECT_TRUE(audition.holdElapsed(audition.press(0.0f)));
    EXPECT_TRUE(audition.abandon());
    EXPECT_FALSE(audition.isIsolating());
    EXPECT_EQ(audition.release(), AuditionSwitch::Release::none);
}

TEST_F(EditorBandStrip, TooltipsDescribeTheFieldUnderThePointer)
{
    setParameter(processor, SorvantaParams::bandType(1), 0.0f);
    setParameter(processor, SorvantaParams::bandAudition(2), 1.0f);
    select(1);
    // The value fields share this tail after their own description.
    const juce::String tail = " Right-click to type, click-and-drag to nudge, or double-click to reset.";
    struct Case
    {
        int band;
        juce::Point<float> at;
        juce::String expected;
    };
    const Case cases[] = {
        {1, onType, "Band 1 type -- tap to cycle (HP / Low Shelf / Bell)."},
        {3, onRouting, "Routing: Stereo -- tap to cycle (Stereo / Mid / Side / Left / Right)."},
        {3, onFrequency,
         "Frequency -- right-click to type, click-and-drag to nudge, double-click to reset, or drag the node "
         "on "
         "the graph."},
        {1, onSecondRow,
         "Slope -- tap to cycle (6/12/18/24/36/48/96 dB/oct), double-click to reset to 24 dB/oct."},
        {1, onQ, "Resonance -- emphasis or damping right at the cutoff, independent of slope." + tail},
        {2, onAudition,
         "Audition is on for this band -- tap to stop. Other bands are muted and receded on the graph. Press "
         "and "
         "hold, then drag, to Isolate and sweep this band's frequency."},
        {3, onType, "Band 3. Double-click here to reset Freq/Gain/Q to default."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(card(c.band).tooltipAt(c.at), c.expected);

    select(3);
    // For a bell, the Q text differs from band 1's high-pass resonance text.
    EXPECT_EQ(card(3).tooltipAt(onQ), "Q -- proportional to gain, modulated by global Contour." + tail);
}

TEST_F(EditorBandStrip, TheBorderLightsOnlyForAGainThatIsReallyThere)
{
    // Written to the raw value directly: the parameter's 0.01 dB steps can't hold 0.005 dB.
    const auto borderPixel = [this](float gain)
    {
        processor.apvts.getRawParameterValue(SorvantaParams::bandGain(2))->store(gain);
        juce::Image image(juce::Image::ARGB, 141, 84, true);
        juce::Graphics g(image);
        card(2).paint(g);
        // (0, 30) lies on the card's left border, beside the frequency row.
        return image.getPixelAt(0, 30);
    };
    // 0.005 dB counts as no gain and leaves the idle border, while 0.02 dB lights it.
    EXPECT_EQ(borderPixel(0.005f).getARGB(), SorvantaLookAndFeel::borderIdle.getARGB());
    const auto lit = borderPixel(0.02f);
    // The lit border is recognised by blue exceeding red by more than 0x20 rather than by an exact
    // colour.
    EXPECT_GT((int)lit.getBlue(), (int)lit.getRed() + 0x20) << "the faint accent border";
}

TEST_F(EditorBandStrip, EveryFieldHasATitleAndAValueInFocusOrder)
{
    select(1);
    juce::StringArray fields;
    // Focus runs card by card: audition, type (band 1 only), routing, frequency, gain, then Q only
    // on the selected card.
    for (auto* component : strip.createKeyboardFocusTraverser()->getAllComponents(&strip))
    {
        // Built directly: the framework hands handlers out only for components in a window.
        const auto handler = component->createAccessibilityHandler();
        ASSERT_NE(handler, nullptr);
        ASSERT_NE(handler->getValueInterface(), nullptr) << handler->getTitle();
        EXPECT_TRUE(handler->getValueInterface()->getCurrentValueAsString().isNotEmpty())
            << handler->getTitle();
        fields.add(handler->getTitle() + "=" + handler->getValueInterface()->getCurrentValueAsString());
    }
    // Only the first two cards are compared, and band 2, not being selected, has no Q field.
    EXPECT_EQ(fields.joinIntoString(", ").upToFirstOccurrenceOf(", Band 3", false, false),
              "Band 1 audition=Off, Band 1 type=Bell, Band 1 routing=Stereo, Band 1 frequency=60 Hz, "
              "Band 1 gain=+0.0 dB, Band 1 Q=0.71, Band 2 audition=Off, Band 2 routing=Stereo, "
              "Band 2 frequency=150 Hz, Band 2 gain=+0.0 dB");
}
