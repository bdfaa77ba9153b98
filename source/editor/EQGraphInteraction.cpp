/*
 * Turns pointer events on the response graph into parameter writes. A press picks what is grabbed
 * in priority order: a Q tick end, then a node, then the tilt diamond, otherwise nothing. It then
 * opens the matching host gestures. Drags write values through the parameter writers, and release
 * or the destructor closes whatever gestures are still open. A node drag can switch between gain
 * and Q mid-drag, keeping at most one of those gestures open beside frequency. Hit tests use the
 * positions the painter stored on its last paint, and emphasis() reports the current grab so the
 * painter can highlight it and show a read-out.
 */
#include "editor/EQGraphInteraction.h"

#include "editor/EQGraphParameters.h"
#include "editor/controls/FieldLaw.h"

#include <cmath>

namespace
{
// The node and tilt radii are equal. A node over the diamond still wins because the tilt test runs
// only when no node is hit.
constexpr float nodeHitRadius = 10.0f;
constexpr float qHandleHitRadius = 8.0f;
constexpr float tiltHitRadius = 10.0f;
// Vertical pixels per factor of two in Q, used by both the tick drag and the Alt node drag.
constexpr float pixelsPerQDoubling = 50.0f;
constexpr float maxTiltGainDb = 6.0f;
// How long a wheel-changed Q stays in the read-out after the last scroll.
constexpr double wheelReadoutMs = 800.0;

// 50 px up doubles the Q, 50 px down halves it.
float qAfterTravel(float startQ, float startY, float y)
{
    // y grows downward, so upward motion makes startY - y positive. Example: start Q 1.0 and 100
    // px up gives 1.0 * exp2(2) = 4, which is then clamped to the Q range.
    return juce::jlimit(EQGraphParameters::minQ, EQGraphParameters::maxQ,
                        startQ * std::exp2((startY - y) / pixelsPerQDoubling));
}
} // namespace

EQGraphInteraction::EQGraphInteraction(const EQGraphParameters& parametersToEdit,
                                       const EQGraphPainter& drawnBy, int& selection)
    : parameters(parametersToEdit), painter(drawnBy), selectedBand(selection)
{
}

EQGraphInteraction::~EQGraphInteraction()
{
    endOpenGestures();
}

float EQGraphInteraction::bandQ(int band) const
{
    // Reads the parameter's current value, so an anchor taken mid-drag sees the earlier writes of
    // the same drag.
    return parameters.bands[(size_t)band].q();
}

//==============================================================================
int EQGraphInteraction::findNodeAt(juce::Point<float> p) const
{
    // Scans in band order, so where nodes overlap the lowest-numbered band wins.
    for (int b = 0; b < numBands; ++b)
    {
        const auto& node = painter.getBandNode(b);
        if (p.getDistanceFrom({node.x, node.y}) <= nodeHitRadius)
            return b;
    }
    return -1;
}

int EQGraphInteraction::findQHandleAt(juce::Point<float> p) const
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto& node = painter.getBandNode(b);
        // A band whose Q can't be written, or whose node has no Q (a first-order cut), offers no
        // tick to grab.
        if (!parameters.writers[(size_t)b].q.canWrite() || !node.hasQ)
            continue;
        // The tick end's angle follows the band's current Q, so the handle moves around the node
        // as Q changes.
        const auto tickEnd = EQGraphPainter::qTickPoint(node, bandQ(b), EQGraphPainter::qTickOuterRadius);
        if (p.getDistanceFrom(tickEnd) <= qHandleHitRadius)
            return b;
    }
    return -1;
}

bool EQGraphInteraction::isOnTiltNode(juce::Point<float> p) const
{
    // Also checks visibility, because the painter parks a hidden diamond at (-1, -1), where a
    // press at the corner could otherwise reach it.
    return parameters.isTiltShown() && p.getDistanceFrom(painter.getTiltNodePosition()) <= tiltHitRadius;
}

void EQGraphInteraction::select(int band)
{
    selectedBand = band;
}

//==============================================================================
bool EQGraphInteraction::hover(juce::Point<float> p)
{
    // Only changes to the hovered tick or tilt are reported. Moving between plain nodes returns
    // false and causes no repaint.
    const int qHandle = findQHandleAt(p);
    // A node drawn over the diamond takes the pointer from it.
    const bool onTilt = findNodeAt(p) < 0 && isOnTiltNode(p);
    if (qHandle == hoveredQHandle && onTilt == tiltHovered)
        return false;
    hoveredQHandle = qHandle;
    tiltHovered = onTilt;
    return true;
}

void EQGraphInteraction::press(juce::Point<float> p)
{
    // A press arriving while a drag still holds gestures (a second button) closes them first.
    endOpenGestures();

    const int qHandle = findQHandleAt(p);
    if (qHandle >= 0)
    {
        // Selects the tick's band and anchors the drag at the press point and the current Q, so
        // travel is measured from there.
        select(qHandle);
        qHandleBand = qHandle;
        qHandleStartY = p.y;
        qHandleStartQ = bandQ(qHandle);
        parameters.writers[(size_t)qHandle].q.beginGesture();
        return;
    }

    const int node = findNodeAt(p);
    if (node < 0 && isOnTiltNode(p))
    {
        // The tilt is not a band, so grabbing it clears the selection.
        select(-1);
        draggingTilt = true;
        parameters.tiltFrequency.beginGesture();
        parameters.tiltGain.beginGesture();
        return;
    }

    // A press on empty plot also arrives here with node -1, which clears the selection and leaves
    // no drag active.
    select(node);
    dragBand = node;
    dragIsQ = false;
    gainGestureOpen = false;
    qGestureOpen = false;
    qDragAnchored = false;
    if (node >= 0)
    {
        // The node's edit modes are captured at press from the drawn node, and the rest of the
        // drag uses these copies.
        dragCanGain = painter.getBandNode(node).hasGain;
        dragCanQ = painter.getBandNode(node).hasQ;
        // Only the frequency gesture opens at press. The gain and Q gestures wait for the first
        // motion that edits them.
        parameters.writers[(size_t)node].frequency.beginGesture();
    }
}

void EQGraphInteraction::drag(const EQGraphPlot& plot, juce::Point<float> p, bool altDown)
{
    // At most one branch applies, because press ends every earlier grab before it opens a new one.
    if (draggingTilt)
        dragTilt(plot, p);
    else if (qHandleBand >= 0)
        parameters.writers[(size_t)qHandleBand].q.set(qAfterTravel(qHandleStartQ, qHandleStartY, p.y));
    else if (dragBand >= 0)
        dragNode(plot, p, altDown);
}

void EQGraphInteraction::dragTilt(const EQGraphPlot& plot, juce::Point<float> p)
{
    // Frequency follows x as the plot maps it, while gain is clamped to plus or minus 6 dB before
    // the write.
    parameters.tiltFrequency.set(plot.frequencyAtX(p.x));
    parameters.tiltGain.set(juce::jlimit(-maxTiltGainDb, maxTiltGainDb, plot.gainAtY(p.y)));
}

void EQGraphInteraction::dragNode(const EQGraphPlot& plot, juce::Point<float> p, bool altDown)
{
    const auto& h = parameters.writers[(size_t)dragBand];
    h.frequency.set(plot.frequencyAtX(p.x));

    // A bell or shelf moves its gain, or its Q while Alt is held; a cut with a resonant slope moves its
    // Q; a first-order cut moves in frequency only.
    if (h.q.canWrite() && dragCanQ)
    {
        // Example: a bell edits gain with Alt up and Q with Alt down. A resonant cut has no gain,
        // so it edits Q.
        dragIsQ = dragCanGain ? altDown : true;
        if (dragIsQ)
        {
            // Gestures open on first use, and the other one closes, so toggling Alt mid-drag gives
            // the host a separate gesture for each switch.
            if (!qGestureOpen)
            {
                h.q.beginGesture();
                qGestureOpen = true;
            }
            if (gainGestureOpen)
            {
                h.gain.endGesture();
                gainGestureOpen = false;
            }
            // The anchor is taken on the first Q motion rather than at press, so Q starts from its
            // current value wherever the pointer is when Alt goes down.
            if (!qDragAnchored)
            {
                qDragStartY = p.y;
                qDragStartQ = bandQ(dragBand);
                qDragAnchored = true;
            }
            h.q.set(qAfterTravel(qDragStartQ, qDragStartY, p.y));
            return;
        }
    }

    // Reached for a bell without Alt, a first-order cut, or a band whose Q can't be written.
    dragIsQ = false;
    qDragAnchored = false; // the next Q motion takes a new anchor
    // Without gain, only the frequency written above moves.
    if (!dragCanGain)
        return;
    if (!gainGestureOpen)
    {
        h.gain.beginGesture();
        gainGestureOpen = true;
    }
    if (qGestureOpen)
    {
        h.q.endGesture();
        qGestureOpen = false;
    }
    h.gain.set(plot.gainAtY(p.y)); // the parameter's range clamps it to +-18 dB
}

void EQGraphInteraction::release()
{
    endOpenGestures();
}

// Closes every gesture still open and resets the drag state. With nothing held it changes nothing.
void EQGraphInteraction::endOpenGestures()
{
    if (draggingTilt)
    {
        parameters.tiltFrequency.endGesture();
        parameters.tiltGain.endGesture();
        draggingTilt = false;
    }
    if (qHandleBand >= 0)
    {
        parameters.writers[(size_t)qHandleBand].q.endGesture();
        qHandleBand = -1;
    }
    if (dragBand >= 0)
    {
        const auto& h = parameters.writers[(size_t)dragBand];
        h.frequency.endGesture();
        if (gainGestureOpen)
            h.gain.endGesture();
        if (qGestureOpen)
            h.q.endGesture();
        dragBand = -1;
    }
    gainGestureOpen = false;
    qGestureOpen = false;
    qDragAnchored = false;
}

void EQGraphInteraction::doubleClick(juce::Point<float> p)
{
    // Nodes are tested first, so a double-click on a node over the diamond resets the band, not
    // the tilt.
    const int node = findNodeAt(p);
    if (node >= 0)
    {
        const auto& h = parameters.writers[(size_t)node];
        // Frequency resets to the band's own default. Gain and Q share one default across bands,
        // and each write is its own one-shot gesture.
        h.frequency.writeAsGesture(kDefaultBandFrequencies[(size_t)node]);
        h.gain.writeAsGesture(SorvantaDSP::kDefaultBandGainDb);
        h.q.writeAsGesture(SorvantaDSP::kDefaultBandQ);
    }
    else if (isOnTiltNode(p))
    {
        parameters.tiltFrequency.writeAsGesture(EQGraphParameters::defaultTiltFrequency);
        parameters.tiltGain.writeAsGesture(0.0f);
    }
}

bool EQGraphInteraction::wheel(juce::Point<float> p, float deltaY)
{
    const int node = findNodeAt(p);
    if (node < 0)
        return false;
    const auto& q = parameters.writers[(size_t)node].q;
    // Read access is needed as well, because the new Q is stepped from the current one.
    if (!q.canWrite() || !q.canRead())
        return false;

    // The new Q comes from the logarithmic field law over the Q range, applied to the current
    // value and the wheel delta.
    q.writeAsGesture(FieldLaw::logarithmic(EQGraphParameters::minQ, EQGraphParameters::maxQ)
                         .wheelValue(q.read(SorvantaDSP::kDefaultBandQ), deltaY));
    wheelQBand = node;
    // Sets the deadline emphasis() checks. The read-out stays until the first paint after 800 ms
    // without scrolling.
    wheelQUntil = juce::Time::getMillisecondCounterHiRes() + wheelReadoutMs;
    return true;
}

//==============================================================================
EQGraphPainter::Emphasis EQGraphInteraction::emphasis(double nowMs) const
{
    using Readout = EQGraphPainter::Readout;
    EQGraphPainter::Emphasis shown;
    shown.selectedBand = selectedBand;
    // A tick being dragged stays lit even if the pointer slides off it. Otherwise the hovered tick
    // is lit.
    shown.activeQBand = qHandleBand >= 0 ? qHandleBand : hoveredQHandle;
    shown.tiltHighlighted = draggingTilt || tiltHovered;

    const auto isBand = [](int band)
    {
        return band >= 0 && band < numBands;
    };
    // Read-out priority is tilt drag, then tick drag, then node drag, then a recent wheel change.
    // At most one is shown.
    if (draggingTilt)
        shown.readout = Readout::tilt;
    else if (isBand(qHandleBand))
    {
        shown.readout = Readout::q;
        shown.readoutBand = qHandleBand;
    }
    else if (isBand(dragBand))
    {
        shown.readout = Readout::nodeDrag;
        shown.readoutBand = dragBand;
        shown.nodeDragEditsQ = dragIsQ;
    }
    else if (isBand(wheelQBand) && nowMs < wheelQUntil)
    {
        shown.readout = Readout::q;
        shown.readoutBand = wheelQBand;
    }
    return shown;
}

juce::String EQGraphInteraction::tooltipAt(juce::Point<float> p) const
{
    // Tests run in the same order as press, so the tooltip describes what a press at that point
    // would grab.
    const int qHandle = findQHandleAt(p);
    if (qHandle >= 0)
        return "Band " + juce::String(qHandle + 1) + " Q -- drag vertically to adjust.";

    const int node = findNodeAt(p);
    if (node >= 0)
    {
        const auto& n = painter.getBandNode(node);
        // The wording follows the drawn node's edit modes, matching the choices dragNode makes.
        const juce::String what = n.hasGain
                                      ? "frequency and gain (Option/Alt+drag for frequency and resonance)"
                                  : n.hasQ ? "frequency and resonance"
                                           : "frequency";
        return "Band " + juce::String(node + 1) + " -- drag to set " + what +
               ". Scroll to adjust Q. Double-click to reset.";
    }

    if (isOnTiltNode(p))
        return "Tilt -- drag to set pivot frequency and gain. Double-click to reset.";
    return {};
}
