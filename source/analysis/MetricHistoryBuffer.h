#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kestrano::dsp
{
// A fixed-length history of one metric sampled every 0.2 s, guarded by its own
// spin lock because its readers and its writer may be on different threads.
class MetricHistoryBuffer
{
public:
    static constexpr int kLength = 3000;
    static constexpr double kIntervalSeconds = 0.2;

    struct Sample
    {
        double time = 0.0;
        float value = 0.0f;
    };

    explicit MetricHistoryBuffer(int newMode = 0) : mode(newMode) {}

    // Message thread: fills the history with zero samples.
    void prepare();

    int getMode() const noexcept { return mode; }
    int size() const;
    Sample sampleAt(int index) const;

private:
    mutable juce::SpinLock lock;
    std::vector<Sample> samples;
    int mode = 0;
    double lastTime = 0.0;
    double lastValue = -1.0e9;
};
} // namespace kestrano::dsp
