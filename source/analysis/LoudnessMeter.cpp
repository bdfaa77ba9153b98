/*
 * Turns each finished 100 ms block of K-weighted squares into momentary and short-term powers:
 * completeBlock pushes the block into both rings and, once a ring is full, appends its mean to
 * that ring's history, which prepare must have sized.
 */
#include "analysis/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace kestrano::dsp
{
void LoudnessMeter::prepare(double sampleRate)
{
    filter.prepare(sampleRate);
    // 100 ms blocks, rounded half away from zero.
    blockSamples = std::max(1, (int)std::lround(0.1 * sampleRate));
    momentaryHistory.assign((size_t)kHistoryCapacity, 0.0f);
    shortTermHistory.assign((size_t)kHistoryCapacity, 0.0f);
    reset();
}

void LoudnessMeter::reset() noexcept
{
    filter.reset();
    current = {};
    momentaryRing = {};
    shortTermRing = {};
    momentaryCount = shortTermCount = 0;
    overflowed = false;
}

void LoudnessMeter::completeBlock() noexcept
{
    momentaryRing.push(current);
    shortTermRing.push(current);

    if (shortTermCount >= (int)shortTermHistory.size())
        overflowed = true;
    else if (shortTermRing.filled == kShortTermBlocks)
        append(shortTermHistory, shortTermCount, shortTermRing.meanPower());

    current = {};

    if (momentaryCount >= (int)momentaryHistory.size())
        overflowed = true;
    else if (momentaryRing.filled == kMomentaryBlocks)
        append(momentaryHistory, momentaryCount, momentaryRing.meanPower());
}

void LoudnessMeter::append(std::vector<float>& history, int& count, double value) noexcept
{
    // A negative mean is the ring's sign that it counted no samples, so nothing is stored and the
    // count stays put.
    if (value < 0.0)
        return;
    history[(size_t)count++] = (float)value;
}
} // namespace kestrano::dsp
