#pragma once

// How a value field answers a vertical drag and the mouse wheel, with the limits it is clamped to.
//
// Logarithmic fields (frequencies, Q) double or halve their value every 80 px of drag and scale it by
// (1 + 0.3 x deltaY) per wheel event; linear fields (dB amounts, opacity) cross their whole span in
// 150 px of drag and move by wheelStep x deltaY per wheel event. Pure functions: any thread.
struct FieldLaw
{
    enum class Scale
    {
        logarithmic,
        linear
    };

    static constexpr float dragDeadZonePx = 3.0f;
    static constexpr float pixelsPerDoubling = 80.0f;
    static constexpr float pixelsPerSpan = 150.0f;
    static constexpr float wheelScalePerDelta = 0.3f;
    // A single wheel event never more than halves a logarithmic value: a fast trackpad flick gives
    // deltas large enough to take (1 + 0.3 x deltaY) to zero or below.
    static constexpr float smallestWheelFactor = 0.5f;

    static FieldLaw logarithmic(float minimum, float maximum)
    {
        return {Scale::logarithmic, minimum, maximum};
    }
    static FieldLaw linear(float minimum, float maximum, float wheelStep)
    {
        return {Scale::linear, minimum, maximum, wheelStep};
    }

    // `travel` is the whole vertical distance from the press, positive upwards; the dead zone is not
    // taken off it.
    float dragValue(float startValue, float travel) const;
    float wheelValue(float currentValue, float deltaY) const;
    float clamp(float value) const;

    Scale scale = Scale::linear;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float wheelStep = 0.0f; // linear fields only
};
