#include "analysis/ComplexBinLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace binLevels = kestrano::dsp::binLevels;

namespace
{
constexpr float kReference = 2048.0f;
constexpr float kFloorDb = -100.0f;

// The level the bins stand for, in double precision.
double exactLevel(float re, float im)
{
    const double power = (double)re * re + (double)im * im;
    if (power <= 0.0)
        return kFloorDb;
    return std::max(10.0 * std::log10(power / ((double)kReference * kReference)), (double)kFloorDb);
}

// What the plain single-precision formula may be off by: a few roundings of the result, plus those of the
// magnitude carried through the logarithm.
double tolerance(double levelDb)
{
    const double resultRounding = std::abs(levelDb) * std::numeric_limits<float>::epsilon();
    const double magnitudeRounding = 20.0 / std::log(10.0) * std::numeric_limits<float>::epsilon();
    return 4.0 * resultRounding + 2.0 * magnitudeRounding;
}

std::vector<float> toInterleaved(const std::vector<std::pair<float, float>>& bins)
{
    std::vector<float> interleaved;
    for (const auto& [re, im] : bins)
    {
        interleaved.push_back(re);
        interleaved.push_back(im);
    }
    return interleaved;
}

std::vector<float> levelsOf(const std::vector<std::pair<float, float>>& bins, binLevels::Method method)
{
    const auto interleaved = toInterleaved(bins);
    std::vector<float> levels(bins.size(), 12345.0f);
    binLevels::complexBinsToDecibels(interleaved.data(), levels.data(), (int)bins.size(), kReference,
                                     kFloorDb, method);
    return levels;
}

// Every way this processor can compute the levels, the plain formula included.
std::vector<binLevels::Method> availableMethods()
{
    std::vector<binLevels::Method> methods;
    for (const auto method : {binLevels::Method::plain, binLevels::Method::sse2, binLevels::Method::avx2})
        if (binLevels::isAvailable(method))
            methods.push_back(method);
    return methods;
}

// Bins at every level from well below the floor to far above full scale, at random phases and mantissas.
std::vector<std::pair<float, float>> sweep(double lowestDb, double highestDb, int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> level(lowestDb, highestDb), phase(0.0, 6.283185307179586);
    std::vector<std::pair<float, float>> bins;
    for (int i = 0; i < count; ++i)
    {
        const double magnitude = kReference * std::pow(10.0, level(random) / 20.0);
        const double angle = phase(random);
        bins.emplace_back((float)(magnitude * std::cos(angle)), (float)(magnitude * std::sin(angle)));
    }
    return bins;
}
} // namespace

TEST(AnalyzerBinLevels, MatchTheExactLevelOverTheWholeRange)
{
    // Levels from below the floor up to 700 dB above full scale (bins near the float limit), in frames of
    // a length that also leaves a few bins over for the plain tail.
    for (const auto& [lowest, highest] :
         {std::pair{-130.0, 20.0}, std::pair{-30.0, 3.0}, std::pair{-110.0, 700.0}})
    {
        const auto bins = sweep(lowest, highest, 100003, 7);
        for (const auto method : availableMethods())
        {
            const auto levels = levelsOf(bins, method);
            for (size_t i = 0; i < bins.size(); ++i)
            {
                const double expected = exactLevel(bins[i].first, bins[i].second);
                const double error = std::abs(levels[i] - expected);
                ASSERT_LE(error, tolerance(expected))
                    << "method " << (int)method << ", bin " << bins[i].first << ", " << bins[i].second;
            }
        }
    }
}

TEST(AnalyzerBinLevels, EmptyAndVanishingBinsSitExactlyOnTheFloor)
{
    const float tiny = std::numeric_limits<float>::denorm_min();
    std::vector<std::pair<float, float>> bins{{0.0f, 0.0f},         {-0.0f, 0.0f},
                                              {tiny, 0.0f},         {0.0f, -tiny},
                                              {1.0e-20f, 1.0e-20f}, {kReference * 1.0e-5f * 0.999f, 0.0f}};
    bins.resize(19, {0.0f, 0.0f});
    for (const auto method : availableMethods())
        for (float level : levelsOf(bins, method))
            EXPECT_EQ(level, kFloorDb) << "method " << (int)method;
}

TEST(AnalyzerBinLevels, BinsBeyondTheVectorRangeKeepThePlainResult)
{
    // A frame with one bin near the float limit and one that overflowed to infinity still reads every other
    // bin correctly; the overflowed bin reads as infinitely loud, not as a number.
    const float huge = std::numeric_limits<float>::max() / 2.0f;
    const float infinity = std::numeric_limits<float>::infinity();
    std::vector<std::pair<float, float>> bins;
    for (int i = 0; i < 16; ++i)
        bins.emplace_back(kReference / (float)(i + 1), kReference * 0.5f);
    bins[9] = {huge, huge};
    bins[13] = {infinity, 0.0f};
    for (const auto method : availableMethods())
    {
        const auto levels = levelsOf(bins, method);
        for (size_t i = 0; i < bins.size(); ++i)
        {
            if (i != 13)
            {
                EXPECT_NEAR(levels[i], exactLevel(bins[i].first, bins[i].second), 1.0e-4)
                    << "method " << (int)method << ", bin " << i;
            }
        }
        EXPECT_EQ(levels[13], infinity) << "method " << (int)method;
    }
}
