/*
 * Builds the header's row of small controls and keeps it in step with the processor. The two arrow
 * buttons and the A/B button pass each accepted press to an onClick lambda. The row's constructor
 * sets those lambdas to call the processor's undo, redo and toggleABCompare. A 33 ms timer then
 * reads the processor's undo availability and active slot. It enables or disables the arrows, and
 * repaints and re-describes the A/B button when the slot changes. The A/B button never changes its
 * own state on a press: the processor's answer reaches it on the next tick.
 */
#include "editor/controls/UtilityButtonsRow.h"

#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/ButtonFace.h"
#include "processor/PluginProcessor.h"

namespace
{
// Each text serves as both the tooltip and the accessible description of its button.
const juce::String undoText{"Undo the last gesture (drag, scroll, typed value, reset, or preset recall)."};
const juce::String redoText{"Redo the last undone gesture."};

// A counter-clockwise arc with its arrow head at the lower right; mirrored, a clockwise one.
void paintArrow(juce::Graphics& g, float w, float h, bool mirrored, juce::Colour colour)
{
    const float cx = w * 0.5f;
    const float cy = h * 0.5f;
    // The radius follows the shorter side, so the arc fits non-square bounds: in 22 x 18 px the
    // centre is (11, 9) and r is 5.4.
    const float r = 0.3f * juce::jmin(w, h);

    juce::Path arc;
    // The arc runs from -200 to 20 degrees, a 220 degree sweep, as a new sub-path.
    arc.addCentredArc(cx, cy, r, r, 0.0f, juce::degreesToRadians(-200.0f), juce::degreesToRadians(20.0f),
                      true);

    // The tip and a point just behind it on the circle give the direction the head points in.
    const juce::Point<float> tip(cx + 0.34202015f * r, cy + 0.9396926f * r);
    const juce::Point<float> behind(cx + 0.06975640f * r, cy + 0.99756408f * r);
    auto u = tip - behind;
    // Only normalised when the two points are apart, so a degenerate size can never divide by
    // zero.
    if (const float length = u.getDistanceFromOrigin(); length > 0.0001f)
        u /= length;
    // The head is 0.95 r long and 1.56 r wide, since across is u turned a quarter turn: with r =
    // 5.4 that is about 5.1 by 8.4 px.
    const auto base = tip - u * (0.95f * r);
    const juce::Point<float> across(-u.y * 0.78f * r, u.x * 0.78f * r);
    juce::Path head;
    head.addTriangle(tip, base + across, base - across);

    // Mapping x to 2cx - x reflects about the vertical centre line: cx stays put and 0 goes to w,
    // so the redo arrow fills the same box.
    const auto transform = mirrored ? juce::AffineTransform::scale(-1.0f, 1.0f).translated(2.0f * cx, 0.0f)
                                    : juce::AffineTransform();
    g.setColour(colour);
    // Butt ends stop the 1.5 px stroke exactly at the arc's end angles.
    g.strokePath(arc, juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                 transform);
    g.fillPath(head, transform);
}
} // namespace

//==============================================================================
UtilityButtonsRow::UndoRedoButton::UndoRedoButton(const juce::String& title, bool mirroredArrow)
    : FocusablePressButton(title), mirrored(mirroredArrow)
{
    setRepaintsOnMouseActivity(true); // the hover colour
}

UtilityButtonsRow::UndoRedoButton::~UndoRedoButton() = default;

void UtilityButtonsRow::UndoRedoButton::mouseUp(const juce::MouseEvent& event)
{
    // The enabled check matters because the timer can disable an arrow between the press and the
    // release.
    if (ButtonFace::releasedInside(*this, event) && isEnabled())
        press();
}

void UtilityButtonsRow::UndoRedoButton::press()
{
    // Without a handler nothing flashes either.
    if (!onClick)
        return;
    // The deadline is in the high-resolution millisecond counter that isFlashing compares against.
    flashUntilMs = juce::Time::getMillisecondCounterHiRes() + ButtonFace::pressFlashMs;
    onClick();
}

bool UtilityButtonsRow::UndoRedoButton::isFlashing() const noexcept
{
    return flashUntilMs > juce::Time::getMillisecondCounterHiRes();
}

void UtilityButtonsRow::UndoRedoButton::paint(juce::Graphics& g)
{
    juce::Colour colour = SorvantaLookAndFeel::textMuted;
    // Priority runs from disabled, to the press flash, to hover, to the muted default.
    if (!isEnabled())
        colour = SorvantaLookAndFeel::textMuted.withAlpha((juce::uint8)0x59);
    else if (isFlashing())
        colour = SorvantaLookAndFeel::accent;
    else if (isMouseOver(false))
        colour = SorvantaLookAndFeel::textPrimary;

    const auto bounds = getLocalBounds().toFloat();
    paintArrow(g, bounds.getWidth(), bounds.getHeight(), mirrored, colour);
    // Drawn last, so the focus ring sits over the arrow.
    paintFocusRingIfShown(g, bounds);
}

//==============================================================================
UtilityButtonsRow::ABCompareButton::ABCompareButton() : FocusablePressButton("A/B compare")
{
    setRepaintsOnMouseActivity(true); // the hover colour
}

UtilityButtonsRow::ABCompareButton::~ABCompareButton() = default;

void UtilityButtonsRow::ABCompareButton::mouseUp(const juce::MouseEvent& event)
{
    // Unlike the arrows, there is no enabled check here.
    if (ButtonFace::releasedInside(*this, event))
        press();
}

void UtilityButtonsRow::ABCompareButton::press()
{
    if (onClick)
        onClick();
}

void UtilityButtonsRow::ABCompareButton::paint(juce::Graphics& g)
{
    const float w = (float)getWidth();
    const float h = (float)getHeight();
    g.setFont(ButtonFace::captionFont());

    // The inactive letter brightens while hovered, so the whole button shows it can be pressed.
    const auto inactive = isMouseOver(false) ? SorvantaLookAndFeel::textMuted.brighter(0.25f)
                                             : SorvantaLookAndFeel::textMuted.withAlpha((juce::uint8)0xa6);
    g.setColour(slotIsA ? SorvantaLookAndFeel::textPrimary : inactive);
    g.drawText("A", juce::Rectangle<float>(0.0f, 0.0f, w * 0.5f, h), juce::Justification::centred, true);
    g.setColour(slotIsA ? inactive : SorvantaLookAndFeel::textPrimary);
    // The right half is w - w * 0.5 wide, so the two halves always add up to w.
    g.drawText("B", juce::Rectangle<float>(w * 0.5f, 0.0f, w - w * 0.5f, h), juce::Justification::centred,
               true);

    g.setColour(SorvantaLookAndFeel::borderIdle.withAlpha((juce::uint8)0x8c));
    // A divider at mid-width, inset 4 px top and bottom.
    g.drawLine(w * 0.5f, 4.0f, w * 0.5f, h - 4.0f, 1.0f);
    paintFocusRingIfShown(g, getLocalBounds().toFloat());
}

//==============================================================================
UtilityButtonsRow::UtilityButtonsRow(SorvantaAudioProcessor& processorToControl)
    : processor(processorToControl), presetStrip(processorToControl), bypassButton(processorToControl)
{
    // Starts on slot A's text, matching the true defaults of slotIsA and describedSlotIsA.
    abButton.setDescription(ABCompareButton::slotADescription);
    abButton.setTooltip("A/B compare -- click to flip between two saved EQ states. New edits apply to "
                        "whichever slot is active.");

    undoButton.setTooltip(undoText);
    undoButton.setDescription(undoText);
    // The lambdas capture this; they live inside member buttons, so they are destroyed along with
    // the row.
    undoButton.onClick = [this]
    {
        processor.undo();
    };

    redoButton.setTooltip(redoText);
    redoButton.setDescription(redoText);
    redoButton.onClick = [this]
    {
        processor.redo();
    };

    abButton.onClick = [this]
    {
        // The button's display is not changed here; the timer picks up the new activeSlotIsA on
        // its next tick.
        processor.toggleABCompare();
    };

    for (auto* child : std::initializer_list<juce::Component*>{&presetStrip, &undoButton, &redoButton,
                                                               &abButton, &bypassButton})
        addAndMakeVisible(child);
    // About 30 polls a second.
    startTimer(33);
}

UtilityButtonsRow::~UtilityButtonsRow()
{
    // Stops polling before the member controls are torn down.
    stopTimer();
}

void UtilityButtonsRow::resized()
{
    auto area = getLocalBounds();
    // The fixed widths add up to 294 px. Anything wider stays empty on the right. If the row is
    // narrower, removeFromLeft hands the later controls only what is left.
    undoButton.setBounds(area.removeFromLeft(22));
    area.removeFromLeft(4);
    redoButton.setBounds(area.removeFromLeft(22));
    area.removeFromLeft(4);
    presetStrip.setBounds(area.removeFromLeft(162));
    area.removeFromLeft(4);
    abButton.setBounds(area.removeFromLeft(26));
    area.removeFromLeft(4);
    bypassButton.setBounds(area.removeFromLeft(46));
}

void UtilityButtonsRow::timerCallback()
{
    // Asked of the processor, which first takes in an edit the history has not recorded yet, so the
    // arrows never show a history that is one edit behind.
    const auto available = processor.undoAvailability();
    // These are set every tick; the button only redraws when its state really changes.
    undoButton.setEnabled(available.canUndo);
    redoButton.setEnabled(available.canRedo);

    // Repaints only on a change, not 30 times a second.
    if (const bool slotIsA = processor.activeSlotIsA.load(); slotIsA != abButton.slotIsA)
    {
        abButton.slotIsA = slotIsA;
        abButton.repaint();
    }
    // Checked on its own so the description also catches up when slotIsA was set from outside the
    // timer.
    if (abButton.slotIsA != abButton.describedSlotIsA)
    {
        abButton.describedSlotIsA = abButton.slotIsA;
        abButton.setDescription(abButton.slotIsA ? ABCompareButton::slotADescription
                                                 : ABCompareButton::slotBDescription);
    }
}
