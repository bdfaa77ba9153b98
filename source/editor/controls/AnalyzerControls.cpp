/*
 * Draws the analyzer's settings panel: a mode selector child in the top row and, in the bottom
 * row, a peak-hold dot and an opacity value. A mouse press is sent through areaAt. The dot cycles
 * the peak-hold choice. The opacity row either arms the shared ValueDrag with the opacityField id
 * or opens the TypedEntry, whose callback reaches commitTextEntry. Two AccessibleFields are bound
 * to the same cyclePeakHold, stepOpacity and beginTextEntry, so keyboard, wheel and mouse share
 * one write path. A timer repaints so that parameter changes made elsewhere show.
 */
#include "editor/controls/AnalyzerControls.h"

#include "editor/Fonts.h"
#include "editor/PanelFace.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/ValueControls.h"
#include "editor/controls/ValueText.h"
#include "processor/PluginProcessor.h"

namespace
{
// About thirty repaints a second.
constexpr int repaintIntervalMs = 33;
// Rows are capped at 18 px; a shorter component shrinks them to its own height.
constexpr float maxRowHeight = 18.0f;
constexpr float cornerRadius = 6.0f;
constexpr float dotLeft = 8.0f;
constexpr float dotSize = 8.0f;
constexpr float labelLeft = 21.0f;
constexpr float valueFontHeight = 11.0f;
// Peak-hold choices by index are 0 off, 1 pink and 2 blue, as paint and the tooltips read them.
constexpr int peakHoldStates = 3; // off, pink, blue

const FieldLaw opacityLaw = FieldLaw::linear(0.0f, 1.0f, 0.03f);
// Typed opacity is limited to at most 4 digits with no sign or point, e.g. "15" for 15 %.
const juce::String percentDigits{"0123456789"};
constexpr int percentLength = 4;
} // namespace

// The four labels follow the mode parameter's choice order.
AnalyzerControls::AnalyzerControls(SorvantaAudioProcessor& processor)
    : modeSelector(processor.apvts, "analyzerMode", {"OFF", "PRE", "POST", "P+P"}),
      opacityHandle(ParameterHandle::find(processor.apvts, "analyzerOpacity")),
      peakHoldHandle(ParameterHandle::find(processor.apvts, "analyzerPeakHoldMode"))
{
    // The mode's default is "Pre+Post", so that is the segment that says so.
    modeSelector.segmentTooltips = {"Analyzer off.", "Show the pre-EQ spectrum.",
                                    "Show the post-EQ spectrum.",
                                    "Show both pre and post spectra overlaid. Default."};
    modeSelector.setTitle("Analyzer mode");
    // Focus order 1 here, then 2 for the dot and 3 for opacity, so Tab goes mode, dot, opacity.
    modeSelector.setExplicitFocusOrder(1);
    addAndMakeVisible(modeSelector);

    setTitle("Analyzer");
    createAccessibleFields();
    // The fields exist before the first timed repaint.
    startTimer(repaintIntervalMs);
}

AnalyzerControls::~AnalyzerControls()
{
    // The timer stops before any member it repaints is destroyed.
    stopTimer();
}

//==============================================================================
float AnalyzerControls::rowHeight() const
{
    // Height 40 gives 18; height 12 gives 12.
    return juce::jmin((float)getHeight(), maxRowHeight);
}

float AnalyzerControls::rowTop() const
{
    // The opacity row sits on the component's bottom edge; resized puts the mode selector at the
    // top.
    return (float)getHeight() - rowHeight();
}

juce::Rectangle<float> AnalyzerControls::dotArea() const
{
    // The dot is centred in the row inset 2 px top and bottom. With an 18 px row it starts 2 + 7 -
    // 4 = 5 px below the row top and spans 5 to 13 px.
    const float dotY = (rowTop() + 2.0f) + juce::jmax(rowHeight() - 4.0f, 0.0f) / 2.0f - dotSize / 2.0f;
    return {dotLeft, dotY, dotSize, dotSize};
}

AnalyzerControls::Area AnalyzerControls::areaAt(juce::Point<float> p) const
{
    const auto dot = dotArea();
    // The dot lies inside the opacity row, so it must be tested first or it would never be found.
    if (inRange(p.x, dot.getX(), dot.getRight()) && inRange(p.y, dot.getY(), dot.getBottom()))
        return Area::peakHoldDot;
    if (inRange(p.x, 0.0f, (float)getWidth()) && inRange(p.y, rowTop(), (float)getHeight()))
        return Area::opacityRow;
    return Area::none;
}

float AnalyzerControls::opacityValue() const
{
    // defaultOpacity is passed to read as its fallback.
    return opacityHandle.read(defaultOpacity);
}

int AnalyzerControls::peakHoldValue() const
{
    // Pink is passed to readChoice as its fallback.
    return peakHoldHandle.readChoice(peakHoldPink);
}

//==============================================================================
void AnalyzerControls::mouseDown(const juce::MouseEvent& e)
{
    // While the opacity entry is open a press anywhere only commits it (through the click-away committer),
    // the dot included.
    if (entry.isOpen())
        return;

    switch (areaAt(e.position))
    {
    case Area::peakHoldDot:
        cyclePeakHold();
        break;
    case Area::opacityRow:
        // Right-click types a value. A left press arms the drag with this field's id, start y,
        // handle and law, and ValueDrag does the rest.
        if (e.mods.isRightButtonDown())
            beginTextEntry();
        else
            drag.arm(opacityField, e.position.y, opacityHandle, opacityLaw);
        break;
    case Area::none:
        break;
    }
}

void AnalyzerControls::mouseDrag(const juce::MouseEvent& e)
{
    // Repaints only when the drag reports a change.
    if (drag.drag(e.position.y))
        repaint();
}

void AnalyzerControls::mouseUp(const juce::MouseEvent&)
{
    drag.release();
}

void AnalyzerControls::mouseDoubleClick(const juce::MouseEvent& e)
{
    // Only the opacity row resets; a double-click elsewhere, including on the dot, does nothing
    // here.
    if (areaAt(e.position) != Area::opacityRow)
        return;
    // Resets to 0.15 as one gesture.
    opacityHandle.writeAsGesture(defaultOpacity);
    repaint();
}

void AnalyzerControls::handleWheelScroll(juce::Point<float> position, const juce::MouseWheelDetails& wheel)
{
    // The wheel over the dot steps opacity as well, since the dot lies inside the row.
    if (areaAt(position) != Area::none)
        stepOpacity(wheel.deltaY);
}

void AnalyzerControls::stepOpacity(float deltaY)
{
    // The new value is computed from the current one, so both reading and writing are needed.
    if (!opacityHandle.canRead() || !opacityHandle.canWrite())
        return;
    // The law turns the current value and the wheel delta into the next value.
    opacityHandle.writeAsGesture(opacityLaw.wheelValue(opacityHandle.read(0.0f), deltaY));
    repaint();
}

void AnalyzerControls::cyclePeakHold()
{
    if (!peakHoldHandle.canWrite())
        return;
    // (v + 1) % 3 steps 0 → 1 → 2 → 0; blue (2) goes back to off.
    peakHoldHandle.writeAsGesture((float)((peakHoldValue() + 1) % peakHoldStates));
}

void AnalyzerControls::timerCallback()
{
    // Periodic repaints pause while the typed entry is open; commitTextEntry repaints when it
    // closes.
    if (!entry.isOpen())
        repaint();
}

//==============================================================================
void AnalyzerControls::beginTextEntry()
{
    const int w = getWidth();
    // This is the integer form of rowHeight, so the editor lines up with the painted row.
    const int rowH = juce::jmin(getHeight(), (int)maxRowHeight);
    // The editor is inset 4 px at the sides and 2 px at the top and bottom of the row. With width
    // 120 and height 40 it is {4, 24, 112, 14}.
    const TypedEntry::Style style{{4, getHeight() - rowH + 2, w - 8, rowH - 4},
                                  valueFontHeight,
                                  juce::Justification::centredRight,
                                  percentLength,
                                  percentDigits,
                                  opacityAccessibleField->getTitle()};
    // The editor starts with the whole percentage, so 0.15 shows "15".
    entry.open(opacityField, style, juce::String(juce::roundToInt(opacityValue() * 100.0f)));
}

void AnalyzerControls::commitTextEntry(const juce::String& text)
{
    // Typed as a percentage; anything past the ends is taken as the end.
    if (const auto percent = entry.finish(opacityField, text))
        opacityHandle.writeAsGesture(juce::jlimit(0.0f, 100.0f, *percent) / 100.0f);
    // Repaints whatever the outcome, since timed repaints were paused while the entry was open.
    repaint();
}

//==============================================================================
void AnalyzerControls::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const float rowH = rowHeight();
    const float top = rowTop();

    // The panel face covers only the bottom row; the mode selector paints its own row.
    paintPanelFace(g, {0.0f, top, w, rowH}, SorvantaLookAndFeel::borderIdle, cornerRadius);

    const auto dot = dotArea();
    // Off draws a muted outline and blue an accent fill; any other value, pink included, draws a
    // filled tiltNode dot.
    switch (peakHoldValue())
    {
    case 0:
        g.setColour(SorvantaLookAndFeel::textMuted);
        g.drawEllipse(dot, 1.0f);
        break;
    case 2:
        g.setColour(SorvantaLookAndFeel::accent);
        g.fillEllipse(dot);
        break;
    default:
        g.setColour(SorvantaLookAndFeel::tiltNode);
        g.fillEllipse(dot);
        break;
    }

    // Margins of 8 px each side, less the 13 px between the margin and the 21 px label start. With
    // w = 120: 104 - 13 = 91, so the label takes 45.5 px and the value the 45.5 px to its right.
    const float innerWidth = juce::jmax(w - 16.0f, 0.0f) - 13.0f;
    const float labelWidth = innerWidth / 2.0f;
    const float textHeight = rowH - 4.0f;
    g.setFont(Fonts::get().regular(9.0f));
    g.setColour(SorvantaLookAndFeel::textMuted);
    g.drawText("OPACITY", juce::Rectangle<float>(labelLeft, top + 2.0f, labelWidth, textHeight),
               juce::Justification::centredLeft, true);

    g.setFont(ValueText::valueFont(valueFontHeight));
    g.setColour(SorvantaLookAndFeel::textPrimary);
    g.drawText(
        opacityText(),
        juce::Rectangle<float>(labelLeft + labelWidth, top + 2.0f, innerWidth - labelWidth, textHeight),
        juce::Justification::centredRight, true);
}

void AnalyzerControls::resized()
{
    const int w = getWidth();
    const int rowH = juce::jmin(getHeight(), (int)maxRowHeight);
    const int top = getHeight() - rowH;
    // The mode selector takes the top row across the full width.
    modeSelector.setBounds(0, 0, w, rowH);
    // The dot's field spans x 4 to 20 and covers the 8 px dot at x 8 to 16.
    peakHoldField->setBounds(4, top, 16, rowH);
    // The opacity field starts where the dot's field ends, so the two never overlap, though
    // areaAt's row includes the dot.
    opacityAccessibleField->setBounds(20, top, juce::jmax(w - 20, 0), rowH);
}

//==============================================================================
juce::String AnalyzerControls::opacityText() const
{
    // The value is rounded to a whole percent: 0.154 gives "15%".
    return juce::String(juce::roundToInt(opacityValue() * 100.0f)) + "%";
}

juce::String AnalyzerControls::peakHoldText() const
{
    switch (peakHoldValue())
    {
    case 0:
        return "Off";
    case 2:
        return "Blue";
    default:
        return "Pink";
    }
}

juce::String AnalyzerControls::getTooltip()
{
    // The pointer's position is taken relative to this component.
    return tooltipAt(pointerPixelIn(*this));
}

juce::String AnalyzerControls::tooltipAt(juce::Point<float> p) const
{
    // Outside the dot and the row the tooltip is empty.
    switch (areaAt(p))
    {
    case Area::peakHoldDot:
        switch (peakHoldValue())
        {
        case 0:
            return "Peak-hold envelope: off -- click for pink";
        case 2:
            return "Peak-hold envelope: blue -- click to hide";
        default:
            return "Peak-hold envelope: pink -- click for blue";
        }
    case Area::opacityRow:
        return "Analyzer trace opacity -- right-click to type, click-and-drag to nudge, double-click to "
               "reset.";
    case Area::none:
        break;
    }
    return {};
}

//==============================================================================
void AnalyzerControls::createAccessibleFields()
{
    // A press on this field runs cyclePeakHold, the same as a click on the dot.
    peakHoldField = std::make_unique<AccessibleField>("Peak-hold envelope", AccessibleField::Kind::cycle);
    peakHoldField->valueText = [this]
    {
        return peakHoldText();
    };
    peakHoldField->press = [this]
    {
        cyclePeakHold();
    };

    opacityAccessibleField =
        std::make_unique<AccessibleField>("Analyzer opacity", AccessibleField::Kind::adjustable);
    // Given the opacity handle, assistive technology writes the parameter directly and reads its
    // range.
    opacityAccessibleField->parameter = opacityHandle;
    opacityAccessibleField->valueText = [this]
    {
        return opacityText();
    };
    // Up and Down go through stepOpacity, the same path as the wheel.
    opacityAccessibleField->step = [this](float deltaY)
    {
        stepOpacity(deltaY);
    };
    opacityAccessibleField->openEntry = [this]
    {
        beginTextEntry();
    };

    // These orders continue after the mode selector's 1.
    peakHoldField->setExplicitFocusOrder(2);
    opacityAccessibleField->setExplicitFocusOrder(3);
    addAndMakeVisible(*peakHoldField);
    addAndMakeVisible(*opacityAccessibleField);
}

std::unique_ptr<juce::AccessibilityHandler> AnalyzerControls::createAccessibilityHandler()
{
    // A group role, so screen readers present the three fields under the "Analyzer" title.
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::group);
}
