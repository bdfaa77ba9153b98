#pragma once

namespace kestrano::dsp
{
// A cheap, guaranteed upper bound of the true peak of every interval of a
// block, so that only intervals able to beat a running maximum need the exact
// (and 30 times dearer) search of CanonicalTruePeakObserver.
//
// Per interval the waveform is approximated by the degree-4 polynomial that
// matches it at mu = 0, 1/4, 1/2, 3/4 and 1; the magnitude of that polynomial
// is bounded through its Bernstein control points (split twice), and the
// approximation's error by kMargin times the largest sample magnitude of the
// window (kMargin bounds the sum over the taps of the weights' approximation
// errors).
//
// Stateless; any thread.
class CanonicalTruePeakScreen
{
public:
    static constexpr int kHistory = 95;
    static constexpr double kMargin = 0.00955429439606529;

    // For `count` >= 1 new samples x[0..count-1], preceded in memory by 95
    // samples of history (x[-95..-1] must be readable), writes bounds[j]: an
    // upper bound of the true peak of the interval that a window whose newest
    // sample is x[j] describes (between x[j-48] and x[j-47]). `scratch` holds
    // scratchSize(count) doubles.
    static void upperBoundBlock(const double* x, int count, double* bounds, double* scratch) noexcept;

    static constexpr int scratchSize(int count) noexcept { return 2 * (count + kHistory); }
};

namespace detail
{
// Upper bound of the magnitude on [0, 1] of the degree-4 Bernstein polynomial
// with control points points[0..4]: the largest control point magnitude after
// splitting the polygon in halves `depth` times.
double supAbsBernstein(const double* points, int depth) noexcept;
} // namespace detail
} // namespace kestrano::dsp
