#pragma once

namespace kestrano::dsp
{
// Peak-to-RMS ratio of the output in dB over the latest second (ten 100 ms
// blocks), updated at the end of every block. Reads -144 dB until a block with
// signal has completed.
class CrestFactorMeter
{
public:
    static constexpr int kRingSlots = 30;
    static constexpr int kMeasuredBlocks = 10;
    static constexpr float kFloorDb = -144.0f;

    void prepare(int newBlockLength) noexcept;
    void reset() noexcept;

    // `right` may equal `left`; `stereo` false measures the left channel alone.
    void process(const float* left, const float* right, int numSamples, bool stereo) noexcept;

    float getCrestFactorDb() const noexcept { return crestFactorDb; }

    // For a caller that measures the samples itself, in one pass with other measurements: it continues
    // the running maximum and power sum sample by sample as process() does, for at most
    // samplesToBlockEnd() samples, then hands them back with continueBlock().
    int samplesToBlockEnd() const noexcept { return blockLength - current.count; }
    float getRunningMaximum() const noexcept { return current.maximum; }
    double getRunningPowerSum() const noexcept { return current.powerSum; }
    void continueBlock(float maximum, double powerSum, int count) noexcept;

private:
    struct Block
    {
        float maximum = 0.0f;
        double powerSum = 0.0;
        int count = 0;
    };

    void completeBlock() noexcept;

    int blockLength = 1;
    Block current;
    Block ring[kRingSlots]{};
    int writeIndex = 0;
    int filled = 0;
    float crestFactorDb = kFloorDb;
};
} // namespace kestrano::dsp
