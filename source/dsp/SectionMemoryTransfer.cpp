#include "dsp/SectionMemoryTransfer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace SorvantaDSP
{
namespace
{
using Matrix = std::array<std::array<double, 2>, 2>;
using Vector = std::array<double, 2>;

// Directions of the memory that white noise excites less than this, relative to the strongest, carry
// nothing the estimate can use (a flat section's leftover, rounding).
constexpr double kRankTolerance = 1e-10;

// A second-order section in coordinates where its memory is the next output and that output's slope
// divided by the section's own frequency scale. Both stay of the order of the signal however close
// the poles sit to z = 1, and the recursion is the identity plus a small step, so the covariance
// arithmetic below keeps its precision where the section's own coefficients would cancel.
struct ScaledForm
{
    double scale = 1.0;
    double onePlusA1 = 1.0;
    Matrix step{};  // recursion minus the identity
    Vector input{}; // how one input sample enters the memory
};

ScaledForm scaledForm(const BiquadSection& c) noexcept
{
    // 1 + a1 + a2 and 1 - a1 + a2 are positive for every stable section; their ratio is the square of
    // the analog prototype's corner in the units the bilinear transform maps to tan(w / 2).
    const double sumAtDc = (1.0 + c.a2) + c.a1;
    const double sumAtNyquist = (1.0 + c.a2) - c.a1;
    ScaledForm form;
    form.scale = std::sqrt(std::max(sumAtDc, 1e-300) / std::max(sumAtNyquist, 1e-300));
    form.onePlusA1 = 1.0 + c.a1;
    form.step = {{{0.0, form.scale}, {-sumAtDc / form.scale, -(2.0 + c.a1)}}};
    const double first = c.b1 - c.a1 * c.b0;
    const double second = c.b2 - c.a2 * c.b0;
    form.input = {first, (second - form.onePlusA1 * first) / form.scale};
    return form;
}

// Solves X = (I + after) X (I + before)^T + Q: the stationary covariance between the memories of two
// recursions driven by the same unit white noise. Written with the small steps, not the recursions
// themselves, so nothing of the order of 1 cancels; both steps have a zero in their top-left corner.
bool solveStationaryCovariance(const Matrix& after, const Matrix& before, const Matrix& q, Matrix& x) noexcept
{
    const double p = after[0][1], g = after[1][0], r = after[1][1];
    const double u = before[0][1], v = before[1][0], w = before[1][1];
    // Columns: x00, x01, x10, x11, right-hand side; rows: the equations for entries 00, 01, 10, 11.
    double system[4][5] = {{0.0, u, p, u * p, -q[0][0]},
                           {v, w, v * p, p * (1.0 + w), -q[0][1]},
                           {g, u * g, r, u * (1.0 + r), -q[1][0]},
                           {v * g, g * (1.0 + w), v * (1.0 + r), r + w + r * w, -q[1][1]}};

    for (int column = 0; column < 4; ++column)
    {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::abs(system[row][column]) > std::abs(system[pivot][column]))
                pivot = row;
        if (!(std::abs(system[pivot][column]) > 0.0))
            return false;
        if (pivot != column)
            for (int k = column; k < 5; ++k)
                std::swap(system[pivot][k], system[column][k]);
        const double reciprocal = 1.0 / system[column][column];
        for (int row = column + 1; row < 4; ++row)
        {
            const double factor = system[row][column] * reciprocal;
            for (int k = column + 1; k < 5; ++k)
                system[row][k] -= factor * system[column][k];
        }
    }
    double solution[4];
    for (int row = 3; row >= 0; --row)
    {
        double sum = system[row][4];
        for (int k = row + 1; k < 4; ++k)
            sum -= system[row][k] * solution[k];
        solution[row] = sum / system[row][row];
    }
    x = {{{solution[0], solution[1]}, {solution[2], solution[3]}}};
    return std::isfinite(solution[0]) && std::isfinite(solution[1]) && std::isfinite(solution[2]) &&
           std::isfinite(solution[3]);
}

// The same for one recursion with itself, whose covariance is symmetric: three unknowns.
bool solveStationaryCovariance(const Matrix& step, const Vector& input, Matrix& x) noexcept
{
    const double p = step[0][1], g = step[1][0], r = step[1][1];
    // Columns: x00, x01 (= x10), x11, right-hand side; rows: the equations for entries 00, 01, 11.
    double system[3][4] = {{0.0, 2.0 * p, p * p, -input[0] * input[0]},
                           {g, r + g * p, p * (1.0 + r), -input[0] * input[1]},
                           {g * g, 2.0 * g * (1.0 + r), r * (2.0 + r), -input[1] * input[1]}};
    for (int column = 0; column < 3; ++column)
    {
        int pivot = column;
        for (int row = column + 1; row < 3; ++row)
            if (std::abs(system[row][column]) > std::abs(system[pivot][column]))
                pivot = row;
        if (!(std::abs(system[pivot][column]) > 0.0))
            return false;
        if (pivot != column)
            for (int k = column; k < 4; ++k)
                std::swap(system[pivot][k], system[column][k]);
        const double reciprocal = 1.0 / system[column][column];
        for (int row = column + 1; row < 3; ++row)
        {
            const double factor = system[row][column] * reciprocal;
            for (int k = column + 1; k < 4; ++k)
                system[row][k] -= factor * system[column][k];
        }
    }
    const double x11 = system[2][3] / system[2][2];
    const double x01 = (system[1][3] - system[1][2] * x11) / system[1][1];
    const double x00 = (system[0][3] - system[0][1] * x01 - system[0][2] * x11) / system[0][0];
    x = {{{x00, x01}, {x01, x11}}};
    return std::isfinite(x00) && std::isfinite(x01) && std::isfinite(x11);
}

// Inverse of a covariance on the directions the noise reaches; nothing on the others.
Matrix pseudoInverse(const Matrix& p) noexcept
{
    const double a = p[0][0], b = 0.5 * (p[0][1] + p[1][0]), d = p[1][1];
    const double mean = 0.5 * (a + d);
    const double radius = std::sqrt(0.25 * (a - d) * (a - d) + b * b);
    const double largest = mean + radius;
    Matrix inverse{};
    if (!(largest > 0.0))
        return inverse;

    const double determinant = a * d - b * b;
    if (determinant > kRankTolerance * largest * largest)
    {
        inverse = {{{d / determinant, -b / determinant}, {-b / determinant, a / determinant}}};
        return inverse;
    }

    // One direction only: the eigenvector of the largest eigenvalue.
    Vector u =
        std::abs(a - largest) < std::abs(d - largest) ? Vector{largest - d, b} : Vector{b, largest - a};
    const double norm = u[0] * u[0] + u[1] * u[1];
    if (!(norm > 0.0))
        u = a >= d ? Vector{1.0, 0.0} : Vector{0.0, 1.0};
    const double scale = 1.0 / (largest * (norm > 0.0 ? norm : 1.0));
    for (size_t i = 0; i < 2; ++i)
        for (size_t j = 0; j < 2; ++j)
            inverse[i][j] = u[i] * u[j] * scale;
    return inverse;
}

Matrix multiply(const Matrix& x, const Matrix& y) noexcept
{
    Matrix product{};
    for (size_t i = 0; i < 2; ++i)
        for (size_t j = 0; j < 2; ++j)
            product[i][j] = x[i][0] * y[0][j] + x[i][1] * y[1][j];
    return product;
}

Matrix outer(const Vector& x, const Vector& y) noexcept
{
    return {{{x[0] * y[0], x[0] * y[1]}, {x[1] * y[0], x[1] * y[1]}}};
}

Vector transform(const Matrix& m, const Vector& v) noexcept
{
    return {m[0][0] * v[0] + m[0][1] * v[1], m[1][0] * v[0] + m[1][1] * v[1]};
}

double energy(const Matrix& inverseCovariance, const Vector& v) noexcept
{
    return inverseCovariance[0][0] * v[0] * v[0] +
           (inverseCovariance[0][1] + inverseCovariance[1][0]) * v[0] * v[1] +
           inverseCovariance[1][1] * v[1] * v[1];
}

// `v` scaled down, when needed, to the given energy.
Vector withinEnergy(const Matrix& inverseCovariance, Vector v, double limit) noexcept
{
    const double e = energy(inverseCovariance, v);
    if (e > limit)
    {
        const double scale = std::sqrt(std::max(0.0, limit) / e);
        v[0] *= scale;
        v[1] *= scale;
    }
    return v;
}

// How much of the change is a far move: 0 while the old memory explains the new one almost entirely,
// 1 once it leaves a tenth or more of the new memory's variance unexplained.
double farMoveWeight(double unexplainedFraction) noexcept
{
    constexpr double kFullEstimateAt = 0.1;
    return std::clamp(unexplainedFraction / kFullEstimateAt, 0.0, 1.0);
}

// The slope scale k nearest to 1 with energy(position, k x slope) <= limit, or the least energetic k
// when no k reaches the limit.
double slopeScaleWithin(const Matrix& inverseCovariance, double position, double slope, double limit) noexcept
{
    const double p = inverseCovariance[0][0];
    const double q = 0.5 * (inverseCovariance[0][1] + inverseCovariance[1][0]);
    const double r = inverseCovariance[1][1];
    // energy(k) = a k^2 + b k + c
    const double a = r * slope * slope;
    const double b = 2.0 * q * position * slope;
    const double c = p * position * position;
    if (!(a > 0.0) || a + b + c <= limit)
        return 1.0;
    const double leastEnergetic = -b / (2.0 * a);
    const double discriminant = b * b - 4.0 * a * (c - limit);
    if (!(discriminant > 0.0))
        return leastEnergetic;
    const double root = std::sqrt(discriminant) / (2.0 * a);
    // energy(1) exceeds the limit, so 1 lies outside the two roots: take the nearer one.
    return 1.0 > leastEnergetic ? leastEnergetic + root : leastEnergetic - root;
}
} // namespace

SectionMemoryTransfer SectionMemoryTransfer::between(const BiquadSection& before,
                                                     const BiquadSection& after) noexcept
{
    SectionMemoryTransfer transfer;
    if (before.order != after.order)
        return transfer;

    if (before.order != 2)
    {
        // One pole p = -a1 each, memory = the next output. Covariances b_after b_before / (1 - p_after
        // p_before), b^2 / (1 - p^2), written with e = 1 + a1 so that low corners keep their precision.
        const double inputBefore = before.b1 - before.a1 * before.b0;
        const double inputAfter = after.b1 - after.a1 * after.b0;
        if (inputBefore == 0.0 || inputAfter == 0.0)
            return transfer;
        const double eBefore = 1.0 + before.a1, eAfter = 1.0 + after.a1;
        const double ownBefore = eBefore * (2.0 - eBefore);
        const double ownAfter = eAfter * (2.0 - eAfter);
        const double cross = eAfter + eBefore - eAfter * eBefore;
        // The memory is the next output alone: it is held, and the estimate is bounded in energy as
        // for second-order sections.
        const double largestEstimate =
            std::min(1.0, std::abs(inputAfter / inputBefore) * std::sqrt(ownBefore / ownAfter));
        const double estimateGain =
            std::clamp((inputAfter / inputBefore) * (ownBefore / cross), -largestEstimate, largestEstimate);
        const double explained = ownBefore * ownAfter / (cross * cross);
        const double weight = farMoveWeight(1.0 - explained);
        const double gain = (1.0 - weight) + weight * estimateGain;
        transfer.firstOrderGain = std::isfinite(gain) ? gain : 0.0;
        return transfer;
    }

    const auto from = scaledForm(before);
    const auto to = scaledForm(after);
    Matrix ownBefore{}, ownAfter{}, cross{};
    if (!solveStationaryCovariance(from.step, from.input, ownBefore) ||
        !solveStationaryCovariance(to.step, to.input, ownAfter) ||
        !solveStationaryCovariance(to.step, from.step, outer(to.input, from.input), cross))
        return transfer;

    transfer.secondOrder = true;
    transfer.intoScaled = {{{1.0, 0.0}, {-from.onePlusA1 / from.scale, 1.0 / from.scale}}};
    transfer.outOfScaled = {{{1.0, 0.0}, {to.onePlusA1, to.scale}}};
    transfer.energyBefore = pseudoInverse(ownBefore);
    transfer.energyAfter = pseudoInverse(ownAfter);
    transfer.estimate = multiply(cross, transfer.energyBefore);

    // The part of the new memory's variance the estimate accounts for.
    const Matrix crossTransposed{{{cross[0][0], cross[1][0]}, {cross[0][1], cross[1][1]}}};
    const auto explained = multiply(transfer.estimate, crossTransposed);
    const double total = ownAfter[0][0] + ownAfter[1][1];
    const double unexplained = total > 0.0 ? 1.0 - (explained[0][0] + explained[1][1]) / total : 1.0;
    transfer.estimateWeight = farMoveWeight(unexplained);
    return transfer;
}

void SectionMemoryTransfer::apply(BiquadState& state) const noexcept
{
    if (!secondOrder)
    {
        state.s1 *= firstOrderGain;
        state.s2 = 0.0;
        return;
    }

    const auto scaled = transform(intoScaled, {state.s1, state.s2});
    const double limit = energy(energyBefore, scaled);
    // The held memory keeps the next output; only its slope gives way to the energy bound. The estimate
    // may hold no more energy than the held memory either: a memory left by a nearly flat section is
    // far more energetic than such a section's noise would make it, and the estimate, which trusts
    // that measure, would otherwise scale it up.
    const Vector held{scaled[0], scaled[1] * slopeScaleWithin(energyAfter, scaled[0], scaled[1], limit)};
    const auto estimated =
        withinEnergy(energyAfter, transform(estimate, scaled), std::min(limit, energy(energyAfter, held)));
    Vector carried{};
    for (size_t i = 0; i < 2; ++i)
        carried[i] = (1.0 - estimateWeight) * held[i] + estimateWeight * estimated[i];
    const auto memory = transform(outOfScaled, carried);
    const bool finite = std::isfinite(memory[0]) && std::isfinite(memory[1]);
    state.s1 = finite ? memory[0] : 0.0;
    state.s2 = finite ? memory[1] : 0.0;
}
} // namespace SorvantaDSP
