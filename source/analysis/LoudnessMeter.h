#pragma once

#include "analysis/KWeightingFilter.h"

#include <cstddef>
#include <limits>
#include <vector>

namespace kestrano::dsp
{
// K-weighted power of the output in 100 ms blocks, kept as two histories:
// momentary (over the latest 400 ms) and short-term (over the latest 3 s).
// Values are channel-summed mean squares (powers), not dB. Each history holds
// at most 144000 values (4 hours); a full history stops and raises a flag.
class LoudnessMeter
{
public:
    static constexpr int kMomentaryBlocks = 4;
    static constexpr int kShortTermBlocks = 30;
    static constexpr int kHistoryCapacity = 144000;

    // Allocates the histories; message thread.
    void prepare(double sampleRate);
    // Audio thread: empties histories and rings without releasing memory.
    void reset() noexcept;

    // Fed by a caller that measures other things in the same pass: beginChunk() once per chunk, then
    // runs of at most samplesToBlockEnd() samples each, calling `perSample(i)` for every sample of the run
    // in order. `right` may equal `left` for a mono stream.
    void beginChunk() noexcept { filter.restartNonFiniteChannels(); }
    int samplesToBlockEnd() const noexcept
    {
        return blockSamples > 0 ? blockSamples - current.count : std::numeric_limits<int>::max();
    }
    template <typename PerSample>
    SORVANTA_ALWAYS_INLINE void processRun(const float* left, const float* right, int numSamples,
                                           PerSample&& perSample) noexcept
    {
        if (blockSamples <= 0)
        {
            for (int i = 0; i < numSamples; ++i)
                perSample(i);
            return;
        }
        filter.processStereoSquares(left, right, numSamples, current.left, current.right, perSample);
        current.count += numSamples;
        if (current.count >= blockSamples)
            completeBlock();
    }

    const KWeightingFilter& getFilter() const noexcept { return filter; }
    int getBlockSamples() const noexcept { return blockSamples; }

    // Writer thread only.
    int getMomentaryCount() const noexcept { return momentaryCount; }
    int getShortTermCount() const noexcept { return shortTermCount; }
    float getMomentary(int index) const noexcept { return momentaryHistory[(std::size_t)index]; }
    float getShortTerm(int index) const noexcept { return shortTermHistory[(std::size_t)index]; }
    bool hasOverflowed() const noexcept { return overflowed; }

private:
    struct BlockSums
    {
        double left = 0.0, right = 0.0;
        int count = 0;
    };

    template <int Slots> struct Ring
    {
        BlockSums slots[Slots]{};
        int writeIndex = 0;
        int filled = 0;

        void push(const BlockSums& sums) noexcept
        {
            slots[writeIndex] = sums;
            writeIndex = (writeIndex + 1) % Slots;
            filled = filled < Slots ? filled + 1 : Slots;
        }
        // Mean channel-summed power over all slots, or a negative value when
        // nothing was counted.
        double meanPower() const noexcept
        {
            double sum = 0.0;
            long long count = 0;
            for (const auto& slot : slots)
            {
                sum += slot.left + slot.right;
                count += slot.count;
            }
            return count > 0 ? sum / (double)count : -1.0;
        }
    };

    void completeBlock() noexcept;
    static void append(std::vector<float>& history, int& count, double value) noexcept;

    KWeightingFilter filter;
    int blockSamples = 0;
    BlockSums current;
    Ring<kMomentaryBlocks> momentaryRing;
    Ring<kShortTermBlocks> shortTermRing;
    std::vector<float> momentaryHistory, shortTermHistory;
    int momentaryCount = 0, shortTermCount = 0;
    bool overflowed = false;
};
} // namespace kestrano::dsp
