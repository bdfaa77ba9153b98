/*
 * Exercises how KestranoAnalyzer takes audio blocks and turns them into spectra and peak meters.
 * pushBlock feeds the input or output pass, and each pass has its own pre or post spectrum and its
 * own per-channel held peaks. The tests cover behaviour before and after prepare, mixing to mono,
 * non-finite samples and channel counts. They also check that long blocks give the same framing as
 * short ones and that held peaks decay at a fixed rate. The last tests run the analyzer inside the
 * processor, where spectra are produced only while something is reading them.
 */
#include "analysis/KestranoAnalyzer.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
// A tone at frequency bin * kRate / kSize lands exactly on a bin centre, so its energy stays in
// that bin instead of leaking into neighbours.
constexpr int kSize = KestranoAnalyzer::SpectrumAnalyzer::kFftSize;
using Bins = KestranoAnalyzer::Bins;

juce::AudioBuffer<float> toneBuffer(int channels, int samples, double bin, float amplitude)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    // Every channel gets the same tone, so a stereo buffer is identical on both sides unless a
    // test rescales one channel.
    const auto tone = testhelpers::makeSine(bin * kRate / kSize, kRate, samples, amplitude);
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom(c, 0, tone.data(), samples);
    return buffer;
}

// Pushes `buffer` in blocks of at most `blockSize` samples, as the processor's callback would.
void pushInBlocks(KestranoAnalyzer& analyzer, const juce::AudioBuffer<float>& buffer, int blockSize,
                  bool isInputPass)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The final block may be short: 24000 samples in 512-sample blocks give 46 full blocks
        // plus one of 448.
        const int length = std::min(blockSize, buffer.getNumSamples() - start);
        // This AudioBuffer constructor refers to the source samples without copying, but it takes
        // non-const pointers, hence the cast.
        const juce::AudioBuffer<float> block(const_cast<float* const*>(buffer.getArrayOfReadPointers()),
                                             buffer.getNumChannels(), start, length);
        analyzer.pushBlock(block, isInputPass);
    }
}

// A failed read is recorded as a test failure, but the bins are still returned so the caller's
// checks run.
Bins post(const KestranoAnalyzer& analyzer)
{
    Bins bins{};
    EXPECT_TRUE(analyzer.readPostSpectrum(bins));
    return bins;
}

Bins pre(const KestranoAnalyzer& analyzer)
{
    Bins bins{};
    EXPECT_TRUE(analyzer.readPreSpectrum(bins));
    return bins;
}

// Fixture whose analyzer is prepared at 48 kHz with 512-sample blocks before each test.
struct PreparedAnalyzer : ::testing::Test
{
    KestranoAnalyzer analyzer;
    void SetUp() override { analyzer.prepare(kRate, kBlock); }
};
} // namespace

// An analyzer that was never prepared still answers readers: every bin sits at the -100 dB floor,
// peaks read -144 dB, and hasCurrentData is true.
TEST(AnalyzerObject, BeforePreparationReadersSeeTheFloorAndSilentMeters)
{
    KestranoAnalyzer analyzer;
    EXPECT_TRUE(analyzer.hasCurrentData());
    for (float bin : pre(analyzer))
        EXPECT_EQ(bin, -100.0f);
    for (float bin : post(analyzer))
        EXPECT_EQ(bin, -100.0f);
    EXPECT_EQ(analyzer.getOutputPeakDb(0), -144.0f);
    EXPECT_EQ(analyzer.getOutputPeakDb(1), -144.0f);

    // Unprepared, it ignores blocks instead of touching unsized scratch buffers.
    analyzer.pushBlock(toneBuffer(2, 4096, 10.0, 1.0f), false);
    EXPECT_EQ(analyzer.getChannelPeak(1, 0), 0.0f);
}

// After a re-prepare, hasCurrentData is false and the meters already read silent. The next
// pushBlock, even one with zero samples, applies the reset and marks the data current again, and
// the spectrum stays at the floor.
TEST_F(PreparedAnalyzer, DataCountsAsAbsentUntilTheFirstBlockAppliesTheReset)
{
    pushInBlocks(analyzer, toneBuffer(2, kSize * 4, 20.0, 0.9f), kBlock, false);
    ASSERT_GT(analyzer.getOutputPeakDb(0), -3.0f);

    analyzer.prepare(kRate, kBlock);
    EXPECT_FALSE(analyzer.hasCurrentData());
    EXPECT_EQ(analyzer.getChannelPeak(1, 0), 0.0f);
    for (float bin : post(analyzer))
        EXPECT_EQ(bin, -100.0f);

    analyzer.pushBlock(juce::AudioBuffer<float>(2, 0), true);
    EXPECT_TRUE(analyzer.hasCurrentData());
    // Reads the channelPeak atomic directly rather than through getChannelPeak, so the stored
    // value itself is checked after the reset.
    EXPECT_EQ(analyzer.channelPeak[1][0].load(), 0.0f);
    for (float bin : post(analyzer))
        EXPECT_EQ(bin, -100.0f);
}

// The input pass fills only the pre spectrum and the output pass fills only the post spectrum.
// Each tone's bin stays below -60 dB in the other spectrum.
TEST_F(PreparedAnalyzer, InputAndOutputPassesFeedTheirOwnSpectrum)
{
    pushInBlocks(analyzer, toneBuffer(1, kSize * 3, 32.0, 0.5f), kBlock, true);
    pushInBlocks(analyzer, toneBuffer(1, kSize * 3, 96.0, 0.5f), kBlock, false);
    const auto input = pre(analyzer), output = post(analyzer);
    EXPECT_EQ(std::max_element(input.begin(), input.end()) - input.begin(), 32);
    EXPECT_EQ(std::max_element(output.begin(), output.end()) - output.begin(), 96);
    EXPECT_LT(input[96], -60.0f);
    EXPECT_LT(output[32], -60.0f);
}

TEST(AnalyzerObject, ChannelsAreMixedToMonoBeforeTheSpectrum)
{
    struct Case
    {
        const char* name;
        int channels;
        float left, right; // channel gains of a common tone
        double expectedDb; // tone amplitude 1: a full-scale sine reads -6.02 dB
    };
    // Channels are averaged. Left only gives a mix of amplitude 0.5, which is 6.02 dB below the
    // -6.02 dB of full scale, so -12.04. Opposite signs sum to zero and read the -100 dB floor.
    const Case cases[] = {
        {"mono is not scaled", 1, 1.0f, 0.0f, -6.02},
        {"identical stereo", 2, 1.0f, 1.0f, -6.02},
        {"left only", 2, 1.0f, 0.0f, -12.04},
        {"right only", 2, 0.0f, 1.0f, -12.04},
        {"opposite channels cancel", 2, 1.0f, -1.0f, -100.0},
    };
    for (const auto& c : cases)
    {
        KestranoAnalyzer analyzer;
        analyzer.prepare(kRate, kBlock);
        // Twenty frames of tone, so the published spectrum comes from steady signal.
        auto buffer = toneBuffer(c.channels, kSize * 20, 50.0, 1.0f);
        buffer.applyGain(0, 0, buffer.getNumSamples(), c.left);
        if (c.channels > 1)
            buffer.applyGain(1, 0, buffer.getNumSamples(), c.right);
        pushInBlocks(analyzer, buffer, kBlock, false);
        EXPECT_NEAR(post(analyzer)[50], c.expectedDb, 0.1) << c.name;
    }
}

TEST_F(PreparedAnalyzer, NonFiniteSamplesCountAsSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    auto clean = toneBuffer(2, kSize * 4, 40.0, 0.25f);
    auto dirty = clean;
    // Indices 2047 and 2048 straddle a 512-sample block boundary, and 0 and 8191 are the first and
    // last samples.
    const int poisoned[] = {0, 17, 2047, 2048, 5000, 8191};
    for (int i : poisoned)
    {
        clean.setSample(0, i, 0.0f);
        clean.setSample(1, i, 0.0f);
        // NaN at even indices and +infinity at odd ones on the left, with -infinity on the right,
        // so every kind of non-finite value is replaced.
        dirty.setSample(0, i, (i % 2) == 0 ? nan : inf);
        dirty.setSample(1, i, -inf);
    }

    KestranoAnalyzer reference;
    reference.prepare(kRate, kBlock);
    pushInBlocks(reference, clean, kBlock, false);
    pushInBlocks(analyzer, dirty, kBlock, false);

    // The clean reference has zeros exactly where the dirty buffer has non-finite values, so exact
    // equality shows that each one was turned into 0.
    EXPECT_EQ(post(analyzer), post(reference));
    EXPECT_EQ(analyzer.getChannelPeak(1, 0), reference.getChannelPeak(1, 0));
    EXPECT_EQ(analyzer.getPassPeak(1), reference.getPassPeak(1));
    // A 0.25 tone bounds the pass peak, so no infinity reached it.
    EXPECT_LE(analyzer.getPassPeak(1), 0.25f);
}

// 24000 samples in 3000-sample blocks, against the same samples in 512-sample blocks. The publish
// count and the bins must match exactly, so framing does not depend on the host block size.
TEST_F(PreparedAnalyzer, LongBlocksAreChunkedIntoTheSameSpectrumAsShortOnes)
{
    const auto signal = toneBuffer(2, 3000 * 8, 77.3, 0.6f);
    KestranoAnalyzer shortBlocks;
    shortBlocks.prepare(kRate, kBlock);

    pushInBlocks(analyzer, signal, 3000, false);
    pushInBlocks(shortBlocks, signal, kBlock, false);

    EXPECT_EQ(analyzer.postSpectrum.getPublishSequence(), shortBlocks.postSpectrum.getPublishSequence());
    EXPECT_EQ(post(analyzer), post(shortBlocks));
}

TEST_F(PreparedAnalyzer, OnlyTheFirstTwoChannelsAreAnalysed)
{
    juce::AudioBuffer<float> buffer(6, kBlock);
    buffer.clear();
    buffer.setSample(0, 10, 0.25f);
    buffer.setSample(1, 20, -0.5f);
    buffer.setSample(5, 30, 1.0f);
    buffer.setSample(4, 31, std::numeric_limits<float>::infinity());
    analyzer.pushBlock(buffer, false);

    // The pass peak takes 1.0 from channel 5, while the channel peaks reflect only channels 0 and
    // 1. The infinity on channel 4 does not reach the pass peak.
    EXPECT_EQ(analyzer.getPassPeak(1), 1.0f);
    EXPECT_EQ(analyzer.getChannelPeak(1, 0), 0.25f);
    EXPECT_EQ(analyzer.getChannelPeak(1, 1), 0.5f);
    // Only the output pass was fed, so the input pass peak stays at 0.
    EXPECT_EQ(analyzer.getPassPeak(0), 0.0f);
}

TEST_F(PreparedAnalyzer, MonoBufferDrivesBothChannelPeaks)
{
    juce::AudioBuffer<float> buffer(1, kBlock);
    buffer.clear();
    buffer.setSample(0, 3, -0.75f);
    analyzer.pushBlock(buffer, true);
    // A single channel drives both channel peaks of the pass, and the absolute value is held, so
    // -0.75 reads 0.75.
    EXPECT_EQ(analyzer.getChannelPeak(0, 0), 0.75f);
    EXPECT_EQ(analyzer.getChannelPeak(0, 1), 0.75f);
    EXPECT_EQ(analyzer.getChannelPeak(1, 0), 0.0f);
}

TEST(AnalyzerHeldPeak, FallsTwentyFourDecibelsPerSecond)
{
    KestranoAnalyzer analyzer;
    // 480 samples at 48 kHz is 10 ms, so a 24 dB/s fall is 0.24 dB per block.
    analyzer.prepare(kRate, 480);
    juce::AudioBuffer<float> impulse(2, 480);
    impulse.clear();
    impulse.setSample(0, 0, 1.0f);
    impulse.setSample(1, 0, 1.0f);
    analyzer.pushBlock(impulse, false);

    juce::AudioBuffer<float> silence(2, 480);
    silence.clear();
    analyzer.pushBlock(silence, false);
    // The impulse block holds 0 dB, and one silent block then falls by 0.24 dB.
    EXPECT_NEAR(analyzer.getOutputPeakDb(0), -0.24f, 1e-3);
    for (int block = 1; block < 100; ++block)
        analyzer.pushBlock(silence, false);
    // After 100 silent blocks, one second in total, the fall is 24 dB, which is 10^-1.2 or about
    // 0.0631 linear.
    EXPECT_NEAR(analyzer.getChannelPeak(1, 0), std::pow(10.0, -1.2), 1e-4);
    EXPECT_NEAR(analyzer.getOutputPeakDb(1), -24.0f, 0.01f);
}

TEST(AnalyzerHeldPeak, NearlyReachingTheHeldPeakHoldsItOtherwiseItFalls)
{
    struct Case
    {
        float next;
        float expected;
    };
    // One block's fall is 10^(-1.2 * 480 / 48000) = 10^-0.012, about 0.9727.
    const float blockFall = (float)std::pow(std::pow(10.0, -1.2), 480.0 / kRate);
    // A next peak of 0.9995 counts as reaching the held 1.0 and keeps it. A peak of 0.99 or
    // silence lets it fall one block's worth, and 1.2 replaces it outright.
    const Case cases[] = {{0.9995f, 1.0f}, {0.99f, blockFall}, {1.2f, 1.2f}, {0.0f, blockFall}};
    for (const auto& c : cases)
    {
        KestranoAnalyzer analyzer;
        analyzer.prepare(kRate, 480);
        juce::AudioBuffer<float> block(1, 480);
        block.clear();
        block.setSample(0, 7, 1.0f);
        analyzer.pushBlock(block, false);
        block.setSample(0, 7, c.next);
        analyzer.pushBlock(block, false);
        EXPECT_FLOAT_EQ(analyzer.getChannelPeak(1, 0), c.expected) << "next peak " << c.next;
    }
}

TEST(AnalyzerHeldPeak, ALongBlockDecaysOnceForItsWholeLength)
{
    KestranoAnalyzer analyzer;
    analyzer.prepare(kRate, kBlock);
    juce::AudioBuffer<float> block(2, 3000);
    block.clear();
    block.setSample(1, 0, 1.0f);
    analyzer.pushBlock(block, false);
    block.clear();
    analyzer.pushBlock(block, false);
    // 3000 samples decay once as one span, 10^(-1.2 * 3000 / 48000), about 0.841, even though 3000
    // exceeds the 512-sample prepared block size.
    EXPECT_FLOAT_EQ(analyzer.getChannelPeak(1, 1), (float)std::pow(std::pow(10.0, -1.2), 3000.0 / kRate));
}

TEST(AnalyzerInProcessor, SpectraAndOutputPeaksFollowTheAudio)
{
    SorvantaAudioProcessor processor;
    // The SpectrumReader stays alive for the whole test, so the analyzer has a reader and keeps
    // producing spectra without an editor.
    const KestranoAnalyzer::SpectrumReader reader(processor.analyzer);
    processor.setRateAndBufferSizeDetails(kRate, kBlock);
    processor.prepareToPlay(kRate, kBlock);
    testhelpers::pumpMessages();

    auto buffer = toneBuffer(2, kSize * 12, 64.0, 0.5f);
    testhelpers::processInBlocks(processor, buffer, kBlock);

    const auto& analyzer = processor.analyzer;
    ASSERT_TRUE(analyzer.hasCurrentData());
    const auto input = pre(analyzer), output = post(analyzer);
    EXPECT_EQ(std::max_element(input.begin(), input.end()) - input.begin(), 64);
    EXPECT_EQ(std::max_element(output.begin(), output.end()) - output.begin(), 64);
    // A 0.5 tone should leave the processor's default state at about 20 log10(0.5), roughly -6.02
    // dB.
    EXPECT_NEAR(analyzer.getOutputPeakDb(0), 20.0f * std::log10(0.5f), 0.1f);
    EXPECT_NEAR(analyzer.getOutputPeakDb(1), 20.0f * std::log10(0.5f), 0.1f);
}

// Nobody sees the spectra while the editor is closed, so none are computed; once it opens, the trace
// shows the audio of the moment within two frames, with nothing left over from before.
TEST(AnalyzerInProcessor, SpectraAreFreshWithinTwoFramesOfTheEditorOpening)
{
    SorvantaAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(kRate, kBlock);
    processor.prepareToPlay(kRate, kBlock);
    testhelpers::pumpMessages();
    const auto& analyzer = processor.analyzer;

    // A tone at bin 64 while a first editor is open, then at bin 200 after it closed.
    {
        // The first editor lives only inside this scope. Once it is destroyed, the analyzer has no
        // reader.
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        auto first = toneBuffer(2, kSize * 8, 64.0, 0.5f);
        testhelpers::processInBlocks(processor, first, kBlock);
        ASSERT_GT(post(analyzer)[64], -20.0f);
    }
    // The sequence is taken after the editor has closed, so any frame published by the next audio
    // would change it.
    const int sequence = analyzer.postSpectrum.getPublishSequence();
    auto second = toneBuffer(2, kSize * 8, 200.0, 0.5f);
    testhelpers::processInBlocks(processor, second, kBlock);
    EXPECT_EQ(analyzer.postSpectrum.getPublishSequence(), sequence) << "no frames while no editor is open";

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    // Exactly two frames of audio after the editor reopens must be enough for both spectra to show
    // the new tone.
    auto twoFrames = toneBuffer(2, kSize * 2, 200.0, 0.5f);
    testhelpers::processInBlocks(processor, twoFrames, kBlock);
    for (const auto& bins : {pre(analyzer), post(analyzer)})
    {
        EXPECT_EQ(std::max_element(bins.begin(), bins.end()) - bins.begin(), 200);
        // A half-scale tone reads about 20 log10(0.25), roughly -12.04 dB, matching the
        // amplitude/2 scaling of the mono test.
        EXPECT_NEAR(bins[200], 20.0f * std::log10(0.25f), 1.0f) << "a half-scale tone at a bin centre";
        EXPECT_LT(bins[64], -80.0f) << "the earlier tone is gone";
    }
}
