#pragma once

#include "editor/controls/FieldLaw.h"
#include "editor/controls/ParameterHandle.h"

// The drag half of a value control: a left press arms one field, the drag writes nothing until the
// pointer has moved 3 px vertically, then opens one host change gesture and writes the law's value on
// every move; the release closes the gesture. A press that never leaves the dead zone writes nothing.
//
// Message thread only. One per control, since only one field of a control is dragged at a time.
class ValueDrag
{
public:
    ValueDrag() = default;
    ~ValueDrag(); // ends a gesture a drag still holds open
    ValueDrag(const ValueDrag&) = delete;
    ValueDrag& operator=(const ValueDrag&) = delete;

    // Arms `field` (any non-zero id the control chooses) for a press at `pressY`; the start value is the
    // parameter's raw value, 0 without one.
    void arm(int field, float pressY, const ParameterHandle& handle, const FieldLaw& law);
    // Returns true when this move wrote a value.
    bool drag(float y);
    void release();

    int armedField() const noexcept { return dragField; }
    bool isArmed() const noexcept { return dragField != 0; }
    bool hasMoved() const noexcept { return dragMoved; }

private:
    int dragField = 0;
    float dragStartY = 0.0f;
    float dragStartValue = 0.0f;
    bool dragMoved = false;
    bool gestureOpen = false;
    ParameterHandle dragged;
    FieldLaw dragLaw;
};
