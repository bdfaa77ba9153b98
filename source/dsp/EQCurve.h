#pragma once

#include <array>
#include <vector>

namespace SorvantaDSP
{
// One band as the response curve sees it, filled from the band's parameters.
struct BandDisplayParams
{
    int type = 2;
    float frequency = 1000.0f;
    float gainDb = 0.0f;
    float q = 0.71f;
    int order = 4;
    bool audition = false;
};

// The equalizer's overall magnitude in dB (floor -100 dB) of the six bands and the tilt at each query
// frequency, designed with the same law as the audio path at `sampleRate`. Pure; any thread.
std::vector<float> computeCombinedMagnitudeDb(const std::array<BandDisplayParams, 6>& bands,
                                              float tiltFrequency, float tiltGainDb, bool smoothContour,
                                              const std::vector<float>& frequencies, double sampleRate);

// The same into `magnitudesDb` (as many values as `frequencies`), allocating nothing.
void computeCombinedMagnitudeDb(const std::array<BandDisplayParams, 6>& bands, float tiltFrequency,
                                float tiltGainDb, bool smoothContour, const float* frequencies,
                                float* magnitudesDb, int numFrequencies, double sampleRate) noexcept;
} // namespace SorvantaDSP
