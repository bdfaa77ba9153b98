/*
 * Tests WheelRedirector, which takes a wheel event reported against some component and passes it
 * on to the WheelScrollable control under that point inside the editor it was built with. The
 * fixture lays out a scrollable card that holds a plain child field, with a plain sibling beside
 * it. Each test calls route with a synthetic event. It then checks the boolean result and what the
 * card recorded: how many deliveries arrived, at which local position and with which delta. A
 * false result goes with no delivery, and a modal component anywhere turns routing off until it
 * leaves its modal state.
 */
#include "editor/WheelRedirector.h"
#include "editor/WheelScrollable.h"

#include <gtest/gtest.h>

namespace
{
// Records each delivery so a test can check the count, the position in the card's own coordinates
// and the vertical delta.
struct ScrollableControl : juce::Component, WheelScrollable
{
    void handleWheelScroll(juce::Point<float> position, const juce::MouseWheelDetails& wheel) override
    {
        ++calls;
        lastPosition = position;
        lastDelta = wheel.deltaY;
    }

    int calls = 0;
    juce::Point<float> lastPosition;
    float lastDelta = 0.0f;
};

juce::MouseWheelDetails wheelStep(float deltaY)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = deltaY;
    return wheel;
}

// The event's component and originating component are both the given one, so the position is read
// in that component's coordinates; the other fields are zero, empty or the current time.
juce::MouseEvent wheelEventOver(juce::Component& component, juce::Point<float> position)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &component, &component, juce::Time::getCurrentTime(), position,
                            juce::Time::getCurrentTime(), 0, false);
}

struct EditorWheel : ::testing::Test
{
    EditorWheel()
    {
        editor.setSize(900, 560);
        editor.setVisible(true);
        card.setBounds(100, 400, 140, 100);
        editor.addAndMakeVisible(card);
        plain.setBounds(300, 400, 140, 100);
        editor.addAndMakeVisible(plain);
        field.setBounds(10, 10, 50, 20);
        card.addAndMakeVisible(field);
    }

    juce::Component editor;
    ScrollableControl card;
    juce::Component plain;
    juce::Component field;
    // Declared after the components so that they are built before it and destroyed after it.
    WheelRedirector redirector{editor};
};
} // namespace

TEST_F(EditorWheel, ReachesTheControlUnderThePointerInItsOwnCoordinates)
{
    EXPECT_TRUE(redirector.route(wheelEventOver(editor, {150.0f, 430.0f}), wheelStep(0.25f)));
    EXPECT_EQ(card.calls, 1);
    // The editor point (150, 430) minus the card's origin (100, 400) gives (50, 30) in card
    // coordinates.
    EXPECT_EQ(card.lastPosition, juce::Point<float>(50.0f, 30.0f));
    EXPECT_FLOAT_EQ(card.lastDelta, 0.25f);

    // The same spot reported by the card itself, as the framework does for the component under the mouse.
    EXPECT_TRUE(redirector.route(wheelEventOver(card, {50.0f, 30.0f}), wheelStep(-0.25f)));
    EXPECT_EQ(card.calls, 2);
    EXPECT_EQ(card.lastPosition, juce::Point<float>(50.0f, 30.0f));
}

TEST_F(EditorWheel, IgnoresComponentsThatAreNotScrollableAndNeverAsksParents)
{
    // (350, 430) falls inside plain, which spans x 300 to 440 and y 400 to 500 and is not
    // scrollable.
    EXPECT_FALSE(redirector.route(wheelEventOver(editor, {350.0f, 430.0f}), wheelStep(0.25f)));
    // field sits inside the scrollable card, so this false result shows route does not climb to
    // the parent.
    EXPECT_FALSE(redirector.route(wheelEventOver(field, {5.0f, 5.0f}), wheelStep(0.25f)))
        << "a child of a control that is itself not scrollable does nothing";
    EXPECT_EQ(card.calls, 0);
}

TEST_F(EditorWheel, IgnoresEventsFromOutsideTheEditor)
{
    // Another window (say a second instance's editor) at the same screen spot.
    juce::Component otherWindow;
    otherWindow.setSize(900, 560);
    EXPECT_FALSE(redirector.route(wheelEventOver(otherWindow, {150.0f, 430.0f}), wheelStep(0.25f)));
    // The editor is 560 high, so y = 600 lies below it even though the event names the editor.
    EXPECT_FALSE(redirector.route(wheelEventOver(editor, {150.0f, 600.0f}), wheelStep(0.25f)));
    EXPECT_EQ(card.calls, 0);
}

TEST_F(EditorWheel, DoesNothingWhileAModalDialogOrMenuBlocksTheEditor)
{
    juce::Component dialog;
    dialog.setSize(200, 100);
    // A modal component that is not part of the editor still blocks routing.
    dialog.enterModalState(false);
    EXPECT_FALSE(redirector.route(wheelEventOver(editor, {150.0f, 430.0f}), wheelStep(0.25f)));

    // A dialog that is a child of the editor blocks its siblings too.
    dialog.exitModalState(0);
    juce::Component innerDialog;
    editor.addAndMakeVisible(innerDialog);
    innerDialog.setBounds(600, 100, 100, 100);
    innerDialog.enterModalState(false);
    // The event comes from the card, a sibling of the modal innerDialog.
    EXPECT_FALSE(redirector.route(wheelEventOver(card, {50.0f, 30.0f}), wheelStep(0.25f)));
    innerDialog.exitModalState(0);
    EXPECT_EQ(card.calls, 0);

    // With no modal component left, the same event is delivered again, so the earlier false
    // results came from the modal states alone.
    EXPECT_TRUE(redirector.route(wheelEventOver(card, {50.0f, 30.0f}), wheelStep(0.25f)));
}
