#pragma once

#include <algorithm>
#include <cmath>
#include <complex>

// Reference responses, written from the textbook formulas: the bilinear-transformed analog
// prototypes for the cuts and the audio-EQ-cookbook biquads for bells and shelves.
namespace referencefilters
{
constexpr double kPi = 3.14159265358979323846;

inline double biquadMagnitude(double b0, double b1, double b2, double a0, double a1, double a2, double f,
                              double fs)
{
    const std::complex<double> z = std::polar(1.0, -2.0 * kPi * f / fs);
    return std::abs((b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z));
}

inline double cookbookBell(double f, double f0, double gainDb, double q, double fs)
{
    const double a = std::pow(10.0, gainDb / 40.0), w0 = 2.0 * kPi * f0 / fs;
    const double alpha = std::sin(w0) / (2.0 * q), c = std::cos(w0);
    return biquadMagnitude(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a, f, fs);
}

inline double cookbookShelf(bool low, double f, double f0, double gainDb, double q, double fs)
{
    const double a = std::pow(10.0, gainDb / 40.0), w0 = 2.0 * kPi * f0 / fs;
    const double alpha = std::sin(w0) / (2.0 * q), c = std::cos(w0), r = 2.0 * std::sqrt(a) * alpha;
    if (low)
        return biquadMagnitude(a * ((a + 1) - (a - 1) * c + r), 2 * a * ((a - 1) - (a + 1) * c),
                               a * ((a + 1) - (a - 1) * c - r), (a + 1) + (a - 1) * c + r,
                               -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - r, f, fs);
    return biquadMagnitude(a * ((a + 1) + (a - 1) * c + r), -2 * a * ((a - 1) + (a + 1) * c),
                           a * ((a + 1) + (a - 1) * c - r), (a + 1) - (a - 1) * c + r,
                           2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - r, f, fs);
}

// Bells and shelves narrow with gain: "Transparent" and "Smooth" contour laws.
inline double contouredQ(double q, double gainDb, bool smooth)
{
    const double k = smooth ? 0.018 : 0.012, a = smooth ? -0.85 : -0.65, b = smooth ? -0.22 : -0.15;
    const double g = std::abs(gainDb);
    return std::max(0.15, q * (1 + b * (1 - std::exp(a * g))) / (1 + k * g));
}

// Cut of the given order: pole-angle Q values, the last scaled by resonance / 0.71, evaluated on the
// analog prototype at the pre-warped frequency.
inline double analogCut(bool highPass, double f, double fc, int order, double resonance, double fs)
{
    const double omega = std::tan(kPi * f / fs) / std::tan(kPi * fc / fs);
    const std::complex<double> s(0.0, highPass ? 1.0 / omega : omega);
    std::complex<double> h = 1.0;
    if (order % 2 == 1)
        h /= s + 1.0;
    const int biquads = order / 2;
    for (int i = 0; i < biquads; ++i)
    {
        double q = 1.0 / (2.0 * std::cos((2 * i + 1) * kPi / (2.0 * order)));
        if (i == biquads - 1)
            q *= resonance / 0.71;
        h /= s * s + s / q + 1.0;
    }
    return std::abs(h);
}
} // namespace referencefilters
