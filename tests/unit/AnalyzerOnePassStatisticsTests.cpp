// The output statistics measure level, correlation, DC, crest factor and loudness in one pass over each
// chunk; these tests hold that pass against the plain per-measurement formulas, sample by sample.
#include "analysis/OutputStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using kestrano::dsp::CrestFactorMeter;
using kestrano::dsp::KWeightingFilter;
using kestrano::dsp::OutputStatistics;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kMaxBlock = 512;
// 4800 samples is 100 ms at 48 kHz, the block the loudness powers are summed over; kMaxBlock is
// the size passed to prepare, which no chunk exceeds, though whole blocks run up to twice that.
constexpr int kLoudnessBlock = 4800;

// Noise in stretches of different character: ordinary levels, clipped full scale, values small enough for
// the DC estimate to snap to zero, silence, and a DC offset.
std::vector<float> varied(std::mt19937& random, int length)
{
    // Each stretch lasts 100 to 6000 samples; gain 10^−level spans 1 down to 1e−6 for levels 0 to
    // 6.
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::uniform_int_distribution<int> stretch(100, 6000), kind(0, 4), level(0, 6);
    std::vector<float> samples;
    while ((int)samples.size() < length)
    {
        const int type = kind(random), n = stretch(random);
        const float gain = std::pow(10.0f, -(float)level(random));
        for (int i = 0; i < n; ++i)
        {
            const float x = noise(random);
            switch (type)
            {
            case 0:
                samples.push_back(gain * x);
                break;
            case 1:
                samples.push_back(std::clamp(1.5f * x, -1.0f, 1.0f));
                break;
            case 2:
                // At around 1e−23 the one-pole DC estimate stays below the 1e−20 cutoff and snaps
                // to zero.
                samples.push_back(1.0e-23f * x);
                break;
            case 3:
                samples.push_back(0.0f);
                break;
            default:
                samples.push_back(0.25f + 0.01f * x);
                break;
            }
        }
    }
    // The last stretch usually overshoots, so the vector is cut to the exact length.
    samples.resize((size_t)length);
    return samples;
}

// The plain formulas, one sample at a time.
struct Reference
{
    KWeightingFilter filter;
    CrestFactorMeter crest;
    // exp(−1/(2·rate)) is the per-sample factor of a one-pole with a 2 s time constant.
    double dcCoefficient = std::exp(-1.0 / (2.0 * kRate));
    double dc[2]{};
    double blockSum[2]{};
    int blockCount = 0;
    std::vector<double> blockPowers; // channel-summed sums of squares of each 100 ms block
    float leftRight = 0.0f, leftLeft = 0.0f, rightRight = 0.0f;

    Reference()
    {
        filter.prepare(kRate);
        crest.prepare(kLoudnessBlock);
    }

    void block(const float* left, const float* right, int n, bool stereo)
    {
        crest.process(left, right, n, stereo);
        double lr = 0.0, ll = 0.0, rr = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double x = left[i], y = right[i];
            lr += x * y;
            ll += x * x;
            rr += y * y;
            for (int c = 0; c < 2; ++c)
            {
                const double input = c == 0 ? x : y;
                dc[c] = dcCoefficient * dc[c] + (1.0 - dcCoefficient) * input;
                // Magnitudes under 1e−20 are set to 0; expectClose would fail on any tiny leftover
                // against an exact 0, so the statistics must snap the same way.
                dc[c] = std::abs(dc[c]) < 1.0e-20 ? 0.0 : dc[c];
                // The filter is fed the float samples, so both sides see identical input.
                const double weighted = filter.processSample(c, c == 0 ? left[i] : right[i]);
                blockSum[c] += weighted * weighted;
            }
            // Loudness blocks close every 4800 samples regardless of the caller's block lengths,
            // so one loudness block can span several pushes.
            if (++blockCount == kLoudnessBlock)
            {
                blockPowers.push_back(blockSum[0] + blockSum[1]);
                blockSum[0] = blockSum[1] = 0.0;
                blockCount = 0;
            }
        }
        // One smoothing step per block, with a 100 ms time constant scaled by the block length: n
        // = 480 gives k = 1 − e^−0.1 ≈ 0.095.
        const double k = 1.0 - std::exp(-(double)n / kRate / 0.1);
        leftRight += (float)((lr / n - leftRight) * k);
        leftLeft += (float)((ll / n - leftLeft) * k);
        rightRight += (float)((rr / n - rightRight) * k);
    }

    // Mean per-sample power of the blocks ending at lastBlock; both channels stay summed, so the
    // divisor counts samples but not channels.
    double meanPower(int lastBlock, int blocks) const
    {
        double sum = 0.0;
        for (int b = lastBlock - blocks + 1; b <= lastBlock; ++b)
            sum += blockPowers[(size_t)b];
        return sum / ((double)blocks * kLoudnessBlock);
    }
};

void expectClose(double actual, double expected, double relative, const char* what, int block)
{
    // The tiny absolute term lets an expected 0, such as a snapped DC estimate or silence, be
    // matched exactly.
    EXPECT_NEAR(actual, expected, relative * std::abs(expected) + 1.0e-30)
        << what << " after block " << block;
}

void runAgainstReference(bool stereo, unsigned seed)
{
    std::mt19937 random(seed);
    const int length = (int)(3.6 * kRate);
    const auto left = varied(random, length);
    const auto right = stereo ? varied(random, length) : left;

    OutputStatistics statistics;
    statistics.prepare(kRate, kMaxBlock);
    Reference reference;
    // Block lengths of 1 to 1024 cover both blocks shorter than a chunk and blocks that need
    // several chunks.
    std::uniform_int_distribution<int> blockLength(1, 2 * kMaxBlock);

    for (int start = 0, block = 0; start < length; ++block)
    {
        const int n = std::min(blockLength(random), length - start);
        // Each block runs beginBlock, then chunks at increasing offsets that sum to n, then
        // finishBlock with the block's full length.
        statistics.beginBlock();
        // Chunks of random length inside the block, none longer than the prepared size.
        for (int offset = 0; offset < n;)
        {
            const int chunk = std::min(n - offset, std::uniform_int_distribution<int>(1, kMaxBlock)(random));
            const float* l = left.data() + start + offset;
            statistics.processChunk(l, stereo ? right.data() + start + offset : l, chunk, offset);
            offset += chunk;
        }
        statistics.finishBlock(n, stereo ? 2 : 1, 0.0);
        reference.block(left.data() + start, right.data() + start, n, stereo);
        start += n;

        expectClose(statistics.getDcEstimate(0), reference.dc[0], 1.0e-12, "left DC", block);
        expectClose(statistics.getDcEstimate(1), reference.dc[1], 1.0e-12, "right DC", block);
        expectClose(statistics.getCrestFactorDb(), reference.crest.getCrestFactorDb(), 1.0e-6, "crest",
                    block);
        expectClose(statistics.getCorrelationLR(), reference.leftRight, 1.0e-5, "E[LR]", block);
        expectClose(statistics.getCorrelationLL(), reference.leftLeft, 1.0e-5, "E[LL]", block);
        expectClose(statistics.getCorrelationRR(), reference.rightRight, 1.0e-5, "E[RR]", block);
        // Stops at the first failing block, since every later block would inherit the drift and
        // repeat the failure.
        if (::testing::Test::HasFailure())
            return;
    }

    const auto& loudness = statistics.getLoudness();
    const int blocks = (int)reference.blockPowers.size();
    // 3.6 s is 172,800 samples, 36 full blocks: momentary values need 4 blocks (400 ms), giving
    // 33, and short-term values need 30 blocks (3 s), giving 7.
    ASSERT_EQ(loudness.getMomentaryCount(), blocks - 3);
    ASSERT_EQ(loudness.getShortTermCount(), blocks - 29);
    for (int i = 0; i < loudness.getMomentaryCount(); ++i)
        expectClose(loudness.getMomentary(i), reference.meanPower(i + 3, 4), 1.0e-6, "momentary", i);
    for (int i = 0; i < loudness.getShortTermCount(); ++i)
        expectClose(loudness.getShortTerm(i), reference.meanPower(i + 29, 30), 1.0e-6, "short-term", i);
}
} // namespace

TEST(AnalyzerOnePassStatistics, StereoMatchesThePlainFormulasAtAnyChunking)
{
    runAgainstReference(true, 11);
}

TEST(AnalyzerOnePassStatistics, MonoMatchesThePlainFormulasAtAnyChunking)
{
    runAgainstReference(false, 12);
}
