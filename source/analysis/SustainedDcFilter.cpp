/*
 * Runs, per channel, a cascade of three moving averages, each stage keeping a ring of L samples,
 * the running sum of the ring and a count of its non-zero entries. prepare() sizes every ring from
 * the window and rate and then zeroes it. push() passes a sample through the channel's stages in
 * order, so each stage's average is the next stage's input.
 */
#include "analysis/SustainedDcFilter.h"

#include <algorithm>
#include <cmath>

namespace kestrano::dsp
{
namespace
{
constexpr double kFloor = 1.0e-20;
} // namespace

void SustainedDcFilter::prepare(double windowSeconds, double sampleRate)
{
    if (!(std::isfinite(windowSeconds) && windowSeconds > 0.0 && std::isfinite(sampleRate) &&
          sampleRate > 0.0))
    {
        release();
        return;
    }
    // Example: T = 0.3 s at 48000 Hz gives 14400 / 3 = 4800 per stage; a product that rounds to 0
    // is lifted to 1, so a valid window never turns the filter off.
    length = std::max<std::int64_t>(1, std::llround(windowSeconds * sampleRate / kStages));
    for (auto& channel : stages)
        for (auto& stage : channel)
            stage.ring.assign((size_t)length, 0.0);
    clear();
}

void SustainedDcFilter::release()
{
    for (auto& channel : stages)
        for (auto& stage : channel)
            stage = {};
    length = 0;
}

void SustainedDcFilter::clear() noexcept
{
    for (auto& channel : stages)
        for (auto& stage : channel)
        {
            std::fill(stage.ring.begin(), stage.ring.end(), 0.0);
            stage.index = 0;
            stage.sum = 0.0;
            stage.nonZero = 0;
        }
}

double SustainedDcFilter::push(int channel, double x) noexcept
{
    if (length == 0 || channel < 0 || channel >= kChannels)
        return 0.0;
    double v = x;
    for (auto& stage : stages[channel])
        v = pushStage(stage, v);
    return v;
}

double SustainedDcFilter::pushStage(Stage& stage, double v) const noexcept
{
    // NaN compares unequal to 0 too, so it counts as non-zero.
    const double old = stage.ring[stage.index];
    // The oldest value leaves the count and the sum before the new one enters, so the sum always
    // covers exactly the L stored values.
    if (old != 0.0)
        --stage.nonZero;
    stage.sum -= old;

    stage.ring[stage.index] = v;
    if (v != 0.0)
        ++stage.nonZero;
    stage.sum += v;
    if (++stage.index == (size_t)length)
        stage.index = 0;

    // With every stored value zero, the sum is set to exactly 0, dropping the rounding residue
    // that repeated adds and subtracts leave behind.
    if (stage.nonZero == 0)
    {
        stage.sum = 0.0;
        return 0.0;
    }
    const double average = stage.sum / (double)length;
    // Averages whose magnitude is below kFloor are reported as 0.
    return std::abs(average) < kFloor ? 0.0 : average;
}
} // namespace kestrano::dsp
