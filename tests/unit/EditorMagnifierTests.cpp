/*
 * Checks where the value magnifier places its box, when it hides and how it paints. The fixture
 * puts a visible control and the still hidden magnifier inside a 900 × 560 parent, with minTop 64
 * as the highest row the box may start at. Each test places the control and calls showFor with the
 * text and an anchor rectangle in the control's coordinates. It then reads the box's bounds, timer
 * state or painted pixels.
 */
#include "editor/Fonts.h"
#include "editor/ValueMagnifier.h"

#include <gtest/gtest.h>

namespace
{
struct EditorMagnifier : ::testing::Test
{
    EditorMagnifier()
    {
        parent.setSize(900, 560);
        // The magnifier is added hidden; the tests expect showFor to make it visible.
        parent.addChildComponent(magnifier);
        parent.addAndMakeVisible(control);
        // A box starting above row 64 would cover the header, so placement must then fall back to
        // below the anchor.
        magnifier.minTop = 64;
    }

    int expectedWidth(const juce::String& text) const
    {
        // The box width is the text width in the 26 px medium font, rounded up, plus 36 px of
        // padding.
        return (int)std::ceil(juce::GlyphArrangement::getStringWidth(Fonts::get().medium(26.0f), text)) + 36;
    }

    juce::Component parent;
    juce::Component control;
    ValueMagnifier magnifier;
};
} // namespace

TEST_F(EditorMagnifier, SitsAboveTheAnchorUnlessThatWouldCoverTheHeader)
{
    control.setBounds(800, 100, 48, 200);
    magnifier.showFor(&control, {0, 0, 48, 20}, "-1.5 dB");
    EXPECT_TRUE(magnifier.isVisible());
    // A 46 px box 8 px above the anchor would start at 100 − 46 − 8 = 46, above minTop, so it goes
    // 8 px below the anchor's bottom edge at 120.
    EXPECT_EQ(magnifier.getY(), 100 + 20 + 8) << "100 - 54 = 46 is above the header: box goes below";
    EXPECT_EQ(magnifier.getHeight(), 46);

    control.setBounds(400, 130, 48, 200);
    magnifier.showFor(&control, {0, 0, 48, 20}, "-1.5 dB");
    // At y 130 the box fits above the anchor: 130 − 46 − 8 = 76, which is not less than 64.
    EXPECT_EQ(magnifier.getY(), 76);
    const int w = expectedWidth("-1.5 dB");
    EXPECT_EQ(magnifier.getWidth(), w);
    // The box is centred on the anchor's middle, 400 + 48 / 2.
    EXPECT_EQ(magnifier.getX(), (400 + 24) - w / 2);
}

TEST_F(EditorMagnifier, StaysInsideTheParent)
{
    // Centred on x 890, the box would cross the parent's right edge.
    control.setBounds(880, 300, 20, 20);
    magnifier.showFor(&control, control.getLocalBounds(), "+12.0 dB");
    EXPECT_EQ(magnifier.getRight(), 900) << "pushed left to end at the parent's right edge";

    control.setBounds(0, 300, 10, 20);
    magnifier.showFor(&control, control.getLocalBounds(), "+12.0 dB");
    EXPECT_EQ(magnifier.getX(), 0);

    // Text wider than the parent caps the box at the parent's 900 px width, starting at 0.
    magnifier.showFor(&control, control.getLocalBounds(), juce::String::repeatedString("wide text ", 40));
    EXPECT_EQ(magnifier.getBounds().getX(), 0);
    EXPECT_EQ(magnifier.getWidth(), 900);
}

TEST_F(EditorMagnifier, HidesOnlyAfterTheDelayFollowingTheLastAdjustment)
{
    control.setBounds(400, 200, 48, 100);
    magnifier.showFor(&control, {0, 0, 48, 20}, "0.0 dB");
    EXPECT_FALSE(magnifier.isTimerRunning()) << "a drag keeps the box up";

    magnifier.scheduleHide();
    EXPECT_TRUE(magnifier.isTimerRunning());
    // The pending hide waits 500 ms.
    EXPECT_EQ(magnifier.getTimerInterval(), 500);

    magnifier.showFor(&control, {0, 0, 48, 20}, "0.5 dB");
    EXPECT_FALSE(magnifier.isTimerRunning()) << "a new adjustment cancels the pending hide";
    EXPECT_EQ(magnifier.getTarget(), &control);

    magnifier.scheduleHide();
    // The callback is called directly instead of waiting 500 ms; it must hide the box, clear the
    // target and stop the timer.
    magnifier.timerCallback();
    EXPECT_FALSE(magnifier.isVisible());
    EXPECT_EQ(magnifier.getTarget(), nullptr);
    EXPECT_FALSE(magnifier.isTimerRunning());
}

TEST_F(EditorMagnifier, DrawsAPanelWithAnAccentBorderAndLetsClicksThrough)
{
    bool clicksSelf = true, clicksChildren = true;
    // Neither the box nor its children take clicks, so clicks reach what lies beneath it.
    magnifier.getInterceptsMouseClicks(clicksSelf, clicksChildren);
    EXPECT_FALSE(clicksSelf);
    EXPECT_FALSE(clicksChildren);
    EXPECT_TRUE(magnifier.isAlwaysOnTop());

    control.setBounds(400, 200, 48, 100);
    magnifier.showFor(&control, {0, 0, 48, 20}, "1");
    juce::Image image(juce::Image::ARGB, magnifier.getWidth(), magnifier.getHeight(), true);
    juce::Graphics g(image);
    // Painted into an image the size of the box, so pixel x counts from the box's left edge.
    magnifier.paintEntireComponent(g, false);

    // x 3 at mid-height lies just inside the border, on the panel fill.
    EXPECT_EQ(image.getPixelAt(3, magnifier.getHeight() / 2).getARGB(), 0xff101010u);
    const auto border = image.getPixelAt(0, magnifier.getHeight() / 2);
    EXPECT_GT(border.getBlue(), 0xc0);
    EXPECT_LT(border.getRed(), 0x50);
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "rounded corner left clear";
}
