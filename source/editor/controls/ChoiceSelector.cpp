/*
 * Draws a choice parameter as a row of equal-width segments, one per label, and highlights the one
 * the parameter holds. Clicks, arrow and press keys, and the accessibility interface all end in
 * select, which writes the index as one gesture and ignores it while disabled, unwritable or out
 * of range. A 33 ms timer repaints, so changes made elsewhere show. The nested Value presents the
 * selector as a combo box.
 */
#include "editor/controls/ChoiceSelector.h"

#include "editor/Fonts.h"
#include "editor/PanelFace.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/ButtonFace.h"
#include "editor/controls/KeyboardNavigation.h"
#include "editor/controls/ValueControls.h"

#include <cmath>

namespace
{
constexpr int repaintIntervalMs = 33;
constexpr float cornerRadius = 6.0f;
constexpr float highlightInset = 2.0f;
constexpr float highlightCorner = 3.6f;
constexpr juce::uint8 highlightAlpha = 0x40;
constexpr float labelFontHeight = 10.0f;
} // namespace

class ChoiceSelector::Value : public juce::AccessibilityValueInterface
{
public:
    explicit Value(ChoiceSelector& selectorToDescribe) : selector(selectorToDescribe) {}

    // setValue and setValueAsString both check this first, so they do nothing while disabled or
    // without a writable parameter.
    bool isReadOnly() const override { return selector.disabled || !selector.handle.canWrite(); }
    double getCurrentValue() const override { return selector.currentSegment(); }
    juce::String getCurrentValueAsString() const override { return selector.valueText(); }

    void setValue(double newValue) override
    {
        // Rounds to the nearest segment (1.6 selects 2); select itself rejects an index outside
        // the labels.
        if (!isReadOnly())
            selector.select(juce::roundToInt(newValue));
    }

    // Either a segment's label or the parameter's own name for the choice.
    void setValueAsString(const juce::String& newValue) override
    {
        if (isReadOnly())
            return;
        const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(selector.handle.parameter);
        // The loop does not stop at a match, so every matching index is written in turn and the
        // last one stays.
        for (int i = 0; i < selector.segmentLabels.size(); ++i)
            if (newValue.equalsIgnoreCase(selector.segmentLabels[i]) ||
                (choice != nullptr && newValue.equalsIgnoreCase(choice->choices[i])))
                selector.select(i);
    }

    AccessibleValueRange getRange() const override
    {
        // Segments 0 to n - 1 in steps of 1, e.g. 0 to 2 for three labels; with no labels jmax
        // keeps the range at 0 to 0.
        return {{0.0, (double)juce::jmax(selector.segmentLabels.size() - 1, 0)}, 1.0};
    }

private:
    ChoiceSelector& selector;
};

ChoiceSelector::ChoiceSelector(juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                               const juce::StringArray& labels)
    : segmentLabels(labels), handle(ParameterHandle::find(tree, parameterId))
{
    setWantsKeyboardFocus(true);
    // Focus only ever comes from the keyboard, so the focus ring never lingers after a click.
    setMouseClickGrabsKeyboardFocus(false);
    // Repaints on a timer so changes from the host or automation show without any message.
    startTimer(repaintIntervalMs);
}

ChoiceSelector::~ChoiceSelector()
{
    stopTimer();
}

float ChoiceSelector::segmentWidth() const
{
    // Width 120 with three labels gives 40 px per segment; jmax avoids dividing by zero when there
    // are no labels.
    return (float)getWidth() / (float)juce::jmax(segmentLabels.size(), 1);
}

int ChoiceSelector::currentSegment() const
{
    return handle.readChoice(0);
}

int ChoiceSelector::segmentAt(juce::Point<float> p) const
{
    // Points above or below the selector map to -1, which select rejects.
    if (p.y < 0.0f || p.y >= (float)getHeight())
        return -1;
    const float sw = segmentWidth();
    // Segments are half-open, so with 40 px segments x = 40 falls in segment 1 and x equal to the
    // full width matches none.
    for (int i = 0; i < segmentLabels.size(); ++i)
        if ((float)i * sw <= p.x && p.x < (float)(i + 1) * sw)
            return i;
    return -1;
}

void ChoiceSelector::select(int index)
{
    if (disabled || !handle.canWrite() || !juce::isPositiveAndBelow(index, segmentLabels.size()))
        return;
    handle.writeAsGesture((float)index);
    // Repaints at once rather than waiting up to 33 ms for the timer.
    repaint();
}

void ChoiceSelector::mouseDown(const juce::MouseEvent& e)
{
    // A press on the current segment writes it again: the host sees every click as an edit.
    select(segmentAt(e.position));
}

juce::String ChoiceSelector::valueText() const
{
    if (disabled)
        return disabledText;
    const int current = currentSegment();
    // The parameter's own name for the choice wins when it is a choice parameter and the index is
    // in range; otherwise the segment label is used.
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(handle.parameter);
        choice != nullptr && juce::isPositiveAndBelow(current, choice->choices.size()))
        return choice->choices[current];
    return segmentLabels[current];
}

void ChoiceSelector::step(int direction, bool wrap)
{
    const int n = segmentLabels.size();
    if (disabled || n < 1)
        return;
    // With three segments at index 2, a forward wrapped step gives (3 + 3) % 3 = 0; unwrapped it
    // gives 3, which select rejects, so the arrows stop at the ends.
    int next = currentSegment() + direction;
    if (wrap)
        next = (next + n) % n;
    // Skips the write when the step lands where it started, e.g. a wrapped step with a single
    // segment.
    if (next != currentSegment())
        select(next);
}

bool ChoiceSelector::keyPressed(const juce::KeyPress& key)
{
    // Returning false leaves the key to other handlers while this selector is not taking keys.
    if (!KeyboardNavigation::takesKeys(*this))
        return false;
    if (key == juce::KeyPress::leftKey || key == juce::KeyPress::upKey)
        step(-1, false);
    else if (key == juce::KeyPress::rightKey || key == juce::KeyPress::downKey)
        step(1, false);
    else if (key == juce::KeyPress::spaceKey || key == juce::KeyPress::returnKey)
        step(1, true);
    else
        return false;
    return true;
}

void ChoiceSelector::focusGained(FocusChangeType cause)
{
    KeyboardNavigation::focusGained(cause);
    repaint();
}

void ChoiceSelector::focusLost(FocusChangeType)
{
    repaint();
}

void ChoiceSelector::paint(juce::Graphics& g)
{
    const auto h = (float)getHeight();

    paintPanelFace(g, getLocalBounds().toFloat(), SorvantaLookAndFeel::borderIdle, cornerRadius);

    g.setFont(Fonts::get().medium(labelFontHeight));
    // A disabled selector shows only its disabled text, with no segments or highlight.
    if (disabled)
    {
        g.setColour(SorvantaLookAndFeel::textMuted);
        g.drawText(disabledText, getLocalBounds().toFloat(), juce::Justification::centred, true);
    }
    else
    {
        const float sw = segmentWidth();
        const int current = currentSegment();
        for (int i = 0; i < segmentLabels.size(); ++i)
        {
            const float x = (float)i * sw;
            if (i == current)
            {
                g.setColour(SorvantaLookAndFeel::accent.withAlpha(highlightAlpha));
                // The highlight sits 2 px inside its segment: a 40 by 24 segment gets a 36 by 20
                // fill; jmax keeps it from going negative in tiny segments.
                g.fillRoundedRectangle(x + highlightInset, highlightInset,
                                       juce::jmax(sw - 2.0f * highlightInset, 0.0f),
                                       juce::jmax(h - 2.0f * highlightInset, 0.0f), highlightCorner);
                g.setColour(SorvantaLookAndFeel::accent);
            }
            else
            {
                g.setColour(SorvantaLookAndFeel::textMuted);
            }
            g.drawText(segmentLabels[i], juce::Rectangle<float>(x, 0.0f, sw, h), juce::Justification::centred,
                       true);
        }
    }

    // Drawn last so the ring lies over the segments.
    if (KeyboardNavigation::showsFocusRing(*this))
        ButtonFace::paintFocusRing(g, getLocalBounds().toFloat());
}

void ChoiceSelector::timerCallback()
{
    repaint();
}

juce::String ChoiceSelector::getTooltip()
{
    return tooltipAt(pointerPixelIn(*this));
}

juce::String ChoiceSelector::tooltipAt(juce::Point<float> p)
{
    // While disabled, the tooltip set on the component through SettableTooltipClient replaces the
    // per-segment tooltips.
    if (disabled)
        return juce::SettableTooltipClient::getTooltip();
    const float sw = segmentWidth();
    // A zero-width selector gives no tooltip instead of dividing by zero.
    if (sw <= 0.0f)
        return {};
    // Out of range on either side (more segments than tooltips, or left of the first) gives no text.
    return segmentTooltips[(int)std::floor(p.x / sw)];
}

std::unique_ptr<juce::AccessibilityHandler> ChoiceSelector::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    // The accessibility press does what Space and Return do: one step forward, wrapping.
    actions.addAction(juce::AccessibilityActionType::press, [this] { step(1, true); });
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::comboBox, std::move(actions),
        juce::AccessibilityHandler::Interfaces{std::make_unique<Value>(*this)});
}
