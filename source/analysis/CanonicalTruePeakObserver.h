#pragma once

#include <cstdint>

namespace kestrano::dsp
{
// Finds the inter-sample ("true") peak of one sample interval exactly: from a
// window of 96 samples it reconstructs the band-limited waveform on the interval
// as a degree-31 polynomial p(mu) and searches it for its largest magnitude.
//
// Window convention: tap 0 is the newest sample, tap 95 the oldest; the interval
// lies between tap 47 (mu = 0) and tap 48 (mu = 1), so mu grows towards the older
// sample and a window whose newest sample has index n describes the interval
// starting at sample n - 47.
//
// A plain value object, used by one thread at a time.
class CanonicalTruePeakObserver
{
public:
    static constexpr int kTaps = 96;
    static constexpr int kCoefficients = 32;
    static constexpr int kIntervalTap = 47;
    static constexpr int kRefineSteps = 26;

    // Zero window and coefficients, nothing counted.
    void clear() noexcept;

    // Shifts `sample` in as the newest tap, counts it and computes the
    // coefficients of the new interval.
    void pushSample(double sample) noexcept;

    // Replaces the window by x[0..95] (newest first) and computes the
    // coefficients; the running count is left alone.
    void loadWindow(const double* newestFirst) noexcept;

    // The largest |p(mu)| on [0, 1] and where it lies: the best of the quarter
    // points, refined over the half interval around it (and over the last
    // quarter as well when the best is at mu = 0, the interval's other edge).
    void searchBestMu(double& mu, double& value) const noexcept;

    // The largest |p| on [lo, hi] by ternary search, 26 steps.
    void refine(double lo, double hi, double& mu, double& value) const noexcept;

    // |p(mu)|, by Horner's rule.
    double magnitudeAt(double mu) const noexcept;

    // Index of the newest sample pushed since clear() (-1 before the first).
    std::int64_t getRunningIndex() const noexcept { return runningIndex; }
    // True once 96 samples have been pushed: until then the window's older taps
    // are the zeros of clear(), not signal.
    bool isWindowFull() const noexcept { return fillCount >= kTaps; }
    // Position in the stream, in samples, of the point mu on the current interval.
    double positionOf(double mu) const noexcept { return (double)(runningIndex - kIntervalTap) - mu; }

    const double* getCoefficients() const noexcept { return coefficients; }

private:
    void computeCoefficients() noexcept;

    alignas(32) double window[kTaps]{};
    double coefficients[kCoefficients]{};
    std::int64_t runningIndex = -1;
    int fillCount = 0;
};
} // namespace kestrano::dsp
