#include "analysis/CanonicalTruePeakScreen.h"

#include "analysis/CanonicalTruePeakTables.h"

#include <algorithm>
#include <cmath>

namespace kestrano::dsp
{
namespace
{
constexpr int kWindow = CanonicalTruePeakScreen::kHistory + 1;
constexpr int kControlPoints = 5;
constexpr int kSplitDepth = 2;

// M[j] = max |y[i]| over i = j..j+95 for j = 0..count-1, where y holds
// count + 95 samples: prefix and suffix maxima over segments of 96, so a
// window (which spans at most two segments) takes one comparison.
void runningMaxima(const double* y, int count, double* maxima, double* scratch) noexcept
{
    const int length = count + CanonicalTruePeakScreen::kHistory;
    double* prefix = scratch;
    double* suffix = scratch + length;
    for (int i = 0; i < length; ++i)
    {
        const double magnitude = std::abs(y[i]);
        prefix[i] = i % kWindow == 0 ? magnitude : std::max(prefix[i - 1], magnitude);
    }
    for (int i = length - 1; i >= 0; --i)
    {
        const double magnitude = std::abs(y[i]);
        const bool segmentEnd = i % kWindow == kWindow - 1 || i == length - 1;
        suffix[i] = segmentEnd ? magnitude : std::max(suffix[i + 1], magnitude);
    }
    for (int j = 0; j < count; ++j)
        maxima[j] = std::max(suffix[j], prefix[j + kWindow - 1]);
}

void controlPoints(const double* oldestFirst, double (&points)[kControlPoints]) noexcept
{
    for (int r = 0; r < kControlPoints; ++r)
        points[r] = detail::dotWithRow(detail::kReversed[r], oldestFirst);
}
} // namespace

void CanonicalTruePeakScreen::upperBoundBlock(const double* x, int count, double* bounds,
                                              double* scratch) noexcept
{
    const double* oldest = x - kHistory;
    // The maxima go to `bounds` first; each is read once, just before its bound
    // replaces it.
    runningMaxima(oldest, count, bounds, scratch);
    for (int j = 0; j < count; ++j)
    {
        double points[kControlPoints];
        controlPoints(oldest + j, points);
        bounds[j] = bounds[j] * kMargin + detail::supAbsBernstein(points, kSplitDepth);
    }
}

namespace detail
{
double supAbsBernstein(const double* points, int depth) noexcept
{
    if (depth < 1)
    {
        double largest = 0.0;
        for (int i = 0; i < kControlPoints; ++i)
            largest = std::max(largest, std::abs(points[i]));
        return largest;
    }

    // de Casteljau at t = 1/2: the left polygon takes the first point of every
    // level, the right one the last, and together they describe the same curve.
    double levels[kControlPoints][kControlPoints];
    for (int i = 0; i < kControlPoints; ++i)
        levels[0][i] = points[i];
    for (int level = 1; level < kControlPoints; ++level)
        for (int i = 0; i < kControlPoints - level; ++i)
            levels[level][i] = 0.5 * (levels[level - 1][i] + levels[level - 1][i + 1]);

    double left[kControlPoints], right[kControlPoints];
    for (int level = 0; level < kControlPoints; ++level)
    {
        left[level] = levels[level][0];
        right[kControlPoints - 1 - level] = levels[level][kControlPoints - 1 - level];
    }
    return std::max(supAbsBernstein(left, depth - 1), supAbsBernstein(right, depth - 1));
}
} // namespace detail
} // namespace kestrano::dsp
