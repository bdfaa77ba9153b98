#pragma once

#include <cstdint>
#include <vector>

namespace kestrano::dsp
{
// Smooths the slow per-channel DC estimate further with a cascade of three
// moving averages of length L (settling in 3L - 2 samples), so an offset must
// persist to show. Length 0 is off: nothing is held and push() returns 0.
//
// Threading: prepare() and release() on a thread that is not feeding; push()
// on the feeding (audio) thread.
class SustainedDcFilter
{
public:
    static constexpr int kChannels = 2;
    static constexpr int kStages = 3;

    // A window of T seconds: L = max(1, round(T * sampleRate / 3)), so the cascade
    // spans about T; off when T or the rate is not positive and finite.
    void prepare(double windowSeconds, double sampleRate);
    void release();

    std::int64_t getLength() const noexcept { return length; }
    // Samples until a constant input shows fully at the output, 3L - 2 (0 when off).
    std::int64_t getSettlingSamples() const noexcept { return length > 0 ? kStages * length - 2 : 0; }

    // The three-stage moving average of the channel's input, after this sample.
    double push(int channel, double x) noexcept;

private:
    struct Stage
    {
        std::vector<double> ring;
        std::size_t index = 0;
        double sum = 0.0;
        std::int64_t nonZero = 0; // lets the sum return to exactly 0 after a run of zeros
    };

    void clear() noexcept;
    double pushStage(Stage& stage, double v) const noexcept;

    Stage stages[kChannels][kStages];
    std::int64_t length = 0;
};
} // namespace kestrano::dsp
