/*
 * Turns drag travel and wheel deltas into field values, multiplying on logarithmic laws and adding
 * on linear ones, then clamps the result.
 */
#include "editor/controls/FieldLaw.h"

#include <algorithm>
#include <cmath>

float FieldLaw::dragValue(float startValue, float travel) const
{
    // Example: 1000 with 160 px of upward travel gives 1000 x 2^2 = 4000 before the clamp.
    if (scale == Scale::logarithmic)
        return clamp(startValue * std::exp2(travel / pixelsPerDoubling));
    return clamp(startValue + travel / pixelsPerSpan * (maximum - minimum));
}

float FieldLaw::wheelValue(float currentValue, float deltaY) const
{
    if (scale == Scale::logarithmic)
        return clamp(currentValue * std::max(1.0f + wheelScalePerDelta * deltaY, smallestWheelFactor));
    return clamp(currentValue + wheelStep * deltaY);
}

float FieldLaw::clamp(float value) const
{
    return std::clamp(value, minimum, maximum);
}
