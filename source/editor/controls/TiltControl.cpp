/*
 * Implements the tilt panel: a header row holding the title and the node dot, with two value
 * halves below it. A press is routed by position (isOnNodeSwitch, then findFieldAt) to the node
 * toggle, a typed entry or a ValueDrag. Wheel, double-click and the accessible fields all write
 * through the same ParameterHandle and FieldLaw pair for each field. A 33 ms timer repaints so
 * host changes appear, except while a typed entry is open. Three AccessibleField children cover
 * the same areas, so assistive technology can step, type into or toggle each part.
 */
#include "editor/controls/TiltControl.h"

#include "editor/Fonts.h"
#include "editor/PanelFace.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/ValueControls.h"
#include "editor/controls/ValueText.h"
#include "processor/PluginProcessor.h"

namespace
{
// Roughly 30 repaints a second.
constexpr int repaintIntervalMs = 33;
constexpr float cornerRadius = 6.0f;
constexpr float dotSize = 8.0f;
constexpr float dotRightInset = 12.0f; // the dot's left edge, from the right
constexpr float dotTop = 1.5f;
constexpr float valueFontHeight = 12.0f;

// The pivot is dragged and wheeled over 20 Hz to 20 kHz and the gain over -6 to +6 dB.
const FieldLaw frequencyLaw = FieldLaw::logarithmic(20.0f, 20000.0f);
const FieldLaw gainLaw = FieldLaw::linear(-6.0f, 6.0f, 0.4f);

// Begins with a space because it is appended directly after each field's own sentence.
const juce::String editHint = " Right-click to type, click-and-drag to nudge, double-click to reset.";
} // namespace

TiltControl::TiltControl(SorvantaAudioProcessor& processor)
    : nodeVisibleHandle(ParameterHandle::find(processor.apvts, "tiltNodeVisible")),
      frequencyHandle(ParameterHandle::find(processor.apvts, "tiltFreq")),
      gainHandle(ParameterHandle::find(processor.apvts, "tiltGain"))
{
    setTitle("Tilt");
    createAccessibleFields();
    startTimer(repaintIntervalMs);
}

TiltControl::~TiltControl()
{
    // Stops the timer before the members are destroyed, so no repaint callback reaches a
    // half-destroyed control.
    stopTimer();
}

//==============================================================================
const ParameterHandle& TiltControl::handleFor(Field field) const
{
    // Anything but gain, none included, maps to the frequency handle, so every caller rules out
    // none first.
    return field == gain ? gainHandle : frequencyHandle;
}

const FieldLaw& TiltControl::lawFor(Field field) const
{
    return field == gain ? gainLaw : frequencyLaw;
}

float TiltControl::frequencyValue() const
{
    return frequencyHandle.read(defaultFrequency);
}

float TiltControl::gainValue() const
{
    return gainHandle.read(defaultGain);
}

bool TiltControl::nodeShown() const
{
    return nodeVisibleHandle.readSwitch(true);
}

TiltControl::Field TiltControl::findFieldAt(juce::Point<float> p) const
{
    const auto w = (float)getWidth();
    // The header row holds no field. Below it, on a 200-wide panel, x up to 100 is frequency and x
    // from 100 is gain; a point both ranges accept goes to frequency, which is tested first.
    if (!inRange(p.y, headerHeight, (float)getHeight()))
        return none;
    if (inRange(p.x, 0.0f, w * 0.5f))
        return frequency;
    if (inRange(p.x, w * 0.5f, w))
        return gain;
    return none;
}

bool TiltControl::isOnNodeSwitch(juce::Point<float> p) const
{
    const auto w = (float)getWidth();
    // This hit box is the square paint draws the dot in: on a 200-wide panel, x 188 to 196 and y
    // 1.5 to 9.5, inside the 11 px header.
    return inRange(p.x, w - dotRightInset, w - dotRightInset + dotSize) &&
           inRange(p.y, dotTop, dotTop + dotSize);
}

//==============================================================================
void TiltControl::mouseDown(const juce::MouseEvent& e)
{
    // The dot acts even while an entry is open; the same press commits that entry through its
    // click-away committer.
    if (isOnNodeSwitch(e.position))
    {
        toggleNode();
        return;
    }
    // While an entry is open, other presses are left to the click-away committer, so they neither
    // arm a drag nor open a second entry.
    if (entry.isOpen())
        return;

    const auto field = findFieldAt(e.position);
    if (field == none)
        return;
    // A right press opens typing. Any other press arms a drag starting from this y, with the
    // field's handle and law.
    if (e.mods.isRightButtonDown())
        beginTextEntry(field);
    else
        drag.arm(field, e.position.y, handleFor(field), lawFor(field));
}

void TiltControl::mouseDrag(const juce::MouseEvent& e)
{
    // Repaints at once when drag returns true, instead of waiting for the next timer tick.
    if (drag.drag(e.position.y))
        repaint();
}

void TiltControl::mouseUp(const juce::MouseEvent&)
{
    drag.release();
}

void TiltControl::mouseDoubleClick(const juce::MouseEvent& e)
{
    // Each press of a double-click has already toggled the node in mouseDown, so the dot must not
    // also reset anything.
    if (isOnNodeSwitch(e.position))
        return;
    const auto field = findFieldAt(e.position);
    if (field != none)
    {
        resetField(field);
        return;
    }
    // The header (and anything else outside the two fields) resets the whole tilt, pivot first.
    resetField(frequency);
    resetField(gain);
}

void TiltControl::resetField(Field field)
{
    // Writes the plain default as one gesture: 1000 Hz for the pivot, 0 dB for the gain.
    handleFor(field).writeAsGesture(field == gain ? defaultGain : defaultFrequency);
    repaint();
}

void TiltControl::toggleNode()
{
    if (!nodeVisibleHandle.canWrite())
        return;
    // Flips the switch by writing normalised 1 when it reads off and 0 when it reads on.
    nodeVisibleHandle.writeNormalisedAsGesture(nodeVisibleHandle.readSwitch(false) ? 0.0f : 1.0f);
    repaint();
}

void TiltControl::handleWheelScroll(juce::Point<float> position, const juce::MouseWheelDetails& wheel)
{
    wheelField(findFieldAt(position), wheel.deltaY);
}

void TiltControl::wheelField(Field field, float deltaY)
{
    if (field == none)
        return;
    const auto& handle = handleFor(field);
    // With no readable current value there is nothing to step from, so the wheel does nothing.
    if (!handle.canRead())
        return;
    // The law turns the current plain value and the wheel delta into the new plain value, written
    // as one gesture per wheel event.
    handle.writeAsGesture(lawFor(field).wheelValue(handle.read(0.0f), deltaY));
    repaint();
}

void TiltControl::timerCallback()
{
    if (!entry.isOpen())
        repaint();
}

//==============================================================================
void TiltControl::beginTextEntry(Field field)
{
    // none has no half to cover, so no entry opens.
    if (field == none)
        return;
    const int w = getWidth();
    const int h = getHeight();
    // The text field sits 2 px inside its half, with its top at 13 (the 11 px header plus 2). On a
    // 200 by 40 panel the frequency entry is at (2, 13), 96 by 25, and the gain entry is at (102,
    // 13).
    const int left = field == frequency ? 2 : w / 2 + 2;
    const TypedEntry::Style style{
        {left, 13, w / 2 - 4, h - 15},       valueFontHeight,
        juce::Justification::centred,        TypedEntry::signedDecimalLength,
        TypedEntry::signedDecimalCharacters, (field == frequency ? frequencyField : gainField)->getTitle()};
    // The frequency opens with one decimal and the gain with two, for example 1000.0 and -1.25.
    entry.open(field, style,
               field == frequency ? juce::String(frequencyValue(), 1) : juce::String(gainValue(), 2));
}

void TiltControl::commitTextEntry(Field field, const juce::String& text)
{
    // finish returns nothing when the entry is not open for this field or the text holds no
    // number. Then nothing is written, but the panel still repaints.
    if (const auto value = entry.finish(field, text))
        handleFor(field).writeAsGesture(*value);
    repaint();
}

//==============================================================================
void TiltControl::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    paintPanelFace(g, getLocalBounds().toFloat(), SorvantaLookAndFeel::borderIdle, cornerRadius);

    g.setFont(Fonts::get().regular(9.0f));
    g.setColour(SorvantaLookAndFeel::textMuted);
    g.drawText("TILT", juce::Rectangle<float>(6.0f, 0.0f, juce::jmax(w - 6.0f, 0.0f), headerHeight),
               juce::Justification::centredLeft, true);

    const juce::Rectangle<float> dot(w - dotRightInset, dotTop, dotSize, dotSize);
    if (nodeShown())
    {
        g.setColour(SorvantaLookAndFeel::tiltNode);
        g.fillEllipse(dot);
    }
    else
    {
        g.setColour(SorvantaLookAndFeel::textMuted);
        g.drawEllipse(dot, 1.0f);
    }

    // On a 200-wide panel each value box is 92 px wide, starting at x 4 and at x 104. jmax keeps
    // the width at 0 on a panel narrower than 16.
    const float valueWidth = juce::jmax(w * 0.5f - 8.0f, 0.0f);
    const float valueHeight = juce::jmax(h - headerHeight, 0.0f);
    g.setFont(ValueText::valueFont(valueFontHeight));
    g.setColour(SorvantaLookAndFeel::textPrimary);
    g.drawText(valueTextFor(frequency), juce::Rectangle<float>(4.0f, headerHeight, valueWidth, valueHeight),
               juce::Justification::centred, true);
    g.drawText(valueTextFor(gain),
               juce::Rectangle<float>(w * 0.5f + 4.0f, headerHeight, valueWidth, valueHeight),
               juce::Justification::centred, true);
}

void TiltControl::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int fieldHeight = juce::jmax(h - (int)headerHeight, 0);
    // The accessible fields cover the areas the mouse uses. On a 201-wide panel, frequency gets x
    // 0 to 100 and gain gets 101 px from x 100, so the two together span the full width.
    frequencyField->setBounds(0, (int)headerHeight, w / 2, fieldHeight);
    gainField->setBounds(w / 2, (int)headerHeight, w - w / 2, fieldHeight);
    // A 12 px box from w-14 to w-2 in the header, covering the dot's 8 px span from w-12 to w-4.
    nodeField->setBounds(juce::jmax(w - 14, 0), 0, 12, (int)headerHeight);
}

//==============================================================================
juce::String TiltControl::getTooltip()
{
    // The tooltip depends on which part lies under the pointer, so each query looks it up again.
    return tooltipAt(pointerPixelIn(*this));
}

juce::String TiltControl::tooltipAt(juce::Point<float> p) const
{
    // The dot is checked first because it lies in the header, where findFieldAt returns none.
    if (isOnNodeSwitch(p))
        return nodeShown() ? "Hide Tilt node on graph" : "Show Tilt node on graph";
    switch (findFieldAt(p))
    {
    case frequency:
        return "Tilt pivot frequency -- the point the tilt rotates around." + editHint;
    case gain:
        return "Tilt gain -- dB the tilt raises one end of the spectrum and cuts the other." + editHint;
    case none:
        break;
    }
    // The header and anything outside both halves get the panel-wide text, which matches
    // mouseDoubleClick resetting both values there.
    return "Global Tilt -- broad tonal tilt across the whole spectrum, pivoting at Freq. Double-click here "
           "to "
           "reset.";
}

juce::String TiltControl::valueTextFor(Field field) const
{
    return field == gain ? ValueText::gain(gainValue()) : ValueText::frequency(frequencyValue());
}

//==============================================================================
void TiltControl::createAccessibleFields()
{
    const auto makeValueField = [this](Field field, const juce::String& title)
    {
        // Each value field reuses the panel's own handle, value text, wheel and entry code. An
        // assistive step acts like a wheel movement of deltaY, and opening an entry acts like a
        // right press.
        auto accessible = std::make_unique<AccessibleField>(title, AccessibleField::Kind::adjustable);
        accessible->parameter = handleFor(field);
        accessible->valueText = [this, field]
        {
            return valueTextFor(field);
        };
        accessible->step = [this, field](float deltaY)
        {
            wheelField(field, deltaY);
        };
        accessible->openEntry = [this, field]
        {
            beginTextEntry(field);
        };
        return accessible;
    };
    frequencyField = makeValueField(frequency, "Tilt pivot frequency");
    gainField = makeValueField(gain, "Tilt gain");

    nodeField = std::make_unique<AccessibleField>("Tilt node on graph", AccessibleField::Kind::toggle);
    nodeField->isOn = [this]
    {
        return nodeShown();
    };
    nodeField->valueText = [this]
    {
        return juce::String(nodeShown() ? "Shown" : "Hidden");
    };
    nodeField->press = [this]
    {
        toggleNode();
    };

    // Explicit orders 1 to 3 fix keyboard traversal as pivot, then gain, then node.
    int order = 1;
    for (auto* field : {frequencyField.get(), gainField.get(), nodeField.get()})
    {
        field->setExplicitFocusOrder(order++);
        addAndMakeVisible(*field);
    }
}

std::unique_ptr<juce::AccessibilityHandler> TiltControl::createAccessibilityHandler()
{
    // A group role presents the three child fields as the panel's contents. The panel itself
    // offers no actions.
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::group);
}
