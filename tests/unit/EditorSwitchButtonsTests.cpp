/*
 * Exercises the three switch buttons on their own and, for bypass, together with the editor.
 * Bypass and polarity must flip their parameter on a click, Space, Return or an accessibility
 * press, each as one host gesture, and must leave it alone when a press is dragged off before
 * release. Titles, descriptions and tooltips are compared word for word, with the description
 * catching up only on the next timer tick, and the drawing is judged by counting pixels near the
 * accent colour. Reset takes a double-click, key or accessibility press, writes tone parameters
 * back to their defaults through the message loop as one undo step, and is refused while a ducked
 * state change is pending.
 */
#include "editor/PluginEditor.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/BypassButton.h"
#include "editor/controls/KeyboardNavigation.h"
#include "editor/controls/PolarityButton.h"
#include "editor/controls/ResetButton.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/OnScreen.h"
#include "support/PixelCount.h"
#include "support/GestureRecorder.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

using testhelpers::GestureRecorder;
using testhelpers::setParameter;

namespace
{
// A press and release at the component's centre.
void click(juce::Component& component, juce::ModifierKeys buttons = testhelpers::SyntheticMouse::left)
{
    testhelpers::SyntheticMouse().click(component, component.getLocalBounds().getCentre().toFloat(), buttons);
}
} // namespace

namespace
{
float raw(SorvantaAudioProcessor& processor, const juce::String& id)
{
    // Reads the parameter's current value in its own units, not normalised to 0..1, straight from
    // the tree's atomic.
    return processor.apvts.getRawParameterValue(id)->load();
}

// How many pixels of the component's picture are drawn in (or close to) `colour`.
int pixelsNear(juce::Component& component, juce::Colour colour)
{
    const auto image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    return testhelpers::countPixels(image, image.getBounds(),
                                    [colour](juce::Colour pixel)
                                    {
                                        // A pixel counts when its red, green and blue differences
                                        // add up to under 60; a pixel off by 20 in each channel
                                        // sums to exactly 60 and is left out. Alpha is not
                                        // compared.
                                        return std::abs(pixel.getRed() - colour.getRed()) +
                                                   std::abs(pixel.getGreen() - colour.getGreen()) +
                                                   std::abs(pixel.getBlue() - colour.getBlue()) <
                                               60;
                                    });
}

struct SwitchButtons : ::testing::Test
{
    SwitchButtons()
    {
        // Only the sizes matter here; polarity and reset match the 36 x 36 and 60 x 36 they get in
        // the editor, and the focus test moves them side by side later.
        bypass.setBounds(0, 0, 46, 22);
        polarity.setBounds(0, 0, 36, 36);
        reset.setBounds(0, 0, 60, 36);
    }

    SorvantaAudioProcessor processor;
    BypassButton bypass{processor};
    PolarityButton polarity{processor};
    ResetButton reset{processor};
};
} // namespace

TEST_F(SwitchButtons, BypassAndPolarityToggleByMouseKeysAndAssistivePressEachAsOneGesture)
{
    const std::pair<const char*, juce::Component*> toggles[] = {{"bypass", &bypass}, {"polarity", &polarity}};
    for (const auto& [id, button] : toggles)
    {
        SCOPED_TRACE(id);
        EXPECT_TRUE(button->getWantsKeyboardFocus());
        const std::pair<const char*, std::function<void()>> ways[] = {
            {"click",
             [&]
             {
                 click(*button);
             }},
            {"Space",
             [&]
             {
                 EXPECT_TRUE(button->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
             }},
            {"Return",
             [&]
             {
                 EXPECT_TRUE(button->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
             }},
            {"assistive press",
             [&]
             {
                 const auto handler = button->createAccessibilityHandler();
                 EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::button);
                 EXPECT_TRUE(handler->getActions().invoke(juce::AccessibilityActionType::press));
             }},
        };
        // Each way is used twice starting from the default 0, so the first press must give 1 and
        // the second 0, and each press must show as a single gesture in its own fresh recorder.
        for (const auto& [way, press] : ways)
            for (const float expected : {1.0f, 0.0f})
            {
                GestureRecorder host(processor);
                press();
                EXPECT_EQ(raw(processor, id), expected) << way;
                EXPECT_EQ(host.summary(), juce::String(id) + ":(v)") << way;
            }

        GestureRecorder host(processor);
        const auto inside = button->getLocalBounds().getCentre().toFloat();
        // Calling mouseDown and mouseUp directly lets the release land 14 px beyond the right
        // edge, as if the press had been dragged off the button.
        button->mouseDown(testhelpers::SyntheticMouse::eventAt(*button, inside));
        button->mouseUp(testhelpers::SyntheticMouse::eventAt(
            *button, {(float)button->getWidth() + 14.0f, inside.y})); // dragged off, released outside
        // A letter key is not the button's to handle, so it must be passed on.
        EXPECT_FALSE(button->keyPressed(juce::KeyPress('b')));
        EXPECT_TRUE(host.summary().isEmpty());
        // The value is still the 0 left by the paired presses above, so the abandoned press
        // neither changed it nor opened a gesture.
        EXPECT_EQ(raw(processor, id), 0.0f);
    }
}

TEST_F(SwitchButtons, BypassSpeaksItsStateAndTheEditorDimsWithinOneTick)
{
    EXPECT_EQ(bypass.getTitle(), "Bypass");
    EXPECT_EQ(bypass.getDescription(), "Bypass. Off. Press to turn on.");
    EXPECT_EQ(bypass.getTooltip(),
              "Bypass -- passes audio through unmodified (bands, Tilt, Phase engine, and "
              "Output Trim are all skipped). Click to toggle.");
    // The off-state count is the baseline; the on state must add more than 20 accent-coloured
    // pixels to it.
    const int offAccent = pixelsNear(bypass, SorvantaLookAndFeel::accent);

    std::unique_ptr<SorvantaAudioProcessorEditor> editor(
        dynamic_cast<SorvantaAudioProcessorEditor*>(processor.createEditor()));
    click(bypass);
    // The click changes the parameter at once, but the description is refreshed only from the
    // button's timer.
    EXPECT_EQ(bypass.getDescription(), "Bypass. Off. Press to turn on.") << "follows on the next tick";
    bypass.timerCallback();
    editor->timerCallback();
    EXPECT_EQ(bypass.getDescription(), "Bypass. On -- audio passes through unmodified. Press to turn off.");
    EXPECT_TRUE(editor->isBypassDimmed());
    EXPECT_GT(pixelsNear(bypass, SorvantaLookAndFeel::accent), offAccent + 20);

    // Setting the parameter from outside the button must be followed on the next tick, just as the
    // button's own click is.
    setParameter(processor, "bypass", 0.0f); // host automation
    bypass.timerCallback();
    editor->timerCallback();
    EXPECT_EQ(bypass.getDescription(), "Bypass. Off. Press to turn on.");
    EXPECT_FALSE(editor->isBypassDimmed());
}

TEST_F(SwitchButtons, PolaritySpeaksItsStateAndShowsHostAutomation)
{
    EXPECT_EQ(polarity.getTooltip(), "Polarity -- inverts the output signal. Click to toggle.");
    EXPECT_EQ(polarity.getTitle(), "Polarity");
    EXPECT_EQ(polarity.getDescription(), "Polarity. Normal. Press to invert.");
    const int offAccent = pixelsNear(polarity, SorvantaLookAndFeel::accent);

    GestureRecorder host(processor);
    click(polarity);
    EXPECT_EQ(raw(processor, "polarity"), 1.0f);
    EXPECT_EQ(host.summary(), "polarity:(v)");
    const int onAccent = pixelsNear(polarity, SorvantaLookAndFeel::accent);
    // The drawing follows the click at once without a tick, while the description, checked after
    // the tick, waits for it.
    EXPECT_GT(onAccent, offAccent + 20) << "outline and the sign turn to the accent colour";
    polarity.timerCallback();
    EXPECT_EQ(polarity.getDescription(), "Polarity. Inverted. Press to restore normal polarity.");

    setParameter(processor, "polarity", 0.0f); // host automation
    polarity.timerCallback();
    // Once the value is back to normal, the count must return to exactly the baseline.
    EXPECT_EQ(pixelsNear(polarity, SorvantaLookAndFeel::accent), offAccent);
    EXPECT_EQ(polarity.getDescription(), "Polarity. Normal. Press to invert.");
}

TEST_F(SwitchButtons, FocusRingShowsForKeyboardFocusOnly)
{
    if (!testhelpers::hasDisplay())
        GTEST_SKIP() << "keyboard focus needs a window on a display; scripts/test.sh starts Xvfb";

    struct Button
    {
        const char* name;
        FocusablePressButton& component;
        std::function<float()> state; // what a press changes
    };
    const Button buttons[] = {
        {"bypass", bypass,
         [&]
         {
             return raw(processor, "bypass");
         }},
        {"polarity", polarity,
         [&]
         {
             return raw(processor, "polarity");
         }},
        {"reset", reset,
         [&]
         {
             // Reset has no parameter of its own, so whether it is flashing is the state a press
             // changes.
             return reset.isFlashing() ? 1.0f : 0.0f;
         }},
    };

    juce::Component window;
    window.setSize(200, 100);
    int x = 0;
    for (const auto& button : buttons)
    {
        window.addAndMakeVisible(button.component);
        button.component.setTopLeftPosition(x, 0);
        // The buttons are laid out left to right with a 4 px gap, so a click through the window
        // lands on the intended one.
        x += button.component.getWidth() + 4;
    }
    testhelpers::OnScreen onScreen(window);
    ASSERT_TRUE(onScreen.isShowing());
    KeyboardNavigation::PressWatcher pressWatcher; // the editor keeps one
    const auto key = [&window](int code, juce::ModifierKeys modifiers = {})
    {
        testhelpers::pressKeyThroughWindow(window, juce::KeyPress(code, modifiers, 0));
    };

    for (const auto& button : buttons)
    {
        SCOPED_TRACE(button.name);
        // A click hands the button the focus without a ring, and Space and Return then pass it by.
        testhelpers::clickThroughWindow(button.component, button.component.getLocalBounds().getCentre());
        // Some displays never grant the window focus; the test then skips instead of failing the
        // checks below.
        if (!button.component.hasKeyboardFocus(false))
            GTEST_SKIP() << "the display grants no keyboard focus to the window";
        button.component.timerCallback();
        EXPECT_FALSE(button.component.isShowingFocusRing());
        const float clicked = button.state();
        key(juce::KeyPress::spaceKey);
        key(juce::KeyPress::returnKey);
        // After a pointer click, with no ring showing, neither Space nor Return changes the state.
        EXPECT_EQ(button.state(), clicked);

        // Reached with the keyboard (Shift-Tab away, Tab back) it shows the ring, and Space presses it.
        key(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
        key(juce::KeyPress::tabKey);
        ASSERT_TRUE(button.component.hasKeyboardFocus(false));
        button.component.timerCallback();
        EXPECT_TRUE(button.component.isShowingFocusRing());
        key(juce::KeyPress::spaceKey);
        // Once the button is reached with Tab, the same Space press does change the state.
        EXPECT_NE(button.state(), clicked);

        key(juce::KeyPress::tabKey); // the focus moves on and takes the ring with it
        button.component.timerCallback();
        EXPECT_FALSE(button.component.isShowingFocusRing());
    }

    // The buttons belong to the fixture and outlive this local window, so they are taken out of it
    // before it goes out of scope.
    for (const auto& button : buttons)
        window.removeChildComponent(&button.component);
}

TEST_F(SwitchButtons, ResetWritesEveryToneSettingBackAsOneUndoStepAndLeavesTheRestAlone)
{
    EXPECT_EQ(reset.getTooltip(), "Double-click to reset everything: all 6 bands' Freq/Gain/Q, Tilt, Phase, "
                                  "Quality, Contour, and Output Trim. Band Type/Mode are untouched.");
    // Every edited value differs from its default, so a reset shows up on each one.
    const std::map<juce::String, float> edits = {
        {"band3Freq", 2200.0f}, {"band3Gain", -4.5f}, {"band3Q", 3.0f},    {"band6Freq", 12000.0f},
        {"tiltFreq", 400.0f},   {"tiltGain", 2.0f},   {"phaseMode", 2.0f}, {"quality", 2.0f},
        {"contour", 1.0f},      {"outputTrim", -3.0f}};
    // Each of these settings is moved off its default as well, so the checks at the end catch a
    // reset that reaches too far.
    const std::map<juce::String, float> untouched = {
        {"band3Mode", 2.0f},    {"band3Audition", 1.0f},   {"band1Type", 2.0f},       {"band6Slope", 4.0f},
        {"analyzerMode", 2.0f}, {"tiltNodeVisible", 0.0f}, {"tooltipsEnabled", 0.0f}, {"bypass", 1.0f},
        {"polarity", 1.0f},     {"autoGain", 1.0f}};
    for (const auto& [id, value] : edits)
        setParameter(processor, id, value);
    for (const auto& [id, value] : untouched)
        setParameter(processor, id, value);
    juce::ignoreUnused(processor.apvts.copyState()); // the tree records parameter values on copies
    // Clearing the history makes the reset the only undo step, and canUndo at the end proves one
    // undo covers all of it.
    processor.undoManager.clearUndoHistory();

    click(reset); // a single click does nothing
    for (const auto& [id, value] : edits)
        EXPECT_NEAR(raw(processor, id), value, 1.0e-3f) << id;

    const auto centre = reset.getLocalBounds().getCentre().toFloat();
    testhelpers::SyntheticMouse().doubleClick(reset, centre);
    EXPECT_TRUE(reset.isFlashing());
    // The reset lands through the message loop, not inside the click, so messages are pumped until
    // phaseMode, set to 2 above, reads its default of 0.
    testhelpers::pumpMessagesUntil([&] { return raw(processor, "phaseMode") == 0.0f; });

    for (int band = 1; band <= 6; ++band)
    {
        // Each band's frequency must come back within 0.01 of its entry in the default table, and
        // each Q to 0.71.
        EXPECT_NEAR(raw(processor, SorvantaParams::bandFreq(band)), kDefaultBandFrequencies[(size_t)band - 1],
                    0.01f);
        EXPECT_EQ(raw(processor, SorvantaParams::bandGain(band)), 0.0f);
        EXPECT_NEAR(raw(processor, SorvantaParams::bandQ(band)), 0.71f, 1.0e-4f);
    }
    const std::pair<const char*, float> globals[] = {{"tiltFreq", 1000.0f}, {"tiltGain", 0.0f},
                                                     {"phaseMode", 0.0f},   {"quality", 0.0f},
                                                     {"contour", 0.0f},     {"outputTrim", 0.0f}};
    for (const auto& [id, value] : globals)
        EXPECT_NEAR(raw(processor, id), value, 1.0e-3f) << id;
    for (const auto& [id, value] : untouched)
        EXPECT_EQ(raw(processor, id), value) << id << " is not the reset's to change";

    // A single undo restores every edited value at once, and nothing is left to undo after it.
    ASSERT_TRUE(processor.undoManager.undo());
    for (const auto& [id, value] : edits)
        EXPECT_NEAR(raw(processor, id), value, 1.0e-3f) << id << " comes back with one undo";
    EXPECT_FALSE(processor.undoManager.canUndo());
}

TEST_F(SwitchButtons, ResetByKeysOrAssistivePressFlashesAndIsOneUndoStep)
{
    EXPECT_TRUE(reset.getWantsKeyboardFocus());
    EXPECT_EQ(reset.getTitle(), "Reset");
    EXPECT_EQ(reset.getDescription(), reset.getTooltip());
    EXPECT_FALSE(reset.keyPressed(juce::KeyPress('r')));
    EXPECT_FALSE(reset.isFlashing());

    const std::pair<const char*, std::function<bool()>> ways[] = {
        {"Space",
         [&]
         {
             return reset.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey));
         }},
        {"Return",
         [&]
         {
             return reset.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
         }},
        {"assistive press",
         [&]
         {
             const auto handler = reset.createAccessibilityHandler();
             EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::button);
             return handler->getActions().invoke(juce::AccessibilityActionType::press);
         }},
    };
    for (const auto& [way, press] : ways)
    {
        SCOPED_TRACE(way);
        // Each way starts from the same two edits and a cleared history, so the three presses are
        // checked independently of one another.
        setParameter(processor, "band2Gain", 5.0f);
        setParameter(processor, "tiltGain", -2.0f);
        juce::ignoreUnused(processor.apvts.copyState()); // the tree records parameter values on copies
        processor.undoManager.clearUndoHistory();

        // Space, Return and the accessibility press each report the press as handled, unlike the
        // letter key above, and none of them needs a double-click.
        ASSERT_TRUE(press());
        EXPECT_TRUE(reset.isFlashing());
        ASSERT_TRUE(testhelpers::pumpMessagesUntil([&] { return raw(processor, "band2Gain") == 0.0f; }));
        EXPECT_EQ(raw(processor, "tiltGain"), 0.0f);

        ASSERT_TRUE(processor.undoManager.undo());
        EXPECT_EQ(raw(processor, "band2Gain"), 5.0f);
        EXPECT_EQ(raw(processor, "tiltGain"), -2.0f);
        EXPECT_FALSE(processor.undoManager.canUndo());
    }
}

TEST_F(SwitchButtons, ResetDuringAPendingChangeFlashesButChangesNothing)
{
    // Audio is running, so a whole-state change waits for the output to fade out.
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    // One processed block with audio prepared marks audio as running; the request is accepted and
    // stays pending, and its empty callback changes nothing when it runs.
    ASSERT_TRUE(processor.requestDuckedStateChange([] {}));

    setParameter(processor, "band2Gain", 5.0f);
    const auto centre = reset.getLocalBounds().getCentre().toFloat();
    testhelpers::SyntheticMouse().doubleClick(reset, centre);
    // The button flashes even though the processor refuses the reset request.
    EXPECT_TRUE(reset.isFlashing());
    testhelpers::pumpMessages(100); // the pending change runs once audio stops; the refused reset never does
    // band2Gain was set after the pending request and still reads 5 after the pump, so the refused
    // reset was not carried out later.
    EXPECT_EQ(raw(processor, "band2Gain"), 5.0f);
    processor.releaseResources();
}
