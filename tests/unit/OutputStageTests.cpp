/*
 * Checks the output stage's bypass crossfade, its latency-delayed dry path, the polarity ramp and
 * the output-trim ramp by driving it block by block as the audio callback does. The fixture holds
 * the settings the stage is prepared and run with. Tests change them between prepare and run, so
 * each run starts from the state earlier runs left behind. Every block calls beginBlock,
 * setOutputGainDb, applyGains with a switch that never moves, then crossfadeWithDry, in that
 * order. Expected ramp lengths are the floor of the ramp time multiplied by the sample rate.
 */
#include "processor/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A phase-mode switch at rest: the gains of the output stage alone.
struct RestingSwitch
{
    // The switch reports standing still at unit gain, so any gain change seen in the output comes
    // from the output stage alone.
    bool isMoving() const noexcept { return false; }
    float getGain() const noexcept { return 1.0f; }
    float advance() noexcept { return 1.0f; }
};

struct OutputFixture : ::testing::Test
{
    OutputStage stage;
    RestingSwitch restingSwitch;
    bool bypass = false, polarity = false;
    float trimDb = 0.0f;
    int latency = 0;

    // prepare takes the settings as they stand now; later changes reach the stage only through
    // run, as bypass, polarity and latency to beginBlock and trim to setOutputGainDb.
    void prepare(double rate, int block) { stage.prepare(rate, block, bypass, polarity, trimDb); }

    // Runs `input` through the stage block by block, as the audio callback does, with the settings
    // as they are now.
    juce::AudioBuffer<float> run(const juce::AudioBuffer<float>& input, int block)
    {
        // The copy leaves the caller's buffer untouched; all processing happens in place on this
        // copy.
        auto output = input;
        for (int start = 0; start < output.getNumSamples(); start += block)
        {
            // The last block may be shorter: 27648 samples in blocks of 333 give 83 full blocks
            // and a final one of 9.
            const int length = juce::jmin(block, output.getNumSamples() - start);
            // The view aliases the output's channel memory from start onward, so the stage writes
            // straight into the returned buffer.
            juce::AudioBuffer<float> view(output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                          length);
            stage.beginBlock(view, bypass, polarity, latency);
            stage.setOutputGainDb(trimDb);
            stage.applyGains(view, restingSwitch);
            stage.crossfadeWithDry(view);
        }
        return output;
    }
};

juce::AudioBuffer<float> constantSignal(int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, samples);
    return buffer;
}
} // namespace

TEST_F(OutputFixture, BypassCrossfadesLinearlyOverFifteenMilliseconds)
{
    for (double rate : {44100.0, 48000.0})
    {
        trimDb = -24.0f; // the processed signal is 1/15.85 of the dry one
        bypass = false;
        // A first run with bypass off lets the -24 dB trim settle: 4096 samples is longer than the
        // 20 ms trim ramp at both rates.
        prepare(rate, 4096);
        run(constantSignal(2, 4096, 1.0f), 4096);

        bypass = true;
        const auto output = run(constantSignal(2, 4096, 1.0f), 4096);
        // 661 samples at 44100 Hz (661.5 floored) and 720 at 48000 Hz.
        const int length = (int)std::floor(0.015 * rate);
        const float wetLevel = std::pow(10.0f, -24.0f / 20.0f);
        for (int i = 0; i < length + 10; ++i)
        {
            // w is the weight of the processed side. It starts at 1 - 1/length on the first
            // sample, reaches 0 on the last ramp sample and stays there, leaving the dry input of
            // 1.
            const float w = i < length ? 1.0f - (float)(i + 1) / (float)length : 0.0f;
            ASSERT_NEAR(output.getSample(0, i), wetLevel * w + (1.0f - w), 1e-4f)
                << "rate " << rate << " sample " << i;
        }
    }
}

// The dry side of the crossfade is the input delayed by the latency the host was told about, also
// across blocks that wrap the delay line.
TEST_F(OutputFixture, BypassedOutputIsTheInputDelayedByTheLatency)
{
    for (const int delay : {0, 1, 1024, 9216})
    {
        bypass = true;
        latency = delay;
        // A block of 333 divides none of the delays, so blocks straddle the point where the delay
        // line wraps.
        prepare(48000.0, 333);
        juce::AudioBuffer<float> input(2, 3 * 9216);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample(c, i, std::sin(0.01f * (float)i * (float)(c + 1)));
        const auto output = run(input, 333);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ(output.getSample(c, i), i < delay ? 0.0f : input.getSample(c, i - delay))
                    << "latency " << delay << " channel " << c << " sample " << i;
    }
}

TEST_F(OutputFixture, PolarityRampsThroughSilenceToInversion)
{
    prepare(44100.0, 2048);
    polarity = true;
    const auto output = run(constantSignal(2, 2048, 1.0f), 2048);
    const int length = 661; // floor(0.015 x 44100)
    for (int i = 0; i < length; ++i)
        ASSERT_NEAR(output.getSample(1, i), 1.0f - 2.0f * (float)(i + 1) / (float)length, 1e-4f);
    EXPECT_NEAR(output.getSample(0, length / 2), 0.0f, 2e-3f);
    EXPECT_NEAR(output.getSample(0, length + 50), -1.0f, 1e-6f);
}

TEST_F(OutputFixture, OutputTrimRampsOverTwentyMilliseconds)
{
    prepare(48000.0, 2048);
    trimDb = 6.0f;
    const auto output = run(constantSignal(2, 2048, 1.0f), 2048);
    const int length = 960; // floor(0.02 x 48000)
    const float target = std::pow(10.0f, 6.0f / 20.0f);
    // Sample 479 is half the ramp: 1 + (1.995 - 1) x 0.5 is about 1.498.
    EXPECT_NEAR(output.getSample(0, length / 2 - 1), 1.0f + (target - 1.0f) * 0.5f, 1e-4f);
    // The target is reached only on the last ramp sample, index 959.
    EXPECT_LT(output.getSample(0, length - 2), target);
    EXPECT_NEAR(output.getSample(0, length - 1), target, 1e-5f);
}
