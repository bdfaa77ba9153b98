#pragma once

#include <atomic>

namespace kestrano::dsp
{
// A fixed-length history of one metric sampled every 0.2 s. The preparation fills it with zero
// samples; nothing in this product writes it, so it reads as zeros and holds no storage.
//
// Threading: prepare on the message thread; the readers from any thread.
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

    // Fills the history with zero samples.
    void prepare() noexcept { filled.store(true, std::memory_order_release); }

    int getMode() const noexcept { return mode; }
    int size() const noexcept { return filled.load(std::memory_order_acquire) ? kLength : 0; }
    Sample sampleAt(int) const noexcept { return {}; }

private:
    std::atomic<bool> filled{false};
    int mode = 0;
};
} // namespace kestrano::dsp
