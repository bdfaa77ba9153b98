/*
 * prepare refills a spin-locked vector with kLength default samples and resets the last time and
 * value; size and sampleAt read under the same lock, and an out-of-range index gives a default
 * sample.
 */
#include "analysis/MetricHistoryBuffer.h"

namespace kestrano::dsp
{
void MetricHistoryBuffer::prepare()
{
    const juce::SpinLock::ScopedLockType guard(lock);
    samples.assign((size_t)kLength, Sample{});
    lastTime = 0.0;
    lastValue = -1.0e9;
}

int MetricHistoryBuffer::size() const
{
    const juce::SpinLock::ScopedLockType guard(lock);
    return (int)samples.size();
}

MetricHistoryBuffer::Sample MetricHistoryBuffer::sampleAt(int index) const
{
    const juce::SpinLock::ScopedLockType guard(lock);
    return juce::isPositiveAndBelow(index, (int)samples.size()) ? samples[(size_t)index] : Sample{};
}
} // namespace kestrano::dsp
