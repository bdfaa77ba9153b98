/*
 * Sorts a kernel's taps into silent, one scaled delay, or general.
 */
#include "dsp/KernelShape.h"

#include <cmath>

namespace SorvantaDSP
{
KernelShape KernelShape::classify(const float* taps, int count) noexcept
{
    KernelShape shape;
    int peakIndex = -1;
    double peak = 0.0, total = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double magnitude = std::abs((double)taps[i]);
        // magnitude == magnitude fails only for NaN; any NaN or infinite tap forces General.
        if (!(magnitude == magnitude) || std::isinf(magnitude))
        {
            shape.kind = General;
            return shape;
        }
        total += magnitude;
        if (magnitude > peak)
        {
            peak = magnitude;
            peakIndex = i;
        }
    }

    if (peakIndex < 0)
        return shape;

    constexpr double kRoundingShare = 1.0e-7;
    // A peak of 1.0 whose other taps sum to 5e-8 counts as Delay; the gain keeps the tap's sign.
    if (total - peak <= kRoundingShare * peak)
    {
        shape.kind = Delay;
        shape.delay = peakIndex;
        shape.gain = taps[peakIndex];
        return shape;
    }

    shape.kind = General;
    return shape;
}
} // namespace SorvantaDSP
