#pragma once

#include <array>

namespace SorvantaDSP
{
// One filter section as designed, before normalisation by a0. Second order: b0, b1, b2, a0, a1, a2;
// first order: b0, b1, a0, a1, 0, 0. Kept in double precision: low corners at high processing rates
// put the poles so close to the unit circle that single precision misplaces them.
struct RawSection
{
    std::array<double, 6> coefficients{1.0, 0.0, 1.0, 0.0, 0.0, 0.0};
    int order = 1;
};

inline constexpr int kMaxBandSections = 8;

// One band's designed sections with their routing: the input of the FIR kernel design.
// numSections 0 means the band is taken out because another band is auditioned.
struct RawBandSource
{
    std::array<RawSection, kMaxBandSections> sections{};
    int numSections = 0;
    int channelMode = 0;
};
} // namespace SorvantaDSP
