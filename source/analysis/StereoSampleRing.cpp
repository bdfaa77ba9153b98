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
    // Copied in runs up to the ring's end instead of wrapping the index per sample.
    int done = 0;
    while (done < numSamples)
    {
        const int run = std::min(numSamples - done, kLength - writeIndex);
        std::copy(newLeft + done, newLeft + done + run, left + writeIndex);
        std::copy(newRight + done, newRight + done + run, right + writeIndex);
        writeIndex = (writeIndex + run) % kLength;
        done += run;
    }
}
} // namespace kestrano::dsp
