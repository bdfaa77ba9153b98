#include "analysis/CrestFactorMeter.h"

#include <algorithm>
#include <cmath>

namespace kestrano::dsp
{
void CrestFactorMeter::prepare(int newBlockLength) noexcept
{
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
    for (int i = 0; i < numSamples; ++i)
    {
        const double l = left[i], r = right[i];
        current.maximum = std::max(current.maximum, std::max(std::abs(left[i]), std::abs(right[i])));
        current.powerSum += stereo ? (l * l + r * r) * 0.5 : l * l;
        if (++current.count >= blockLength)
            completeBlock();
    }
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
    const int measured = std::min(filled, kMeasuredBlocks);
    for (int back = 1; back <= measured; ++back)
    {
        const auto& slot = ring[(writeIndex - back + kRingSlots) % kRingSlots];
        maximum = std::max(maximum, slot.maximum);
        powerSum += slot.powerSum;
        count += slot.count;
    }

    const double power = count > 0 ? powerSum / (double)count : 0.0;
    if (count > 0 && maximum > 0.0f && power > 0.0)
        crestFactorDb = (float)std::max(0.0, 20.0 * std::log10((double)maximum) - 10.0 * std::log10(power));
    else
        crestFactorDb = kFloorDb;
}
} // namespace kestrano::dsp
