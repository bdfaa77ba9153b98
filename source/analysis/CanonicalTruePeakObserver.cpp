/*
 * Finds the true peak of one interval at a time. Each pushed sample shifts the 96-tap window and
 * recomputes all 32 coefficients from the polynomial table. searchBestMu then evaluates p by
 * Horner's rule at the quarter points and ternary-refines around the best of them. The
 * coefficients always describe the window as of the last pushSample or loadWindow, so a search
 * must follow one of those calls.
 */
#include "analysis/CanonicalTruePeakObserver.h"

#include "analysis/CanonicalTruePeakTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace kestrano::dsp
{
void CanonicalTruePeakObserver::clear() noexcept
{
    std::fill(std::begin(window), std::end(window), 0.0);
    std::fill(std::begin(coefficients), std::end(coefficients), 0.0);
    runningIndex = -1;
    fillCount = 0;
}

void CanonicalTruePeakObserver::pushSample(double sample) noexcept
{
    // The ranges overlap, hence memmove: every tap moves one place older and the previous tap 95
    // falls off.
    std::memmove(window + 1, window, (kTaps - 1) * sizeof(double));
    window[0] = sample;
    ++runningIndex;
    // The fill count stops at 96 while the 64-bit running index keeps counting, so isWindowFull
    // stays true on arbitrarily long streams.
    fillCount = std::min(fillCount + 1, kTaps);
    computeCoefficients();
}

void CanonicalTruePeakObserver::loadWindow(const double* newestFirst) noexcept
{
    std::memcpy(window, newestFirst, sizeof(window));
    computeCoefficients();
}

void CanonicalTruePeakObserver::computeCoefficients() noexcept
{
    for (int r = 0; r < kCoefficients; ++r)
        coefficients[r] = detail::dotWithRow(detail::kCanonicalTruePeakPoly[r], window);
}

double CanonicalTruePeakObserver::magnitudeAt(double mu) const noexcept
{
    // coefficients[0] multiplies mu^31, so Horner starts there and ends on coefficients[31], which
    // is p(0).
    double value = coefficients[0];
    for (int r = 1; r < kCoefficients; ++r)
        value = value * mu + coefficients[r];
    return std::abs(value);
}

void CanonicalTruePeakObserver::searchBestMu(double& mu, double& value) const noexcept
{
    const double e0 = std::abs(coefficients[kCoefficients - 1]); // p(0)
    const double e1 = magnitudeAt(0.25), e2 = magnitudeAt(0.5), e3 = magnitudeAt(0.75);

    // Strict comparisons: a tie goes to the smaller mu.
    int quarter = e1 > e0 ? 1 : 0;
    if (e2 > std::max(e0, e1))
        quarter = 2;
    if (e3 > std::max({e0, e1, e2}))
        quarter = 3;

    const double centre = 0.25 * quarter;
    // Quarter 0 searches [0, 0.25], quarter 2 searches [0.25, 0.75] and quarter 3 searches [0.5,
    // 1].
    refine(std::max(centre - 0.25, 0.0), std::min(centre + 0.25, 1.0), mu, value);

    // The quarter points leave out mu = 1: when none of them beats mu = 0, the
    // peak may still lie in the last quarter, so that is searched as well.
    if (centre - 0.25 < 0.0)
    {
        double otherMu = 0.0, otherValue = 0.0;
        refine(0.75, 1.0, otherMu, otherValue);
        if (otherValue > value)
        {
            mu = otherMu;
            value = otherValue;
        }
    }
}

void CanonicalTruePeakObserver::refine(double lo, double hi, double& mu, double& value) const noexcept
{
    for (int step = 0; step < kRefineSteps; ++step)
    {
        const double third = (hi - lo) / 3.0;
        const double m1 = lo + third, m2 = hi - third;
        // Each step keeps two thirds of the bracket. After 26 steps (2/3)^26, about 2.6e-5, of the
        // start width is left, about 1.3e-5 for a half interval. This reaches the largest value
        // only when |p| has a single maximum on [lo, hi].
        if (magnitudeAt(m2) > magnitudeAt(m1))
            lo = m1;
        else
            hi = m2;
    }
    mu = 0.5 * (lo + hi);
    value = magnitudeAt(mu);
}
} // namespace kestrano::dsp
