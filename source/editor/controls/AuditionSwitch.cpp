/*
 * Tracks one press of an audition switch through two flags and a serial counter. press opens a
 * sequence. holdElapsed or move may turn it into an isolate once. release or abandon closes it.
 * Calls that arrive out of order return false or none and change nothing.
 */
#include "editor/controls/AuditionSwitch.h"

#include <cmath>

std::uint32_t AuditionSwitch::press(float y)
{
    pressed = true;
    isolating = false;
    startY = y;
    return ++serial;
}

bool AuditionSwitch::holdElapsed(std::uint32_t pressSerial)
{
    if (pressSerial != serial || !pressed || isolating)
        return false;
    isolating = true;
    return true;
}

bool AuditionSwitch::move(float y)
{
    // The move test measures distance from the press point up or down: 3 px isolates, 2.9 px does
    // not.
    if (!pressed || isolating || std::abs(y - startY) < moveToIsolatePx)
        return false;
    isolating = true;
    return true;
}

AuditionSwitch::Release AuditionSwitch::release()
{
    if (!pressed)
        return Release::none;
    pressed = false;
    if (isolating)
    {
        isolating = false;
        return Release::endIsolate;
    }
    return Release::tap;
}

bool AuditionSwitch::abandon()
{
    const bool wasIsolating = pressed && isolating;
    pressed = false;
    isolating = false;
    return wasIsolating;
}
