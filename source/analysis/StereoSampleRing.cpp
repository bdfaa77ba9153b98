#include "analysis/StereoSampleRing.h"

#include <algorithm>

namespace kestrano::dsp
{
void StereoSampleRing::clear() noexcept
{
    std::fill(left, left + kLength, 0.0f);
    std::fill(right, right + kLength, 0.0f);
    writeIndex = 0;
}

void StereoSampleRing::push(const float* newLeft, const float* newRight, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        left[writeIndex] = newLeft[i];
        right[writeIndex] = newRight[i];
        writeIndex = (writeIndex + 1) % kLength;
    }
}
} // namespace kestrano::dsp
