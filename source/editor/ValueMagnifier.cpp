/*
 * A box that ignores clicks and shows a value near a target control. showFor records the target
 * and anchor, lays the box out in its parent's coordinates and shows it; scheduleHide starts the
 * timer whose callback hides it and forgets the target.
 */
#include "editor/ValueMagnifier.h"

#include "editor/Fonts.h"
#include "editor/PanelFace.h"
#include "editor/SorvantaLookAndFeel.h"

namespace
{
constexpr float fontHeight = 26.0f;
constexpr int horizontalPadding = 36;
constexpr int gapToAnchor = 8;
constexpr float cornerSize = 6.0f;
} // namespace

ValueMagnifier::ValueMagnifier()
{
    setInterceptsMouseClicks(false, false);
    setAlwaysOnTop(true);
    setVisible(false);
}

ValueMagnifier::~ValueMagnifier()
{
    stopTimer();
}

void ValueMagnifier::showFor(juce::Component* targetComponent, juce::Rectangle<int> anchorInTarget,
                             const juce::String& newText)
{
    target = targetComponent;
    anchorArea = anchorInTarget;
    text = newText;
    // Cancels a pending hide, so a new value within the delay keeps the box up.
    stopTimer();
    layout();
    setVisible(true);
    toFront(false);
    repaint();
}

void ValueMagnifier::scheduleHide()
{
    startTimer(hideDelayMs);
}

void ValueMagnifier::timerCallback()
{
    stopTimer();
    setVisible(false);
    target = nullptr;
}

void ValueMagnifier::layout()
{
    auto* parent = getParentComponent();
    if (parent == nullptr || target == nullptr)
        return;

    // The anchor is converted from the target's coordinates into the parent's, where this box's
    // bounds live.
    const auto anchor = parent->getLocalArea(target.getComponent(), anchorArea);
    const int boxWidth =
        (int)std::ceil(juce::GlyphArrangement::getStringWidth(Fonts::get().medium(fontHeight), text)) +
        horizontalPadding;

    int x = (anchor.getX() + anchor.getWidth() / 2) - boxWidth / 2;
    // Above the anchor by default; when that would start higher than minTop, the box goes below it
    // instead.
    int y = anchor.getY() - boxHeight - gapToAnchor;
    if (y < minTop)
        y = anchor.getBottom() + gapToAnchor;

    const int parentWidth = parent->getWidth();
    const int parentHeight = parent->getHeight();
    // The jmax on the upper limit keeps the range valid when the box is wider than the parent;
    // setBounds then narrows it to fit.
    x = juce::jlimit(0, juce::jmax(parentWidth - boxWidth, 0), juce::jmax(x, 0));
    y = juce::jlimit(0, juce::jmax(parentHeight - boxHeight, 0), juce::jmax(y, 0));
    setBounds(x, y, juce::jmin(boxWidth, parentWidth), juce::jmin(boxHeight, parentHeight));
}

void ValueMagnifier::paint(juce::Graphics& g)
{
    paintPanelFace(g, getLocalBounds().toFloat(), SorvantaLookAndFeel::accent, cornerSize);

    g.setFont(Fonts::get().medium(fontHeight).withExtraKerningFactor(0.02f));
    g.setColour(SorvantaLookAndFeel::textPrimary);
    g.drawText(text, getLocalBounds(), juce::Justification::centred, true);
}
