/*
 * Carries one vertical drag from arm to release. The drag stores the press point, the start value,
 * the handle and the law. The first move beyond the dead zone opens the gesture, and every later
 * move writes a value from the start value. release, which arm and the destructor also call,
 * closes the gesture.
 */
#include "editor/controls/ValueDrag.h"

#include <cmath>

ValueDrag::~ValueDrag()
{
    release();
}

void ValueDrag::arm(int field, float pressY, const ParameterHandle& handle, const FieldLaw& law)
{
    // Closes any gesture a previous drag left open before the new field takes over.
    release();
    dragField = field;
    dragStartY = pressY;
    dragStartValue = handle.read(0.0f);
    dragMoved = false;
    dragged = handle;
    dragLaw = law;
}

bool ValueDrag::drag(float y)
{
    if (dragField == 0)
        return false;

    if (!dragMoved)
    {
        if (std::abs(y - dragStartY) < FieldLaw::dragDeadZonePx)
            return false;
        dragMoved = true;
    }

    if (!dragged.canWrite())
        return false;

    if (!gestureOpen)
    {
        dragged.beginGesture();
        gestureOpen = true;
    }
    // Upward movement is positive: a press at y 100 dragged to y 80 hands the law +20.
    dragged.set(dragLaw.dragValue(dragStartValue, dragStartY - y));
    return true;
}

void ValueDrag::release()
{
    if (gestureOpen)
    {
        dragged.endGesture();
        gestureOpen = false;
    }
    dragField = 0;
    dragMoved = false;
}
