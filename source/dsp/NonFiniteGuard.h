#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace SorvantaDSP
{
// Keeps NaN and infinite samples out of a signal. A recursive filter that takes one in keeps it in its
// memory and gives out nothing else from then on, and a host passes what it gets on to the next
// plug-in and the converters. Every such sample becomes 0: silence is the one value that invents no
// signal (a held or interpolated value would make up audio that was never there).
//
// The check reads four samples at a time and writes nothing; only a block that holds a bad sample is
// rewritten, so the usual block costs one read. Threading: any thread; stateless; never allocates, locks
// or waits.
class NonFiniteGuard
{
public:
    // True when any of the samples is NaN or infinite.
    static bool containsNonFinite(const float* samples, int numSamples) noexcept;

    // Replaces every NaN or infinite sample by 0 and leaves every other one as it is, bit for bit. True
    // when any was replaced.
    static bool replaceNonFinite(float* samples, int numSamples) noexcept;

    // The same on every channel of the buffer; a buffer marked clear holds only zeros and is not read.
    static bool replaceNonFinite(juce::AudioBuffer<float>& buffer) noexcept;
};
} // namespace SorvantaDSP
