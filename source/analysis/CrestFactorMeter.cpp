/*
 * Measures the crest factor from blocks of blockLength samples. For each block it tracks the
 * largest absolute sample, the sum of sample power and the sample count. process() feeds samples
 * in itself, while continueBlock() accepts totals that a caller measured on its own. When a block
 * fills, completeBlock() stores it in a ring and recomputes the ratio over the newest blocks.
 * prepare() sets the block length and clears everything, so it must come before measuring.
 */
#include "analysis/CrestFactorMeter.h"

#include <algorithm>
#include <cmath>

namespace kestrano::dsp
{
void CrestFactorMeter::prepare(int newBlockLength) noexcept
{
    // A length of 0 would make every run in process() zero samples long, and its loop would never
    // advance.
    blockLength = std::max(1, newBlockLength);
    reset();
}

void CrestFactorMeter::reset() noexcept
{
    current = {};
    for (auto& slot : ring)
        slot = {};
    writeIndex = filled = 0;
    crestFactorDb = kFloorDb;
}

void CrestFactorMeter::process(const float* left, const float* right, int numSamples, bool stereo) noexcept
{
    // Walked in runs that end at a block boundary, so the inner loops carry no per-sample branch;
    // the sums are taken in the same order as sample by sample.
    int done = 0;
    while (done < numSamples)
    {
        // The run stops at whichever comes first, the end of the input or the end of the block.
        // For example, with blockLength 4800, 4700 samples already counted and 256 given, the
        // first run is 100 samples and completes the block, and the second run takes the other
        // 156.
        const int run = (int)std::min<long long>(numSamples - done, (long long)blockLength - current.count);
        const float* l = left + done;
        const float* r = right + done;
        float maximum = current.maximum;
        for (int i = 0; i < run; ++i)
            maximum = std::max(maximum, std::max(std::abs(l[i]), std::abs(r[i])));
        current.maximum = maximum;

        double powerSum = current.powerSum;
        if (stereo)
            for (int i = 0; i < run; ++i)
            {
                const double x = l[i], y = r[i];
                // Averaging the two squares makes identical channels measure the same power as
                // mono mode.
                powerSum += (x * x + y * y) * 0.5;
            }
        else
            for (int i = 0; i < run; ++i)
            {
                const double x = l[i];
                powerSum += x * x;
            }
        current.powerSum = powerSum;
        current.count += run;
        done += run;
        if (current.count >= blockLength)
            completeBlock();
    }
}

void CrestFactorMeter::continueBlock(float maximum, double powerSum, int count) noexcept
{
    // maximum and powerSum replace the stored values because the caller continued them from
    // getRunningMaximum() and getRunningPowerSum(). The count is added because the caller passes
    // only the new samples.
    current.maximum = maximum;
    current.powerSum = powerSum;
    current.count += count;
    if (current.count >= blockLength)
        completeBlock();
}

void CrestFactorMeter::completeBlock() noexcept
{
    ring[writeIndex] = current;
    writeIndex = (writeIndex + 1) % kRingSlots;
    filled = std::min(filled + 1, kRingSlots);
    current = {};

    float maximum = 0.0f;
    double powerSum = 0.0;
    long long count = 0;
    // Until kMeasuredBlocks blocks have completed, the ratio covers only the blocks there are.
    const int measured = std::min(filled, kMeasuredBlocks);
    for (int back = 1; back <= measured; ++back)
    {
        // Walks back from the newest slot. Adding kRingSlots keeps the index from going negative.
        const auto& slot = ring[(writeIndex - back + kRingSlots) % kRingSlots];
        maximum = std::max(maximum, slot.maximum);
        powerSum += slot.powerSum;
        count += slot.count;
    }

    const double power = count > 0 ? powerSum / (double)count : 0.0;
    // The result is peak in dB minus RMS in dB, clamped at 0. For example, a full-scale sine has
    // peak 1 and mean power 0.5, giving 0 − (−3.01) = 3.01 dB. Silence falls to kFloorDb.
    if (count > 0 && maximum > 0.0f && power > 0.0)
        crestFactorDb = (float)std::max(0.0, 20.0 * std::log10((double)maximum) - 10.0 * std::log10(power));
    else
        crestFactorDb = kFloorDb;
}
} // namespace kestrano::dsp
