#include "dsp/NonFiniteGuard.h"
#include "support/AwkwardSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using SorvantaDSP::NonFiniteGuard;
using testhelpers::awkwardSamples;
using testhelpers::sameBits;

// The check reads four samples at a time and the rest one by one: it must answer as the plain
// definition does, whatever the length and wherever the bad sample sits.
TEST(NonFiniteGuard, FindsAndReplacesLikeThePlainDefinition)
{
    std::mt19937 random(9);
    for (int length = 0; length < 40; ++length)
    {
        for (int repeat = 0; repeat < 20; ++repeat)
        {
            auto samples = awkwardSamples(random, length);
            const bool expected =
                std::any_of(samples.begin(), samples.end(), [](float x) { return !std::isfinite(x); });
            ASSERT_EQ(NonFiniteGuard::containsNonFinite(samples.data(), length), expected) << length;

            const auto original = samples;
            ASSERT_EQ(NonFiniteGuard::replaceNonFinite(samples.data(), length), expected) << length;
            for (int i = 0; i < length; ++i)
            {
                const float x = original[(size_t)i];
                ASSERT_TRUE(sameBits(samples[(size_t)i], std::isfinite(x) ? x : 0.0f)) << length << ", " << i;
            }
        }

        // One bad sample among finite ones, at every position: the vector body and the tail both see it.
        for (int at = 0; at < length; ++at)
            for (const float bad :
                 {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()})
            {
                std::vector<float> samples((size_t)length, std::numeric_limits<float>::max());
                samples[(size_t)at] = bad;
                ASSERT_TRUE(NonFiniteGuard::containsNonFinite(samples.data(), length))
                    << length << ", " << at;
                samples[(size_t)at] = 0.5f;
                ASSERT_FALSE(NonFiniteGuard::containsNonFinite(samples.data(), length))
                    << length << ", " << at;
            }
    }
}

TEST(NonFiniteGuard, ABufferIsGuardedOnEveryChannel)
{
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    EXPECT_FALSE(NonFiniteGuard::replaceNonFinite(buffer));

    buffer.setSample(0, 3, 0.25f);
    buffer.setSample(1, 63, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(NonFiniteGuard::replaceNonFinite(buffer));
    EXPECT_EQ(buffer.getSample(0, 3), 0.25f);
    EXPECT_EQ(buffer.getSample(1, 63), 0.0f);
    EXPECT_FALSE(NonFiniteGuard::replaceNonFinite(buffer));
}
