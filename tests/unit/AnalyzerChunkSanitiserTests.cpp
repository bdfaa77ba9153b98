/*
 * Checks ChunkSanitiser's stereo and mono routines against a scalar reference definition. Every
 * non-finite input must come out as zero, and finite samples must pass through bit for bit. The
 * stereo mix must be half the sum of the two sanitised channels. Each peak must be the running
 * maximum of absolute sanitised values, starting from the value passed in.
 */
#include "analysis/ChunkSanitiser.h"
#include "support/AwkwardSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using kestrano::dsp::ChunkSanitiser;
using testhelpers::awkwardSamples;
using testhelpers::sameBits;

namespace
{
// Reference rule: NaN and both infinities become 0, and every finite value, signed zero included,
// is returned unchanged.
float plainSanitised(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}
} // namespace

TEST(AnalyzerChunkSanitiser, CopiesReplacesAndMeasuresLikeThePlainDefinition)
{
    // A fixed seed makes any failing length and index reproducible.
    std::mt19937 random(5);
    // Lengths around the vector width, so both the vector body and the sample-by-sample tail are covered.
    for (int length = 0; length < 40; ++length)
    {
        const auto left = awkwardSamples(random, length), right = awkwardSamples(random, length);
        std::vector<float> outLeft((size_t)length), outRight((size_t)length), mix((size_t)length),
            outMono((size_t)length);
        // The left peak starts at 0.25, so a chunk quieter than that must leave it at 0.25 rather
        // than lower it.
        float peaks[2]{0.25f, 0.0f};
        ChunkSanitiser::sanitiseStereo(left.data(), right.data(), outLeft.data(), outRight.data(), mix.data(),
                                       length, peaks);
        // The mono form takes its starting peak as an argument and returns the updated peak
        // instead of writing through an array.
        const float monoPeak = ChunkSanitiser::sanitise(left.data(), outMono.data(), length, 0.0f);

        float expectedPeaks[2]{0.25f, 0.0f}, expectedMonoPeak = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            const float l = plainSanitised(left[(size_t)i]), r = plainSanitised(right[(size_t)i]);
            EXPECT_TRUE(sameBits(outLeft[(size_t)i], l)) << length << ", " << i;
            EXPECT_TRUE(sameBits(outRight[(size_t)i], r)) << length << ", " << i;
            EXPECT_TRUE(sameBits(outMono[(size_t)i], l)) << length << ", " << i;
            // The expected mix is built from sanitised values, so a NaN on one side yields half
            // the other side, not NaN.
            EXPECT_TRUE(sameBits(mix[(size_t)i], (l + r) * 0.5f)) << length << ", " << i;
            expectedPeaks[0] = std::max(expectedPeaks[0], std::abs(l));
            expectedPeaks[1] = std::max(expectedPeaks[1], std::abs(r));
            expectedMonoPeak = std::max(expectedMonoPeak, std::abs(l));
        }
        EXPECT_EQ(peaks[0], expectedPeaks[0]) << length;
        EXPECT_EQ(peaks[1], expectedPeaks[1]) << length;
        EXPECT_EQ(monoPeak, expectedMonoPeak) << length;
    }
}
