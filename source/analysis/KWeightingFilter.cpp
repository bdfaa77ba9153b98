/*
 * Designs the two biquad stages of the loudness weighting from their analogue prototypes, using a
 * tan-prewarped bilinear transform, and manages the per-channel direct-form states that the
 * header's inline processing runs. prepare must run before any processing, so the coefficients
 * match the stream's rate and no state from an earlier rate remains. restartNonFiniteChannels lets
 * a caller recover one channel whose state went non-finite without disturbing the other.
 */
#include "analysis/KWeightingFilter.h"

#include <cmath>

namespace kestrano::dsp
{
namespace
{
// Analogue prototypes of the loudness weighting, expressed as tan() arguments
// times the sample rate.
constexpr double kShelfOmega = 5284.078578647624; // about 1681.97 Hz x pi
constexpr double kShelfHighGain = 1.5848647011302448;
constexpr double kShelfBandGain = 1.2587209302323195;
constexpr double kShelfQ = 0.7071752369554193;
constexpr double kHighPassOmega = 119.8061151453059; // about 38.14 Hz x pi
constexpr double kHighPassQ = 0.5003270373238773;
} // namespace

KWeightingFilter::Coefficients KWeightingFilter::designShelf(double sampleRate) noexcept
{
    // k is the prewarped frequency and shrinks as the rate rises; at 48000 Hz, 5284.08 / 48000 is
    // about 0.1101, and its tan is about 0.1105.
    const double k = std::tan(kShelfOmega / sampleRate);
    // Every coefficient is divided by this one value, so the stored filter has a0 = 1, which
    // runSection relies on.
    const double a0 = 1.0 + k / kShelfQ + k * k;
    Coefficients c;
    c.b0 = (float)((kShelfHighGain + kShelfBandGain * k / kShelfQ + k * k) / a0);
    c.b1 = (float)(2.0 * (k * k - kShelfHighGain) / a0);
    c.b2 = (float)((kShelfHighGain - kShelfBandGain * k / kShelfQ + k * k) / a0);
    // The denominator has the same form in both designs; only the numerators decide shelf or
    // low-cut.
    c.a1 = (float)(2.0 * (k * k - 1.0) / a0);
    c.a2 = (float)((1.0 - k / kShelfQ + k * k) / a0);
    return c;
}

KWeightingFilter::Coefficients KWeightingFilter::designHighPass(double sampleRate) noexcept
{
    const double k = std::tan(kHighPassOmega / sampleRate);
    const double a0 = 1.0 + k / kHighPassQ + k * k;
    Coefficients c;
    // The numerator 1, -2, 1 sums to zero, so the gain at DC is exactly zero.
    c.b0 = (float)(1.0 / a0);
    c.b1 = (float)(-2.0 / a0);
    c.b2 = (float)(1.0 / a0);
    c.a1 = (float)(2.0 * (k * k - 1.0) / a0);
    c.a2 = (float)((1.0 - k / kHighPassQ + k * k) / a0);
    return c;
}

void KWeightingFilter::prepare(double sampleRate) noexcept
{
    // Both stages are redesigned before the states are cleared, so no state from the old rate runs
    // through the new coefficients.
    shelf = designShelf(sampleRate);
    highPass = designHighPass(sampleRate);
    reset();
}

void KWeightingFilter::reset() noexcept
{
    for (auto& channel : states)
        for (auto& section : channel)
            section = {};
}

void KWeightingFilter::restartNonFiniteChannels() noexcept
{
    for (auto& channel : states)
    {
        // Both sections of a channel are checked together because a non-finite shelf state feeds
        // straight into the high-pass.
        bool finite = true;
        for (const auto& section : channel)
            finite = finite && std::isfinite(section.x1) && std::isfinite(section.x2) &&
                     std::isfinite(section.y1) && std::isfinite(section.y2);
        // Only the poisoned channel restarts; the other channel keeps its history.
        if (!finite)
            for (auto& section : channel)
                section = {};
    }
}
} // namespace kestrano::dsp
