#pragma once

#include "dsp/CpuFeatures.h"

#include <atomic>

namespace SorvantaDSP
{
// Chooses, for one family of routines, between their 8-lane versions (AVX2 with fused multiply-add)
// and the portable ones: the wide ones wherever the processor has them. Tests turn it off to check
// that the portable versions give the same results.
//
// Threading: any thread reads it (relaxed); choose() is for tests, while none of the routines runs.
class WideVectorSwitch
{
public:
    bool isOn() const noexcept { return on.load(std::memory_order_relaxed); }

    // Returns whether the wide versions are now in use (never where the processor lacks them).
    bool choose(bool wanted) noexcept
    {
        on = wanted && CpuFeatures::hasAvx2AndFma();
        return isOn();
    }

private:
    std::atomic<bool> on{CpuFeatures::hasAvx2AndFma()};
};
} // namespace SorvantaDSP
