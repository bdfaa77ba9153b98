#pragma once

#include "editor/EQGraphPainter.h"

#include <juce_graphics/juce_graphics.h>

struct EQGraphParameters;

// The response graph's mouse handling: a band's node drags its frequency and gain (or, with Alt or for
// a cut, its Q), the end of a node's Q tick drags its Q, the tilt diamond drags the tilt pivot and
// gain, double-clicks restore defaults and the wheel over a node scales its Q. Every write is a host
// change gesture; unlike the value controls the graph has no drag dead zone. It finds the nodes where
// the painter last drew them, and keeps the selected band (shared with the band strip) up to date.
//
// Message thread only.
class EQGraphInteraction
{
public:
    static constexpr int numBands = EQGraphPainter::numBands;

    EQGraphInteraction(const EQGraphParameters& parameters, const EQGraphPainter& painter, int& selectedBand);
    ~EQGraphInteraction(); // ends every gesture an unfinished drag holds

    // True when what the pointer is over changed.
    bool hover(juce::Point<float> p);
    void press(juce::Point<float> p);
    void drag(const EQGraphPlot& plot, juce::Point<float> p, bool altDown);
    void release();
    void doubleClick(juce::Point<float> p);
    // True when it changed a Q.
    bool wheel(juce::Point<float> p, float deltaY);

    // Hit tests against the positions the last paint drew: the first band (in band order) whose node
    // centre is within 10 px, the first band whose Q tick end is within 8 px, the shown tilt diamond.
    int findNodeAt(juce::Point<float> p) const;
    int findQHandleAt(juce::Point<float> p) const;
    bool isOnTiltNode(juce::Point<float> p) const;
    juce::String tooltipAt(juce::Point<float> p) const;

    // What the drawing brings forward at `nowMs` (the high-resolution millisecond counter).
    EQGraphPainter::Emphasis emphasis(double nowMs) const;

private:
    void select(int band);
    void dragTilt(const EQGraphPlot& plot, juce::Point<float> p);
    void dragNode(const EQGraphPlot& plot, juce::Point<float> p, bool altDown);
    void endOpenGestures();
    float bandQ(int band) const;

    const EQGraphParameters& parameters;
    const EQGraphPainter& painter;
    int& selectedBand;

    bool draggingTilt = false;
    bool tiltHovered = false;
    int hoveredQHandle = -1;
    // Node drag: the pressed band, -1 while no node is dragged (kept apart from the selection, which a
    // band card can take mid-drag), what its node edits, what this motion edits, which gestures are
    // open, and the anchor of the Q motion (taken at its first event, so Alt can be pressed mid-drag).
    int dragBand = -1;
    bool dragCanGain = true;
    bool dragCanQ = true;
    bool dragIsQ = false;
    bool gainGestureOpen = false;
    bool qGestureOpen = false;
    bool qDragAnchored = false;
    float qDragStartY = 0.0f;
    float qDragStartQ = 0.71f;
    int wheelQBand = -1;
    double wheelQUntil = 0.0;
    // Q tick drag: the band whose tick was pressed, -1 while none is dragged.
    int qHandleBand = -1;
    float qHandleStartY = 0.0f;
    float qHandleStartQ = 0.71f;
};
