/*
 * Checks a spectrum analyzer that gathers pushed samples into frames of kFftSize without overlap,
 * transforms each full frame, smooths the bins in dB and publishes them for readPublishedBins.
 * Expected levels follow from a unit-mean Hann window with magnitudes over N, so a sine reads at
 * half its amplitude and a constant at its own value. The tests also pin the floor before any
 * frame and after reset, the 60 % rise and 10 % fall per frame, and a publish sequence that
 * advances by two per frame and reads even before any frame. They also check that the bins don't
 * depend on how the stream is chunked.
 */
#include "analysis/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using kestrano::dsp::SpectrumAnalyzer;

namespace
{
constexpr int kSize = SpectrumAnalyzer::kFftSize;
constexpr double kPi = 3.14159265358979323846;

// Frequency is given in cycles per sample, so bin / kSize puts exactly that many periods in one
// frame.
std::vector<float> sine(double cyclesPerSample, float amplitude, int length)
{
    std::vector<float> samples((size_t)length);
    for (int i = 0; i < length; ++i)
        samples[(size_t)i] = amplitude * (float)std::sin(2.0 * kPi * cyclesPerSample * i);
    return samples;
}

// A failed read is reported through EXPECT_TRUE, and the zero-initialised bins come back anyway so
// the test carries on.
SpectrumAnalyzer::Bins read(const SpectrumAnalyzer& analyzer)
{
    SpectrumAnalyzer::Bins bins{};
    EXPECT_TRUE(analyzer.readPublishedBins(bins));
    return bins;
}

int loudestBin(const SpectrumAnalyzer::Bins& bins)
{
    // max_element returns the first of equal maxima, so ties go to the lower bin.
    return (int)(std::max_element(bins.begin(), bins.end()) - bins.begin());
}

// Feeds the same frame-length signal repeatedly so the smoothed bins settle on the frame's level.
void settle(SpectrumAnalyzer& analyzer, const std::vector<float>& frame, int frames = 200)
{
    for (int i = 0; i < frames; ++i)
        analyzer.pushSamples(frame.data(), (int)frame.size());
}

// Magnitude of a unit-mean Hann window's transform at `offset` bins from the tone, relative to its peak.
double hannResponse(double offset)
{
    // The limit at offset 0 is 1; the formula below would give 0/0 there.
    if (std::abs(offset) < 1e-12)
        return 1.0;
    const double x = kPi * offset;
    // For the 1 kHz case the offset is 43 − 42.67 ≈ 0.33: sin(1.047)/1.047/(1 − 0.111) ≈ 0.93,
    // about −0.63 dB.
    return std::abs(std::sin(x) / x / (1.0 - offset * offset));
}

double db(double linear)
{
    return 20.0 * std::log10(linear);
}
} // namespace

TEST(AnalyzerSpectrum, StartsAtTheFloorBeforeAnyFrame)
{
    SpectrumAnalyzer analyzer;
    const auto bins = read(analyzer);
    for (float bin : bins)
        EXPECT_EQ(bin, SpectrumAnalyzer::kFloorDb);
    EXPECT_EQ(analyzer.getPublishSequence() % 2, 0);
}

TEST(AnalyzerSpectrum, BinCentredSineReadsHalfItsAmplitudeAndStaysInItsMainLobe)
{
    SpectrumAnalyzer analyzer;
    const int bin = 64;
    // Bin 64 holds exactly 64 periods; 200 identical frames leave the smoothed bins practically at
    // the frame's level.
    settle(analyzer, sine((double)bin / kSize, 1.0f, kSize));
    const auto bins = read(analyzer);

    // Unit-mean window, magnitudes over N: a full-scale sine reads A/2, about -6.02 dB.
    EXPECT_NEAR(bins[bin], db(0.5), 0.05);
    // The Hann main lobe puts half of it in each neighbour; everything else is leakage far below.
    EXPECT_NEAR(bins[bin - 1], db(0.25), 0.1);
    EXPECT_NEAR(bins[bin + 1], db(0.25), 0.1);
    for (int i = 0; i < SpectrumAnalyzer::kNumBins; ++i)
    {
        // Bins more than two away from the tone are leakage and must sit below −60 dB.
        if (std::abs(i - bin) > 2)
        {
            EXPECT_LT(bins[(size_t)i], -60.0f) << "bin " << i;
        }
    }
}

TEST(AnalyzerSpectrum, OneKilohertzSineAt48kHzShowsTheWindowScallopingLoss)
{
    SpectrumAnalyzer analyzer;
    const double rate = 48000.0, frequency = 1000.0, amplitude = 0.5;
    // Keep the tone's phase running across frames, as a real stream would.
    const auto stream = sine(frequency / rate, (float)amplitude, kSize * 120);
    analyzer.pushSamples(stream.data(), (int)stream.size());
    const auto bins = read(analyzer);

    const double exactBin = frequency * kSize / rate; // 42.67
    // The nearest bin is 43; with amplitude 0.5 the expected reading is db(0.25 · 0.93), about
    // −12.67 dB.
    const int nearest = (int)std::lround(exactBin);
    EXPECT_EQ(loudestBin(bins), nearest);
    const double expected = db(amplitude / 2.0 * hannResponse(nearest - exactBin));
    EXPECT_NEAR(bins[(size_t)nearest], expected, 0.2);
}

TEST(AnalyzerSpectrum, DirectCurrentLandsInBinZero)
{
    SpectrumAnalyzer analyzer;
    settle(analyzer, std::vector<float>((size_t)kSize, 0.25f));
    const auto bins = read(analyzer);
    // The whole constant shows at DC; the window spreads half of it into bin 1.
    EXPECT_NEAR(bins[0], db(0.25), 0.05);
    // 0.25 at DC reads −12.04 dB in bin 0 and half of that amplitude, −18.06 dB, in bin 1.
    EXPECT_NEAR(bins[1], db(0.125), 0.1);
    EXPECT_EQ(loudestBin(bins), 0);
    for (int i = 3; i < SpectrumAnalyzer::kNumBins; ++i)
        EXPECT_LT(bins[(size_t)i], -60.0f) << "bin " << i;
}

TEST(AnalyzerSpectrum, SilenceAfterResetStaysExactlyOnTheFloor)
{
    SpectrumAnalyzer analyzer;
    settle(analyzer, sine(0.1, 0.8f, kSize), 5);
    // reset must also put the bins back on the floor: falling 10 % per frame from a 0.8 sine,
    // three silent frames would still leave them far above it.
    analyzer.reset();
    EXPECT_EQ(analyzer.getPendingSampleCount(), 0);
    settle(analyzer, std::vector<float>((size_t)kSize, 0.0f), 3);
    for (float bin : read(analyzer))
        EXPECT_EQ(bin, SpectrumAnalyzer::kFloorDb);
}

TEST(AnalyzerSpectrum, RisesSixtyPercentAndFallsTenPercentPerFrame)
{
    SpectrumAnalyzer analyzer;
    const int bin = 100;
    const auto tone = sine((double)bin / kSize, 1.0f, kSize);

    SpectrumAnalyzer settled;
    settle(settled, tone);
    const float level = read(settled)[bin];

    analyzer.pushSamples(tone.data(), kSize);
    const float afterRise = read(analyzer)[bin];
    // These expressions take −100 dB as the floor: one frame moves a floor bin 60 % of the way to
    // the settled level, and a silent frame then moves it 10 % back toward −100.
    EXPECT_NEAR(afterRise, -100.0f + 0.6f * (level + 100.0f), 1e-3);

    const std::vector<float> silence((size_t)kSize, 0.0f);
    analyzer.pushSamples(silence.data(), kSize);
    EXPECT_NEAR(read(analyzer)[bin], afterRise + (-100.0f - afterRise) * 0.1f, 1e-3);
}

TEST(AnalyzerSpectrum, OneFramePerFullWindowWithoutOverlap)
{
    SpectrumAnalyzer analyzer;
    const int start = analyzer.getPublishSequence();
    const auto samples = sine(0.01, 0.5f, 5000);

    // kSize − 1 samples publish nothing; the one more sample that completes the frame advances the
    // sequence by two and leaves nothing pending.
    analyzer.pushSamples(samples.data(), kSize - 1);
    EXPECT_EQ(analyzer.getPublishSequence(), start);
    analyzer.pushSamples(samples.data() + kSize - 1, 1);
    EXPECT_EQ(analyzer.getPublishSequence(), start + 2);
    EXPECT_EQ(analyzer.getPendingSampleCount(), 0);

    analyzer.pushSamples(samples.data(), 5000);
    // 5000 samples make two frames and keep 5000 − 2·kSize pending; with kSize 2048 that is 904.
    EXPECT_EQ(analyzer.getPublishSequence(), start + 6);
    EXPECT_EQ(analyzer.getPendingSampleCount(), 5000 - 2 * kSize);

    // Zero and negative counts are ignored, leaving the pending count unchanged.
    analyzer.pushSamples(samples.data(), 0);
    analyzer.pushSamples(samples.data(), -3);
    EXPECT_EQ(analyzer.getPendingSampleCount(), 5000 - 2 * kSize);
}

TEST(AnalyzerSpectrum, ChunkSizeDoesNotChangeTheBins)
{
    const auto stream = sine(0.0371, 0.7f, kSize * 5 + 333);
    SpectrumAnalyzer whole, pieces;
    whole.pushSamples(stream.data(), (int)stream.size());
    // Pieces of 37 samples, the last one shorter, split frames at arbitrary points; the bins must
    // match bit for bit, not just within a tolerance.
    for (size_t i = 0; i < stream.size(); i += 37)
        pieces.pushSamples(stream.data() + i, (int)std::min<size_t>(37, stream.size() - i));

    EXPECT_EQ(whole.getPublishSequence(), pieces.getPublishSequence());
    EXPECT_EQ(read(whole), read(pieces));
}
