/*
 * Turns a band's settings into double-precision filter sections and measures them.
 * designBandSections clamps the frequency, then builds either a cut cascade or one bell or shelf
 * whose Q contourQ narrows with gain; designTiltSections pairs two opposite shelves. Order-1
 * sections hold {b0, b1, a0, a1}, order-2 sections {b0, b1, b2, a0, a1, a2}, not always normalised
 * to a0 = 1, which is the layout sectionMagnitude reads.
 */
#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace SorvantaDSP
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kDefaultResonance = 0.71;
constexpr double kTiltQ = 0.70710678118654752;

// Returns the square root of the linear gain, so a bell's centre gain a^2 equals the request: +12
// dB is about 3.98 linear, a about 1.995. At -100 dB or below the gain counts as 0, and the 1e-15
// floor keeps a near 3.2e-8 so divisions by a stay finite.
double shelfAmplitude(double gainDb) noexcept
{
    const double gain = gainDb > -100.0 ? std::pow(10.0, gainDb / 20.0) : 0.0;
    return std::sqrt(std::max(1e-15, gain));
}

RawSection firstOrderCut(bool highPass, double frequency, double sampleRate) noexcept
{
    // At DC the low-pass gives (n + n) / ((n + 1) + (n - 1)) = 1 and the high-pass 0.
    const double n = std::tan(kPi * frequency / sampleRate);
    RawSection section;
    section.order = 1;
    if (highPass)
        section.coefficients = {1.0, -1.0, n + 1.0, n - 1.0, 0.0, 0.0};
    else
        section.coefficients = {n, n, n + 1.0, n - 1.0, 0.0, 0.0};
    return section;
}

RawSection biquadCut(bool highPass, double frequency, double q, double sampleRate) noexcept
{
    const double t = std::tan(kPi * frequency / sampleRate);
    // The low-pass uses n = 1/tan so both shapes share one formula, normalised to a0 = 1.
    const double n = highPass ? t : 1.0 / t;
    const double nn = n * n;
    const double c1 = 1.0 / (1.0 + n / q + nn);
    RawSection section;
    section.order = 2;
    if (highPass)
        section.coefficients = {c1, -2.0 * c1, c1, 1.0, 2.0 * c1 * (nn - 1.0), c1 * (1.0 - n / q + nn)};
    else
        section.coefficients = {c1, 2.0 * c1, c1, 1.0, 2.0 * c1 * (1.0 - nn), c1 * (1.0 - n / q + nn)};
    return section;
}

RawSection shelf(bool low, double frequency, double gainDb, double q, double sampleRate) noexcept
{
    const double a = shelfAmplitude(gainDb);
    const double w = 2.0 * kPi * std::max(2.0, frequency) / sampleRate;
    const double cosW = std::cos(w);
    const double beta = std::sqrt(a) * std::sin(w) / q;
    RawSection section;
    section.order = 2;
    if (low)
        section.coefficients = {
            a * ((a + 1.0) - (a - 1.0) * cosW + beta), 2.0 * a * ((a - 1.0) - (a + 1.0) * cosW),
            a * ((a + 1.0) - (a - 1.0) * cosW - beta), (a + 1.0) + (a - 1.0) * cosW + beta,
            -2.0 * ((a - 1.0) + (a + 1.0) * cosW),     (a + 1.0) + (a - 1.0) * cosW - beta};
    else
        section.coefficients = {
            a * ((a + 1.0) + (a - 1.0) * cosW + beta), -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW),
            a * ((a + 1.0) + (a - 1.0) * cosW - beta), (a + 1.0) - (a - 1.0) * cosW + beta,
            2.0 * ((a - 1.0) - (a + 1.0) * cosW),      (a + 1.0) - (a - 1.0) * cosW - beta};
    return section;
}

RawSection bell(double frequency, double gainDb, double q, double sampleRate) noexcept
{
    const double a = shelfAmplitude(gainDb);
    const double w = 2.0 * kPi * std::max(2.0, frequency) / sampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double cosW = std::cos(w);
    RawSection section;
    section.order = 2;
    section.coefficients = {1.0 + alpha * a, -2.0 * cosW, 1.0 - alpha * a,
                            1.0 + alpha / a, -2.0 * cosW, 1.0 - alpha / a};
    return section;
}
} // namespace

double clampDesignFrequency(double frequency, double designRate) noexcept
{
    // The negated >= also sends a NaN frequency to 20 Hz; at 48 kHz the upper cap is 23520 Hz.
    if (!(frequency >= 20.0))
        return 20.0;
    return std::min(frequency, 0.49 * designRate);
}

double contourQ(double q, double gainDb, bool smoothContour) noexcept
{
    const double k = smoothContour ? 0.018 : 0.012;
    const double a = smoothContour ? -0.85 : -0.65;
    const double b = smoothContour ? -0.22 : -0.15;
    const double g = std::abs(gainDb);
    // At 0 dB the exponential is 1 and the Q passes unchanged; as |gain| grows the numerator
    // shrinks and the denominator grows, floored at 0.15.
    const double effective = q * (1.0 + b * (1.0 - std::exp(a * g))) / (1.0 + k * g);
    return effective > 0.15 ? effective : 0.15;
}

int designCutCascade(bool highPass, double frequency, int order, double resonance, double sampleRate,
                     std::array<RawSection, kMaxBandSections>& sections) noexcept
{
    // Orders outside 1..16 are clamped; an odd order adds one first-order section, so 15 and 16
    // both fill eight sections.
    const int clamped = std::clamp(order, 1, 16);
    int count = 0;
    if (clamped % 2 == 1)
        sections[(size_t)count++] = firstOrderCut(highPass, frequency, sampleRate);

    if (order >= 2)
    {
        const int biquads = clamped / 2;
        for (int i = 0; i < biquads; ++i)
        {
            // For order 5, i = 0 gives about 0.526 and i = 1 about 0.851; only the last biquad is
            // scaled, which is a no-op when resonance is 0.71.
            double q = 1.0 / (2.0 * std::cos((2.0 * i + 1.0) * kPi / (2.0 * clamped)));
            if (i == biquads - 1)
                q *= resonance / kDefaultResonance;
            sections[(size_t)count++] = biquadCut(highPass, frequency, q, sampleRate);
        }
    }
    return count;
}

RawSection designBellOrShelf(int type, double frequency, double gainDb, double q, double sampleRate) noexcept
{
    if (type == LowShelf)
        return shelf(true, frequency, gainDb, q, sampleRate);
    if (type == HighShelf)
        return shelf(false, frequency, gainDb, q, sampleRate);
    return bell(frequency, gainDb, q, sampleRate);
}

int designBandSections(const BandDesign& design, double sampleRate,
                       std::array<RawSection, kMaxBandSections>& sections) noexcept
{
    const double frequency = clampDesignFrequency(design.frequency, sampleRate);
    // Cut types ignore gainDb and use q as the last biquad's resonance.
    if (design.type == HighPass || design.type == LowPass)
        return designCutCascade(design.type == HighPass, frequency, design.order, design.q, sampleRate,
                                sections);

    const double q = contourQ(design.q, design.gainDb, design.smoothContour);
    sections[0] = designBellOrShelf(design.type, frequency, design.gainDb, q, sampleRate);
    return 1;
}

void designTiltSections(double pivot, double tiltGainDb, double sampleRate, RawSection& lowShelf,
                        RawSection& highShelf) noexcept
{
    const double frequency = clampDesignFrequency(pivot, sampleRate);
    // Each shelf takes half the tilt with opposite signs: a 6 dB tilt gives -3 dB on the low shelf
    // and +3 dB on the high.
    const double half = 0.5 * tiltGainDb;
    lowShelf = shelf(true, frequency, -half, kTiltQ, sampleRate);
    highShelf = shelf(false, frequency, half, kTiltQ, sampleRate);
}

double sectionMagnitude(const RawSection& section, double frequency, double sampleRate) noexcept
{
    const double w = 2.0 * kPi * frequency / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const auto& c = section.coefficients;
    // Evaluates the polynomials at z^-1 = e^-jw; a zero denominator yields 0 instead of a
    // division.
    const auto numerator = c[0] + c[1] * z1 + (section.order == 2 ? c[2] * z2 : 0.0);
    const auto denominator =
        section.order == 2 ? c[3] + c[4] * z1 + c[5] * z2 : std::complex<double>(c[2] + c[3] * z1);
    const double denominatorMagnitude = std::abs(denominator);
    return denominatorMagnitude > 0.0 ? std::abs(numerator) / denominatorMagnitude : 0.0;
}
} // namespace SorvantaDSP
