/*
 * Hosts the response graph. Mouse, wheel and tooltip queries go to an EQGraphInteraction, and each
 * paint goes to an EQGraphPainter, with a new plot mapping built from the component's current size
 * every time. A timer repaints the graph about thirty times a second so that polled values stay
 * current. Hit tests use the node positions the painter stored on its last paint, so nodes can
 * only be hit after a paint has run. An accessibility value reads out the selected band's
 * settings.
 */
#include "editor/EQGraphComponent.h"

#include "editor/controls/ValueText.h"
#include "processor/PluginProcessor.h"

namespace
{
// About 30 frames a second. The polled spectra and parameter values only move on screen when a
// repaint happens.
constexpr int repaintIntervalMs = 33;
} // namespace

EQGraphComponent::EQGraphComponent(SorvantaAudioProcessor& processorToShow)
    : processor(processorToShow), parameters(processorToShow.apvts)
{
    addAndMakeVisible(analyzerControls);
    setTitle("Response graph");
    startTimer(repaintIntervalMs);
}

EQGraphComponent::~EQGraphComponent()
{
    // Stops callbacks before the members a repaint would use are destroyed.
    stopTimer();
}

void EQGraphComponent::resized()
{
    // Pinned 10 px in from the right edge. paint reads these bounds back to keep the read-out box
    // off the controls.
    analyzerControls.setBounds(getWidth() - 140, 10, 130, 38);
}

void EQGraphComponent::timerCallback()
{
    repaint();
}

void EQGraphComponent::paint(juce::Graphics& g)
{
    // The read-out box keeps clear of the analyzer controls in the top-right corner.
    const auto keepOut = analyzerControls.getBounds().toFloat().expanded(6.0f);
    // Emphasis is computed from the current time, so a wheel read-out disappears on the first
    // repaint after its deadline without any extra event.
    painter.paint(g, plot(), interaction.emphasis(juce::Time::getMillisecondCounterHiRes()), keepOut);
}

//==============================================================================
void EQGraphComponent::mouseMove(const juce::MouseEvent& e)
{
    if (interaction.hover(e.position))
        repaint();
}

void EQGraphComponent::mouseDown(const juce::MouseEvent& e)
{
    interaction.press(e.position);
    repaint();
}

void EQGraphComponent::mouseDrag(const juce::MouseEvent& e)
{
    // No repaint here. The next timer repaint shows the changed parameters within one interval.
    interaction.drag(plot(), e.position, e.mods.isAltDown());
}

void EQGraphComponent::mouseUp(const juce::MouseEvent&)
{
    interaction.release();
    repaint();
}

void EQGraphComponent::mouseDoubleClick(const juce::MouseEvent& e)
{
    interaction.doubleClick(e.position);
}

void EQGraphComponent::handleWheelScroll(juce::Point<float> position, const juce::MouseWheelDetails& wheel)
{
    // Only a wheel over a node with a readable, writable Q counts as handled and repaints.
    if (interaction.wheel(position, wheel.deltaY))
        repaint();
}

//==============================================================================
juce::String EQGraphComponent::getTooltip()
{
    // Uses the live mouse position, converted from screen to local coordinates, rather than the
    // position of the last event.
    const auto mouse =
        getLocalPoint(nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    return tooltipAt(mouse);
}

juce::String EQGraphComponent::describeSelection() const
{
    // Covers -1 from a press on empty plot and any out-of-range value the band strip writes.
    if (selectedBand < 0 || selectedBand >= numBands)
        return "No band selected";
    const auto& band = parameters.bands[(size_t)selectedBand];
    auto text = "Band " + juce::String(selectedBand + 1) + ": " + ValueText::frequency(band.frequency());
    // Cut bands carry no gain, so their text gives only frequency and Q.
    if (!band.isCut())
        text << ", " << ValueText::gain(band.gainDb());
    return text << ", Q " << juce::String(band.q(), 2);
}

namespace
{
// Holds a reference to the graph, so it must not outlive the graph's accessibility handler.
class GraphSelectionValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit GraphSelectionValue(const EQGraphComponent& graphToDescribe) : graph(graphToDescribe) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return graph.describeSelection(); }
    // Ignored, since the value is read-only.
    void setValueAsString(const juce::String&) override {}

private:
    const EQGraphComponent& graph;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> EQGraphComponent::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::group, juce::AccessibilityActions{},
        juce::AccessibilityHandler::Interfaces{std::make_unique<GraphSelectionValue>(*this)});
}
