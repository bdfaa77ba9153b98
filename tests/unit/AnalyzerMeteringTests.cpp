/*
 * Checks the output statistics that KestranoAnalyzer builds from output-pass blocks. These cover
 * channel correlation and its minimum in published window summaries, mean-square level, crest
 * factor, K-weighting filter design, loudness histories, near-full-scale events, DC estimates,
 * recent samples and metric histories. Most tests feed whole buffers through feedOutput in
 * 480-sample blocks. Expected loudness is derived by evaluating the filter magnitudes directly
 * with biquadMagnitude. One test instead drives MeterEventLog with each event detector, so that an
 * event closing late cannot disturb newer events that have overwritten its slot.
 */
#include "analysis/KestranoAnalyzer.h"
#include "analysis/MeterEventLog.h"
#include "analysis/NearFullScaleDetector.h"
#include "analysis/SustainedDcEventDetector.h"
#include "analysis/TruePeakStatistics.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <functional>

using kestrano::dsp::KWeightingFilter;

namespace
{
constexpr double kRate = 48000.0;
// 480 samples is 10 ms at 48 kHz.
constexpr int kBlock = 480;

juce::AudioBuffer<float> stereo(const std::vector<float>& left, const std::vector<float>& right)
{
    juce::AudioBuffer<float> buffer(2, (int)left.size());
    buffer.copyFrom(0, 0, left.data(), (int)left.size());
    buffer.copyFrom(1, 0, right.data(), (int)right.size());
    return buffer;
}

juce::AudioBuffer<float> mono(const std::vector<float>& samples)
{
    juce::AudioBuffer<float> buffer(1, (int)samples.size());
    buffer.copyFrom(0, 0, samples.data(), (int)samples.size());
    return buffer;
}

// Feeds only the output pass, which is the pass whose statistics these tests read.
void feedOutput(KestranoAnalyzer& analyzer, const juce::AudioBuffer<float>& buffer, int blockSize = kBlock)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int length = std::min(blockSize, buffer.getNumSamples() - start);
        const juce::AudioBuffer<float> block(const_cast<float* const*>(buffer.getArrayOfReadPointers()),
                                             buffer.getNumChannels(), start, length);
        analyzer.pushBlock(block, false);
    }
}

std::vector<float> scaled(std::vector<float> samples, float gain)
{
    for (auto& s : samples)
        s *= gain;
    return samples;
}

// Evaluates H = (b0 + b1 z + b2 z^2) / (1 + a1 z + a2 z^2) on the unit circle, with z = e^(-j
// omega). The a coefficients are passed already divided by a0.
double biquadMagnitude(std::array<double, 3> b, std::array<double, 2> a, double frequency)
{
    const std::complex<double> z =
        std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * frequency / kRate);
    return std::abs((b[0] + b[1] * z + b[2] * z * z) / (1.0 + a[0] * z + a[1] * z * z));
}

struct Metering : ::testing::Test
{
    KestranoAnalyzer analyzer;
    void SetUp() override { analyzer.prepare(kRate, kBlock); }
    const kestrano::dsp::OutputStatistics& stats() const { return analyzer.getOutputStatistics(); }
};
} // namespace

TEST_F(Metering, CorrelationOfRelatedChannels)
{
    const auto tone = testhelpers::makeSine(440.0, kRate, (int)kRate, 0.5f);
    const auto other = testhelpers::makeSine(1234.5, kRate, (int)kRate, 0.5f);
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> buffer;
        float expected;
        float tolerance;
    };
    const Case cases[] = {
        {"identical", stereo(tone, tone), 1.0f, 1e-4f},
        {"inverted", stereo(tone, scaled(tone, -1.0f)), -1.0f, 1e-4f},
        {"mono", mono(tone), 1.0f, 1e-4f},
        {"unrelated tones", stereo(tone, other), 0.0f, 0.05f},
        {"silence", stereo(scaled(tone, 0.0f), scaled(tone, 0.0f)), 1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        KestranoAnalyzer fresh;
        fresh.prepare(kRate, kBlock);
        feedOutput(fresh, c.buffer);
        const auto& s = fresh.getOutputStatistics();
        EXPECT_NEAR(s.getCorrelation(), c.expected, c.tolerance) << c.name;
        // A mono buffer stands for both channels, so all three moments must be identical.
        if (c.buffer.getNumChannels() == 1)
        {
            EXPECT_EQ(s.getCorrelationLR(), s.getCorrelationLL()) << c.name;
            EXPECT_EQ(s.getCorrelationRR(), s.getCorrelationLL()) << c.name;
        }
    }
}

TEST_F(Metering, MinimumCorrelationIsKeptInThePublishedSummaries)
{
    const auto tone = testhelpers::makeSine(440.0, kRate, (int)kRate / 2, 0.5f);
    feedOutput(analyzer, stereo(tone, tone));
    feedOutput(analyzer, stereo(tone, scaled(tone, -1.0f)));
    feedOutput(analyzer, stereo(tone, tone));

    kestrano::dsp::DeliveryWindow::Summary overall, pass;
    ASSERT_TRUE(stats().readOverallWindow(overall));
    ASSERT_TRUE(stats().readPassWindow(pass));
    // Three half-second runs of 24000 samples each give 72000 samples seen.
    EXPECT_EQ(overall.samplesSeen, (std::int64_t)(3 * tone.size()));
    EXPECT_TRUE(overall.minCorrelationSet);
    // The moments follow with a 100 ms time constant: after 0.5 s inverted, E[LR] has come from +P to
    // -P + 2P e^-5 while E[L^2] and E[R^2] stay at P.
    EXPECT_NEAR(overall.minCorrelation, -1.0 + 2.0 * std::exp(-5.0), 1e-3);
    // Reached near the end of the inverted stretch, between 0.5 s and 1 s into
    // the run.
    EXPECT_GT(overall.minCorrelationSeconds, 0.5);
    EXPECT_LE(overall.minCorrelationSeconds, 1.0);
    // The pass window summary keeps the same minimum as the overall window.
    EXPECT_EQ(pass.minCorrelation, overall.minCorrelation);
    // No true-peak result was produced by these quiet tones, so that field stays unset.
    EXPECT_FALSE(overall.truePeakSet);

    // A new preparation starts a new run.
    analyzer.prepare(kRate, kBlock);
    // An empty block after prepare is enough to apply the reset, after which the overall window
    // starts again from zero samples.
    analyzer.pushBlock(juce::AudioBuffer<float>(2, 0), false);
    ASSERT_TRUE(stats().readOverallWindow(overall));
    EXPECT_EQ(overall.samplesSeen, 0);
    EXPECT_FALSE(overall.minCorrelationSet);
}

TEST_F(Metering, LevelSettlesOnTheMeanSquare)
{
    const auto tone = testhelpers::makeSine(997.0, kRate, (int)kRate * 3, 0.5f);
    feedOutput(analyzer, stereo(tone, scaled(tone, 0.5f)));
    // (0.5^2 / 2 + 0.25^2 / 2) / 2 over both channels.
    EXPECT_NEAR(stats().getLevelMeanSquare(), (0.125 + 0.03125) / 2.0, 1e-3);
}

TEST_F(Metering, CrestFactorOfSineAndSquare)
{
    struct Case
    {
        const char* name;
        std::vector<float> samples;
        float expectedDb;
    };
    const auto sine = testhelpers::makeSine(1000.0, kRate, (int)kRate, 0.5f);
    std::vector<float> square(sine.size());
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 24) % 2 == 0 ? 0.5f : -0.5f;
    const Case cases[] = {
        {"sine", sine, 3.0103f},
        {"square", square, 0.0f},
        {"silence", std::vector<float>(sine.size(), 0.0f), -144.0f},
    };
    for (const auto& c : cases)
    {
        KestranoAnalyzer fresh;
        fresh.prepare(kRate, kBlock);
        feedOutput(fresh, stereo(c.samples, c.samples));
        EXPECT_NEAR(fresh.getOutputStatistics().getCrestFactorDb(), c.expectedDb, 0.01f) << c.name;
    }
}

TEST(AnalyzerKWeighting, CoefficientsAt48kHzMatchTheLoudnessStandard)
{
    // Published 48 kHz values of the loudness standard's pre-filter and
    // high-pass.
    const auto shelf = KWeightingFilter::designShelf(48000.0);
    // Coefficients are compared to 1e-6, which tolerates double rounding in the design but not a
    // different design.
    EXPECT_NEAR(shelf.b0, 1.53512485958697, 1e-6);
    EXPECT_NEAR(shelf.b1, -2.69169618940638, 1e-6);
    EXPECT_NEAR(shelf.b2, 1.19839281085285, 1e-6);
    EXPECT_NEAR(shelf.a1, -1.69065929318241, 1e-6);
    EXPECT_NEAR(shelf.a2, 0.73248077421585, 1e-6);

    // The high-pass here also scales its numerator by 1/a0 of the bilinear
    // design.
    const double k = std::tan(119.8061151453059 / 48000.0);
    const double a0 = 1.0 + k / 0.5003270373238773 + k * k;
    const auto highPass = KWeightingFilter::designHighPass(48000.0);
    EXPECT_NEAR(highPass.a1, -1.99004745483398, 1e-6);
    EXPECT_NEAR(highPass.a2, 0.99007225036621, 1e-6);
    // The numerator 1, -2, 1 over a0 sums to zero, so the high-pass has no gain at DC.
    EXPECT_NEAR(highPass.b0, 1.0 / a0, 1e-7);
    EXPECT_NEAR(highPass.b1, -2.0 / a0, 1e-7);
    EXPECT_NEAR(highPass.b2, 1.0 / a0, 1e-7);
}

TEST_F(Metering, LoudnessBlocksFillTheMomentaryAndShortTermHistories)
{
    const auto& loudness = stats().getLoudness();
    // Loudness blocks are 4800 samples, which is 100 ms at 48 kHz.
    EXPECT_EQ(loudness.getBlockSamples(), 4800);

    const float amplitude = 0.5f;
    const auto tone = testhelpers::makeSine(1000.0, kRate, 4800 * 3, amplitude);
    feedOutput(analyzer, mono(tone));
    // Three 100 ms blocks are not yet enough for a momentary value.
    EXPECT_EQ(loudness.getMomentaryCount(), 0);

    const auto more = testhelpers::makeSine(1000.0, kRate, 4800 * 27, amplitude);
    feedOutput(analyzer, mono(more));
    // 30 blocks in all give 27 momentary values, the first coming after four blocks. The first
    // short-term value appears at 30 blocks.
    ASSERT_EQ(loudness.getMomentaryCount(), 27);
    EXPECT_EQ(loudness.getShortTermCount(), 1);

    // Power gain of the standard's 48 kHz weighting at 1 kHz (about +0.69 dB),
    // with this high-pass's numerator scaled by 1/a0; mono counts in both
    // channels of the sum.
    const double k = std::tan(119.8061151453059 / kRate);
    const double highPassScale = 1.0 / (1.0 + k / 0.5003270373238773 + k * k);
    const double gain = biquadMagnitude({1.53512485958697, -2.69169618940638, 1.19839281085285},
                                        {-1.69065929318241, 0.73248077421585}, 1000.0) *
                        biquadMagnitude({highPassScale, -2.0 * highPassScale, highPassScale},
                                        {-1.99004745483398, 0.99007225036621}, 1000.0);
    // A sine's mean square is A^2/2, which is 0.125 here. Mono counts once per channel, so the sum
    // is doubled, then scaled by the power gain g^2.
    const double expected = 2.0 * amplitude * amplitude / 2.0 * gain * gain;
    EXPECT_NEAR(10.0 * std::log10(loudness.getMomentary(26)), 10.0 * std::log10(expected), 0.01);
    EXPECT_NEAR(10.0 * std::log10(loudness.getShortTerm(0)), 10.0 * std::log10(expected), 0.01);
    EXPECT_FALSE(loudness.hasOverflowed());
}

TEST_F(Metering, SilenceStillAddsLoudnessValuesEveryHundredMilliseconds)
{
    feedOutput(analyzer, stereo(std::vector<float>(4800 * 10, 0.0f), std::vector<float>(4800 * 10, 0.0f)));
    const auto& loudness = stats().getLoudness();
    // Ten silent blocks give 10 - 3 = 7 momentary values, each exactly zero.
    ASSERT_EQ(loudness.getMomentaryCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(loudness.getMomentary(i), 0.0f);
    EXPECT_EQ(stats().getCrestFactorDb(), -144.0f);
}

TEST_F(Metering, NearFullScaleSamplesOpenAndCloseEvents)
{
    // A 10 ms hold, which is 480 samples.
    const int hold = (int)(0.01 * kRate);
    struct Case
    {
        const char* name;
        int first, count;        // run of samples at 0.9995
        double expectedDuration; // seconds
        bool nearStart;
    };
    const Case cases[] = {
        {"single sample closes after the hold with no length", 5000, 1, 0.0, false},
        {"a run lasts from its first to its last flagged sample", 5000, 100, 99.0 / kRate, false},
        {"within the first 10 ms of the run", 100, 1, 0.0, true},
    };
    for (const auto& c : cases)
    {
        KestranoAnalyzer fresh;
        fresh.prepare(kRate, kBlock);
        std::vector<float> samples(20000, 0.1f);
        for (int i = c.first; i < c.first + c.count; ++i)
            samples[(size_t)i] = i % 2 == 0 ? 0.9995f : -0.9995f;

        // closesAt is the last flagged sample plus the hold. Everything before that point leaves
        // the event open, and 333-sample blocks keep the split off block boundaries.
        const int closesAt = c.first + c.count - 1 + hold;
        feedOutput(fresh, mono(std::vector<float>(samples.begin(), samples.begin() + closesAt)), 333);
        const auto& events = fresh.getOutputStatistics().getEvents();
        ASSERT_EQ(events.size(), 1) << c.name;
        EXPECT_FALSE(events.fromOldest(0).closed) << c.name;

        feedOutput(fresh, mono(std::vector<float>(samples.begin() + closesAt, samples.end())), 333);
        ASSERT_EQ(events.size(), 1) << c.name;
        const auto& event = events.fromOldest(0);
        EXPECT_TRUE(event.closed) << c.name;
        EXPECT_EQ(event.kind, kestrano::dsp::MeterEvent::nearFullScale);
        EXPECT_DOUBLE_EQ(event.startSeconds, c.first / kRate) << c.name;
        EXPECT_NEAR(event.durationSeconds, c.expectedDuration, 1e-12) << c.name;
        EXPECT_EQ(event.nearStart, c.nearStart) << c.name;
        // The event value is 1.0 for every case, not the flagged sample level.
        EXPECT_EQ(event.value, 1.0f);

        kestrano::dsp::DeliveryWindow::Summary summary;
        ASSERT_TRUE(fresh.getOutputStatistics().readOverallWindow(summary));
        EXPECT_EQ(summary.nearFullScaleEvents, 1) << c.name;
        // Both the flagged sample count and the samples inside events equal the run length.
        EXPECT_EQ(summary.nearFullScaleSamples, c.count) << c.name;
        EXPECT_EQ(summary.samplesInNearFullScaleEvents, c.count) << c.name;
    }
}

// An event stays open while the log may take 512 newer ones and overwrite it: each detector's late close
// must then leave the newer events as they were (and still close one the log holds).
TEST(MeterEventLog, ALateCloseLeavesTheNewerEventsInItsSlotAlone)
{
    using namespace kestrano::dsp;
    using Scenario = void (*)(MeterEventLog&, const std::function<void()>& whileOpen);
    // At 1000 Hz the 10 ms hold spans 10 samples, so the 32 quiet samples or the ten later
    // positions run past it.
    static constexpr double rate = 1000.0; // a 10-sample hold
    const std::pair<const char*, Scenario> detectors[] = {
        {"near full scale",
         [](MeterEventLog& log, const std::function<void()>& whileOpen)
         {
             NearFullScaleDetector detector;
             NearFullScaleDetector::Counts counts;
             detector.prepare(rate, 32);
             const float loud = 1.0f, quiet[32] = {};
             // One loud sample on both channels opens the event, and the 32 quiet samples after
             // whileOpen close it.
             detector.markFlags(&loud, &loud, 1, counts);
             detector.detectEvents(1, {0, 0}, log, counts);
             whileOpen();
             detector.markFlags(quiet, quiet, 32, counts);
             detector.detectEvents(32, {1, 1}, log, counts);
             EXPECT_FALSE(detector.isEventOpen());
         }},
        {"true-peak over",
         [](MeterEventLog& log, const std::function<void()>& whileOpen)
         {
             TruePeakStatistics statistics;
             TruePeakStatistics::Counts counts;
             statistics.prepare(rate, 100);
             const double values[] = {1.5, 2.0, 0.1}, positions[] = {0.0, 1.0, 2.0};
             // A result of 1.5 opens an over, and 2.0 raises its value while newer events are
             // logged. Twenty quiet results of 0.1 then let it close.
             statistics.addResults(&values[0], &positions[0], 1, 1, 0, log, counts);
             whileOpen();
             statistics.addResults(&values[1], &positions[1], 1, 1, 0, log,
                                   counts); // louder: raises the value
             for (int i = 0; i < 20; ++i)
                 statistics.addResults(&values[2], &positions[2], 1, 1, 0, log, counts);
         }},
        {"sustained DC",
         [](MeterEventLog& log, const std::function<void()>& whileOpen)
         {
             SustainedDcEventDetector detector;
             detector.prepare({true, 0.01f, 0.005f, 0.005}, rate);
             // 0.02 opens the event, and ten later calls at 0.0 close it.
             ASSERT_TRUE(detector.process(0.02, 0, 0, log));
             whileOpen();
             for (int position = 1; position <= 10; ++position)
                 detector.process(0.0, -1, position, log);
             EXPECT_FALSE(detector.isEventOpen());
         }},
    };
    for (const auto& [name, scenario] : detectors)
        for (const int newer : {MeterEventLog::kCapacity - 1, MeterEventLog::kCapacity})
        {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(newer) + " newer events");
            MeterEventLog log;
            const auto fillerValue = [](int k)
            {
                // Each filler gets a distinct negative value, so a late close writing into the
                // wrong slot shows as a mismatch.
                return -1000.0f - (float)k;
            };
            scenario(log,
                     [&]
                     {
                         for (int k = 0; k < newer; ++k)
                         {
                             MeterEvent filler;
                             filler.value = fillerValue(k);
                             log.add(filler);
                         }
                     });
            // The total counts every event ever added, including any overwritten one.
            ASSERT_EQ(log.getTotalCount(), newer + 1);
            if (newer < MeterEventLog::kCapacity)
            {
                EXPECT_TRUE(log.fromOldest(0).closed) << "still held, so closed";
            }
            for (int k = 0; k < newer; ++k)
            {
                // Addresses the newest `newer` entries, counting back from the end of what the log
                // holds.
                const auto& event = log.fromOldest(log.size() - newer + k);
                EXPECT_FALSE(event.closed) << "newer event " << k;
                EXPECT_EQ(event.durationSeconds, 0.0) << "newer event " << k;
                EXPECT_EQ(event.value, fillerValue(k)) << "newer event " << k;
            }
        }
}

TEST_F(Metering, SlowDcEstimateAndRecentSamples)
{
    std::vector<float> samples((size_t)(2 * kRate), 0.5f);
    samples.back() = 0.75f;
    feedOutput(analyzer, stereo(samples, scaled(samples, -1.0f)));
    // A one-pole with a 2 s time constant reaches 1 - 1/e of a step after 2 s.
    EXPECT_NEAR(stats().getDcEstimate(0), 0.5 * (1.0 - std::exp(-1.0)), 1e-4);
    EXPECT_NEAR(stats().getDcEstimate(1), -0.5 * (1.0 - std::exp(-1.0)), 1e-4);
    // Index 0 is the newest sample, the final 0.75, while index 8191 still holds an earlier 0.5.
    EXPECT_EQ(stats().getRecentSamples().getLeft(0), 0.75f);
    EXPECT_EQ(stats().getRecentSamples().getRight(0), -0.75f);
    EXPECT_EQ(stats().getRecentSamples().getLeft(8191), 0.5f);
}

TEST_F(Metering, PreparationFillsTheMetricHistories)
{
    for (int i = 0; i < kestrano::dsp::OutputStatistics::kMetricHistories; ++i)
    {
        const auto& history = stats().getMetricHistory(i);
        EXPECT_EQ(history.size(), 3000);
        // Histories 1 and 2 use mode 1 and all others mode 0. Each is pre-filled with 3000 zero
        // samples by prepare alone.
        EXPECT_EQ(history.getMode(), i == 1 || i == 2 ? 1 : 0);
        EXPECT_EQ(history.sampleAt(2999).value, 0.0f);
    }
}
