#pragma once

#include "dsp/RawBandSource.h"

namespace SorvantaDSP
{
// A section normalised by a0, run in double precision in transposed direct form II. A first-order
// section is a biquad whose b2 and a2 are zero.
struct BiquadSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    int order = 1;

    static BiquadSection fromRaw(const RawSection& raw) noexcept
    {
        const auto& c = raw.coefficients;
        BiquadSection section;
        section.order = raw.order;
        if (raw.order == 2)
        {
            const double inverse = 1.0 / c[3];
            section.b0 = c[0] * inverse;
            section.b1 = c[1] * inverse;
            section.b2 = c[2] * inverse;
            section.a1 = c[4] * inverse;
            section.a2 = c[5] * inverse;
        }
        else
        {
            const double inverse = 1.0 / c[2];
            section.b0 = c[0] * inverse;
            section.b1 = c[1] * inverse;
            section.a1 = c[3] * inverse;
        }
        return section;
    }

    bool operator==(const BiquadSection& other) const noexcept
    {
        return order == other.order && b0 == other.b0 && b1 == other.b1 && b2 == other.b2 && a1 == other.a1 &&
               a2 == other.a2;
    }
};

struct BiquadState
{
    double s1 = 0.0, s2 = 0.0;

    inline double tick(const BiquadSection& c, double x) noexcept
    {
        const double y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }

    void clear() noexcept { s1 = s2 = 0.0; }
};
} // namespace SorvantaDSP
