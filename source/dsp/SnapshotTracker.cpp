/*
 * Publishes a parameter with hysteresis. The first value is taken as is, and a value equal to the
 * previous call's is published exactly. A changing value feeds a one-pole smoother, whose output
 * is published only once it moves past the threshold.
 */
#include "dsp/SnapshotTracker.h"

#include <cmath>

namespace SorvantaDSP
{
float SnapshotTracker::frequencyThreshold(float publishedValue) noexcept
{
    const float relative = 0.01f * std::abs(publishedValue);
    // Example: a published 440 Hz gives 4.4 Hz, and anything under 100 Hz gets the 1 Hz floor.
    return relative > 1.0f ? relative : 1.0f;
}

float SnapshotTracker::update(float value, float threshold) noexcept
{
    if (!primed)
    {
        smoothed = published = lastValue = value;
        primed = true;
        return published;
    }

    if (value == lastValue)
    {
        // The parameter held still since the previous block: settle on it exactly.
        smoothed = value;
        published = value;
        return published;
    }

    lastValue = value;
    smoothed = 0.15f * value + 0.85f * smoothed;
    if (std::abs(smoothed - published) > threshold)
        published = smoothed;
    return published;
}
} // namespace SorvantaDSP
