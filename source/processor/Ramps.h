#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// The gain ramps' lengths, all whole samples at the host rate, and how a preparation rests a ramp.
namespace Ramps
{
// Bypass, polarity, isolate, the ducked change, band enable and band type change.
inline int switchLength(double sampleRate) noexcept
{
    return (int)std::floor(0.015 * sampleRate);
}

inline int outputGainLength(double sampleRate) noexcept
{
    return (int)std::floor(0.02 * sampleRate);
}

// A band's frequency, gain and Q glide.
inline int bandGlideLength(double sampleRate) noexcept
{
    return (int)std::floor(0.008 * sampleRate);
}

// Sets the ramp's length and leaves it standing at `value` with no steps left.
inline void rest(juce::LinearSmoothedValue<float>& ramp, int lengthInSamples, float value) noexcept
{
    ramp.reset(lengthInSamples);
    ramp.setCurrentAndTargetValue(value);
}
} // namespace Ramps
