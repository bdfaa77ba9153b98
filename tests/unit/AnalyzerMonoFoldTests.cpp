/*
 * Checks a stereo analyzer that cuts the signal into fixed buckets and, on each closed bucket once
 * a full window has passed, records one window of level, correlation, mono-gain and fold-loss
 * figures. The expected figures are worked out here from the same test signals, so each record
 * field is held against an independent computation. Other tests follow the window sliding one
 * bucket at a time, the flag for non-finite samples, reset and its generation count, and
 * preparations that are refused. The last test covers the whole-run analyzer, where index 0
 * becomes active only with the monoFold option and blocks marked as the input pass are not folded.
 */
#include "analysis/KestranoAnalyzer.h"
#include "analysis/MonoFoldWindowAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using kestrano::dsp::MonoFoldWindowAnalyzer;

namespace
{
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
// The constructed lengths: windows of 0.05 s in buckets of 0.01 s, so 5 buckets of 480 samples.
constexpr int kBucket = 480;
// 2400 samples; at 1000 Hz one period is 48 samples, so a window holds exactly 50 periods and a
// sine's mean square is amplitude²/2, e.g. 0.125 for amplitude 0.5.
constexpr int kWindow = 5 * kBucket;

std::vector<float> tone(int length, double frequency, double amplitude, double phase = 0.0)
{
    std::vector<float> samples((size_t)length);
    for (int i = 0; i < length; ++i)
        samples[(size_t)i] = (float)(amplitude * std::sin(2.0 * kPi * frequency * i / kRate + phase));
    return samples;
}

// Takes the vector by value and returns the scaled copy, so the source signal is left as it was;
// gain 0 gives silence of equal length and −1 an inverted copy.
std::vector<float> scaled(std::vector<float> samples, float gain)
{
    for (auto& s : samples)
        s *= gain;
    return samples;
}

// Sums in double so the rounding of each float square doesn't pile up; an empty vector gives 0/0,
// a NaN.
double meanSquare(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double)v * v;
    return sum / (double)x.size();
}

// The mono sum's power against the channels' mean power, from the signals themselves.
double monoGainOf(const std::vector<float>& left, const std::vector<float>& right)
{
    // Mono is (L + R) / 2, so the ratio is (E[LL] + E[RR] + 2E[LR]) / 4 over the channel mean
    // power: 1 for identical channels, 0 inverted, 0.5 for one silent side or quadrature, and 0.1
    // for R = −0.5·L (P/16 over 0.625P).
    std::vector<float> mono(left.size());
    for (size_t i = 0; i < left.size(); ++i)
        mono[i] = (float)(((double)left[i] + right[i]) / 2.0);
    return meanSquare(mono) / ((meanSquare(left) + meanSquare(right)) / 2.0);
}
} // namespace

TEST(MonoFold, RecordsOfRelatedChannels)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const auto sine = tone(kWindow, 1000.0, 0.5); // whole periods in the window
    const auto cosine = tone(kWindow, 1000.0, 0.5, kPi / 2);
    const auto silence = scaled(sine, 0.0f);
    struct Case
    {
        const char* name;
        std::vector<float> left, right;
        bool correlationValid;
        double correlation;
        double foldLossDb;
        bool cancels;
    };
    // For the half-level inversion the mono gain works out to 0.1, about −10 dB, while its fold
    // loss is −10·log10(0.2), about 6.99 dB; the full inversion expects an infinite loss.
    const Case cases[] = {
        {"identical", sine, sine, true, 1.0, 0.0, false},
        {"inverted", sine, scaled(sine, -1.0f), true, -1.0, inf, true},
        {"one side silent", sine, silence, false, 0.0, 0.0, false},
        {"in quadrature", sine, cosine, true, 0.0, 0.0, false},
        {"inverted at half level", sine, scaled(sine, -0.5f), true, -1.0, -10.0 * std::log10(1.0 - 0.8),
         false},
    };
    for (const auto& c : cases)
    {
        MonoFoldWindowAnalyzer analyzer;
        ASSERT_TRUE(analyzer.prepare(kRate, 0.05, 0.01));
        // One call of exactly one window, starting at sample 0, closes exactly one record.
        analyzer.process(c.left.data(), c.right.data(), kWindow);
        ASSERT_EQ(analyzer.getRecordCount(), 1) << c.name;
        MonoFoldWindowAnalyzer::Window w;
        ASSERT_TRUE(analyzer.getLatestWindow(w));

        EXPECT_EQ(w.startSample, 0) << c.name;
        EXPECT_EQ(w.endSample, kWindow) << c.name;
        EXPECT_EQ(w.lengthSamples, kWindow) << c.name;
        EXPECT_NEAR(w.meanLeftSquared, meanSquare(c.left), 1e-12) << c.name;
        EXPECT_NEAR(w.meanRightSquared, meanSquare(c.right), 1e-12) << c.name;
        EXPECT_EQ(w.correlationValid, c.correlationValid) << c.name;
        EXPECT_NEAR(w.correlation, c.correlation, 1e-6) << c.name;
        ASSERT_TRUE(w.foldValid) << c.name;

        const double expectedGain = monoGainOf(c.left, c.right);
        EXPECT_NEAR(w.monoGain, expectedGain, 1e-6) << c.name;
        // Only the inverted case has a zero gain; its dB value must be exactly −infinity rather
        // than a large negative number.
        if (expectedGain > 1e-9)
        {
            EXPECT_NEAR(w.monoGainDb, 10.0 * std::log10(expectedGain), 1e-5) << c.name;
        }
        else
        {
            EXPECT_EQ(w.monoGainDb, -inf) << c.name;
        }
        // Infinite expectations are compared exactly, since EXPECT_NEAR on two infinities
        // subtracts them to NaN and fails.
        if (std::isinf(c.foldLossDb))
        {
            EXPECT_EQ(w.foldLossDb, inf) << c.name;
        }
        else
        {
            EXPECT_NEAR(w.foldLossDb, c.foldLossDb, 1e-5) << c.name;
        }
        EXPECT_EQ((w.flags & MonoFoldWindowAnalyzer::kCancelsInMono) != 0, c.cancels) << c.name;
    }
}

// Left silent, right a sine of mean square P: mono power P/4 over channel mean P/2 gives exactly
// 0.5, 10·log10(0.5) ≈ −3.0103 dB, with balance and fold loss both reading 0.
TEST(MonoFold, OneSilentChannelKeepsHalfThePowerInMono)
{
    MonoFoldWindowAnalyzer analyzer;
    ASSERT_TRUE(analyzer.prepare(kRate, 0.05, 0.01));
    const auto sine = tone(kWindow, 1000.0, 0.5);
    const std::vector<float> silence(kWindow, 0.0f);
    analyzer.process(silence.data(), sine.data(), kWindow);
    MonoFoldWindowAnalyzer::Window w;
    ASSERT_TRUE(analyzer.getLatestWindow(w));
    EXPECT_FALSE(w.leftHasPower);
    EXPECT_TRUE(w.rightHasPower);
    EXPECT_EQ(w.balance, 0.0);
    EXPECT_DOUBLE_EQ(w.monoGain, 0.5);
    EXPECT_NEAR(w.monoGainDb, -3.0103, 1e-4);
    EXPECT_EQ(w.foldLossDb, 0.0);
}

TEST(MonoFold, WindowsSlideBucketByBucketAndFlagNonFiniteSamples)
{
    MonoFoldWindowAnalyzer analyzer;
    ASSERT_TRUE(analyzer.prepare(kRate, 0.05, 0.01));
    auto left = tone(10 * kBucket, 440.0, 0.5);
    const auto right = left;
    left[(size_t)kBucket + 7] = std::numeric_limits<float>::quiet_NaN(); // in the second bucket

    // Windows end on each closed bucket from the fifth on; those holding the second bucket are flagged.
    for (int bucket = 0; bucket < 10; ++bucket)
    {
        // Each call hands over exactly one bucket of 480 samples; after bucket index b the count
        // is b − 3, so 1 after the fifth bucket and 6 after the tenth.
        analyzer.process(left.data() + bucket * kBucket, right.data() + bucket * kBucket, kBucket);
        EXPECT_EQ(analyzer.getRecordCount(), std::max(0, bucket - 3)) << bucket;
        MonoFoldWindowAnalyzer::Window w;
        if (!analyzer.getLatestWindow(w))
            continue;
        EXPECT_EQ(w.endSample, (bucket + 1) * kBucket);
        EXPECT_EQ(w.startSample, w.endSample - kWindow);
        EXPECT_EQ(w.startPlusEnd, w.startSample + w.endSample);
        // The NaN sits at sample 487, in the bucket covering 480–959; windows start at 0, 480, 960
        // and so on, so only the first two include it.
        const bool holdsTheNaN = w.startSample <= kBucket;
        EXPECT_EQ((w.flags & MonoFoldWindowAnalyzer::kNonFiniteSamples) != 0, holdsTheNaN) << bucket;
        // The mean square stays finite even in the flagged windows, so the NaN doesn't reach the
        // sums.
        EXPECT_TRUE(std::isfinite(w.meanLeftSquared)) << bucket;
    }

    // reset raises the generation by exactly one and drops every record.
    const auto generation = analyzer.getGeneration();
    analyzer.reset();
    EXPECT_EQ(analyzer.getGeneration(), generation + 1);
    EXPECT_EQ(analyzer.getRecordCount(), 0);
}

TEST(MonoFold, InvalidLengthsLeaveAnInactiveAnalyzer)
{
    struct Case
    {
        const char* name;
        double rate, windowSeconds, bucketSeconds;
        bool valid;
        std::int64_t buckets, samplesPerBucket;
    };
    // 0.01 s at 48 kHz is 480 samples per bucket; 50 s in 0.01 s buckets is 5000 buckets, refused
    // while 4096 is accepted; 100 s is 4,800,000 samples, over 4,194,304; a 0.001 s window rounds
    // up to one whole bucket.
    const Case cases[] = {
        {"as constructed", kRate, 0.05, 0.01, true, 5, 480},
        {"no bucket length", kRate, 0.05, 0.0, false, 0, 0},
        {"5000 buckets", kRate, 50.0, 0.01, false, 0, 0},
        {"4096 buckets", kRate, 40.96, 0.01, true, 4096, 480},
        {"window over 4194304 samples", kRate, 100.0, 1.0, false, 0, 0},
        {"rate not finite", std::numeric_limits<double>::quiet_NaN(), 0.05, 0.01, false, 0, 0},
        {"window shorter than a bucket", kRate, 0.001, 0.01, true, 1, 480},
    };
    for (const auto& c : cases)
    {
        MonoFoldWindowAnalyzer analyzer;
        EXPECT_EQ(analyzer.prepare(c.rate, c.windowSeconds, c.bucketSeconds), c.valid) << c.name;
        EXPECT_EQ(analyzer.isActive(), c.valid) << c.name;
        EXPECT_EQ(analyzer.getBucketCount(), c.buckets) << c.name;
        EXPECT_EQ(analyzer.getSamplesPerBucket(), c.samplesPerBucket) << c.name;
        // A refused preparation still reports 48000 as the rate and zero bucket sizes.
        EXPECT_EQ(analyzer.getSampleRate(), c.valid ? c.rate : 48000.0) << c.name;

        const auto sine = tone(5000, 1000.0, 0.5);
        analyzer.process(sine.data(), sine.data(), 5000);
        // Records appear only when one whole window fits into the 5000 samples pushed: 5·480 =
        // 2400 and 1·480 do, 4096·480 doesn't.
        EXPECT_EQ(analyzer.getRecordCount() > 0, c.valid && c.buckets * c.samplesPerBucket <= 5000) << c.name;
    }
}

TEST(MonoFold, AnalyzerRunsTheWholeRunWindowOnlyWhenAskedTo)
{
    juce::AudioBuffer<float> buffer(2, kWindow);
    const auto sine = tone(kWindow, 1000.0, 0.5);
    buffer.copyFrom(0, 0, sine.data(), kWindow);
    buffer.copyFrom(1, 0, sine.data(), kWindow);
    // Right is the inverted left, so the fold should read correlation −1 and flag cancellation.
    buffer.applyGain(1, 0, kWindow, -1.0f);

    KestranoAnalyzer analyzer;
    // Without the monoFold option neither fold analyzer becomes active.
    analyzer.prepare(kRate, kBucket);
    analyzer.pushBlock(buffer, false);
    EXPECT_FALSE(analyzer.getMonoFoldAnalyzer(0).isActive());
    EXPECT_FALSE(analyzer.getMonoFoldAnalyzer(1).isActive());

    KestranoAnalyzer::Options options;
    options.monoFold = true;
    analyzer.setOptions(options);
    // The option is set before this second prepare, after which only index 0 becomes active.
    analyzer.prepare(kRate, kBucket);
    analyzer.pushBlock(buffer, true); // the input pass is not folded
    EXPECT_EQ(analyzer.getMonoFoldAnalyzer(0).getRecordCount(), 0);
    analyzer.pushBlock(buffer, false);
    EXPECT_FALSE(analyzer.getMonoFoldAnalyzer(1).isActive());
    MonoFoldWindowAnalyzer::Window w;
    ASSERT_TRUE(analyzer.getMonoFoldAnalyzer(0).getLatestWindow(w));
    EXPECT_NEAR(w.correlation, -1.0, 1e-6);
    EXPECT_TRUE(w.flags & MonoFoldWindowAnalyzer::kCancelsInMono);

    // A new preparation starts the window again.
    const auto generation = analyzer.getMonoFoldAnalyzer(0).getGeneration();
    analyzer.prepare(kRate, kBucket);
    analyzer.pushBlock(juce::AudioBuffer<float>(2, 0), false);
    // The empty block follows the new prepare, and the checks read the generation as raised and
    // the records as emptied.
    EXPECT_GT(analyzer.getMonoFoldAnalyzer(0).getGeneration(), generation);
    EXPECT_EQ(analyzer.getMonoFoldAnalyzer(0).getRecordCount(), 0);
}
