#pragma once

// Stand-ins for the engine's curve and the analyzer's spectra until those land.
#include "processor/ParameterIDs.h"

#include <array>
#include <vector>

class KestranoAnalyzer;

namespace SorvantaDSP
{
struct BandDisplayParams
{
    int type = 2;
    float frequency = 1000.0f;
    float gainDb = 0.0f;
    float q = 0.71f;
    int order = 4;
    bool audition = false;
};

inline std::vector<float> computeCombinedMagnitudeDb(const std::array<BandDisplayParams, 6>&, float, float,
                                                     bool, const std::vector<float>& frequencies, double)
{
    return std::vector<float>(frequencies.size(), 0.0f);
}
} // namespace SorvantaDSP

template <typename Bins> void readDisplaySpectrum(const KestranoAnalyzer&, bool, Bins&) {}
