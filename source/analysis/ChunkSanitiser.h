#pragma once

namespace kestrano::dsp
{
// The first pass over each chunk of the analyser's input: copies the samples with every non-finite one
// (infinite or NaN) replaced by 0, and measures the copy's largest magnitude, in the same pass.
class ChunkSanitiser
{
public:
    // One channel; returns max(peak, largest |sample| of the copy).
    static float sanitise(const float* source, float* destination, int numSamples, float peak) noexcept;

    // Two channels, also writing their mix (left + right) / 2 of the copies. `peaks` holds the running
    // left and right peaks.
    static void sanitiseStereo(const float* sourceLeft, const float* sourceRight, float* left, float* right,
                               float* mix, int numSamples, float (&peaks)[2]) noexcept;
};
} // namespace kestrano::dsp
