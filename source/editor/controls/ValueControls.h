#pragma once

// The editing conventions every value control of the editor shares (band cards, tilt, analyzer and
// output trim controls): vertical drag after a 3 px dead zone, mouse wheel, double-click to default,
// right-click typed entry that commits on Return, focus loss or a click anywhere else, and one host
// change gesture per write. The graph uses ParameterHandle's gestures and its own laws.
//
// How a control uses them (message thread only):
//
//   Construction: look up a ParameterHandle per parameter ID (ParameterHandle::find); keep one
//   ValueDrag and one TypedEntry (constructed with the control and a call to its commitTextEntry);
//   lay an AccessibleField over each field, with its title, value text and actions; start a 33 ms
//   timer that repaints while !entry.isOpen(), so changes made elsewhere show.
//
//   mouseDown(e) on a value field, when !entry.isOpen():
//       right button: entry.open(field, TypedEntry::Style{rect, fontHeight, justification,
//                     TypedEntry::signedDecimalLength, TypedEntry::signedDecimalCharacters,
//                     fieldTitle}, juce::String(value, decimals));
//       otherwise:    drag.arm(field, e.position.y, handle, law);
//   (taps on switch-like fields act even while an entry is open; that same press commits the entry
//   through the entry's ClickAwayCommitter.)
//   mouseDrag(e): drag.drag(e.position.y); mouseUp: drag.release().
//   handleWheelScroll(p, wheel): handle.writeAsGesture(law.wheelValue(handle.read(fallback),
//                                wheel.deltaY)) for the field under p.
//   mouseDoubleClick(e): handle.writeAsGesture(defaultValue) for the field under the pointer.
//   commitTextEntry(field, text): if (auto v = entry.finish(field, text)) handle.writeAsGesture(*v);
//                                 repaint().
//
// FieldLaw holds the drag and wheel laws: FieldLaw::logarithmic(min, max) for frequencies and Q,
// FieldLaw::linear(min, max, wheelStep) for dB amounts and opacity.

#include "editor/controls/AccessibleField.h"
#include "editor/controls/ClickAwayCommitter.h"
#include "editor/controls/FieldLaw.h"
#include "editor/controls/ParameterHandle.h"
#include "editor/controls/TypedEntry.h"
#include "editor/controls/ValueDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The mouse position over `component` in its own coordinates, rounded to whole pixels: getTooltip()
// is handed no position, and the controls' hit tests are made for a pixel.
inline juce::Point<float> pointerPixelIn(const juce::Component& component)
{
    const auto mouse = component.getLocalPoint(
        nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    return {(float)juce::roundToInt(mouse.x), (float)juce::roundToInt(mouse.y)};
}

// Whether a coordinate lies in [start, end): fields meet edge to edge, so the edge they share belongs
// to the one that starts there.
inline bool inRange(float v, float start, float end) noexcept
{
    return v >= start && v < end;
}
