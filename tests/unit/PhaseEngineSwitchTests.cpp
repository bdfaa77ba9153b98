#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using namespace testhelpers;

namespace
{
constexpr double kRate = 48000.0;

// Drives a processor in real-time-like steps: every block gives the worker and the message thread a
// moment, as a host's callbacks would.
struct PhaseFixture : ::testing::Test
{
    std::unique_ptr<SorvantaAudioProcessor> processor;
    int blockSize = 256;
    int channels = 2;
    std::mt19937 generator{7};

    void prepare(int phaseMode, int numChannels = 2, int block = 256)
    {
        // Every preparation here starts from a fresh processor.
        processor = std::make_unique<SorvantaAudioProcessor>();
        channels = numChannels;
        blockSize = block;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        ASSERT_TRUE(processor->setBusesLayout(layout));
        setParameter(*processor, "phaseMode", (float)phaseMode);
        processor->setRateAndBufferSizeDetails(kRate, blockSize);
        processor->prepareToPlay(kRate, blockSize);
        pumpMessages(5);
    }

    // Processes `input` (channels x samples) in blocks, pacing each block; returns the output.
    juce::AudioBuffer<float> run(juce::AudioBuffer<float> buffer, int pauseMs = 1)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int length = juce::jmin(blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                          length);
            processor->processBlock(view, midi);
            pumpMessages(pauseMs);
        }
        return buffer;
    }

    juce::AudioBuffer<float> constant(int samples, float value) const
    {
        juce::AudioBuffer<float> buffer(channels, samples);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, samples);
        return buffer;
    }

    juce::AudioBuffer<float> noise(int samples, float amplitude)
    {
        std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
        juce::AudioBuffer<float> buffer(channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample(c, i, distribution(generator));
        return buffer;
    }

    // Feeds silence, giving the designer time, until kernels for the current settings are in use.
    void waitForKernels()
    {
        for (int attempt = 0; attempt < 2000; ++attempt)
        {
            run(constant(blockSize, 0.0f), 2);
            if (processor->isFirResponseCurrent())
            {
                run(constant(2 * blockSize, 0.0f), 0); // the crossfade into them
                return;
            }
        }
        FAIL() << "kernels never arrived";
    }

    // Feeds DC until the processed output holds it: kernels are installed and the chain is full.
    void settle(float level = 0.5f)
    {
        for (int attempt = 0; attempt < 400; ++attempt)
        {
            const auto out = run(constant(blockSize, level));
            if (std::abs(out.getSample(0, blockSize - 1) - level) < 1e-3f)
                return;
        }
        FAIL() << "the output never settled";
    }

    // Gain in dB at `frequency` of the stereo pair (left, right) = (a x sine, b x sine).
    std::pair<double, double> sineGainDb(double frequency, float a, float b)
    {
        const int length = 16384 + 9216;
        const auto sine = makeSine(frequency, kRate, length, 0.25f);
        juce::AudioBuffer<float> buffer(channels, length);
        for (int i = 0; i < length; ++i)
        {
            buffer.setSample(0, i, a * sine[(size_t)i]);
            if (channels > 1)
                buffer.setSample(1, i, b * sine[(size_t)i]);
        }
        const auto out = run(buffer, 0);
        const int measure = 8192;
        const int start = length - measure;
        auto level = [&](int c, float scale)
        {
            const double amplitude =
                sineAmplitude(out.getReadPointer(c) + start, measure, frequency, kRate, start);
            return 20.0 * std::log10(amplitude / (0.25 * std::abs(scale)));
        };
        return {level(0, a), channels > 1 ? level(1, b) : 0.0};
    }
};

} // namespace

TEST_F(PhaseFixture, FlatModesAreASingleTapAtTheReportedLatency)
{
    const std::pair<int, int> cases[] = {{SorvantaDSP::Natural, 1024}, {SorvantaDSP::Linear, 9216}};
    for (const auto& [mode, latency] : cases)
        for (int numChannels : {2, 1})
        {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " channels " << numChannels);
            prepare(mode, numChannels, 512);
            EXPECT_EQ(processor->getLatencySamples(), latency);
            settle();
            processor->reset();

            auto impulse = constant(latency + 1024, 0.0f);
            for (int c = 0; c < numChannels; ++c)
                impulse.setSample(c, 0, 1.0f);
            const auto out = run(impulse, 0);
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_NEAR(out.getSample(c, i), i == latency ? 1.0f : 0.0f, 2e-5f) << c << " " << i;
        }
}

TEST_F(PhaseFixture, BandRoutingShapesTheMatchingSignal)
{
    prepare(SorvantaDSP::Natural, 2, 512);
    setParameter(*processor, SorvantaParams::bandGain(3), 12.0f);
    const struct
    {
        int mode;
        float a, b;
        double left, right;
    } cases[] = {{SorvantaDSP::Mid, 1.0f, 1.0f, 12.0, 12.0},   {SorvantaDSP::Mid, 1.0f, -1.0f, 0.0, 0.0},
                 {SorvantaDSP::Side, 1.0f, -1.0f, 12.0, 12.0}, {SorvantaDSP::Side, 1.0f, 1.0f, 0.0, 0.0},
                 {SorvantaDSP::Left, 1.0f, 1.0f, 12.0, 0.0},   {SorvantaDSP::Right, 1.0f, 1.0f, 0.0, 12.0},
                 {SorvantaDSP::Stereo, 1.0f, 0.5f, 12.0, 12.0}};
    for (const auto& c : cases)
    {
        setParameter(*processor, SorvantaParams::bandMode(3), (float)c.mode);
        waitForKernels();
        const auto [left, right] = sineGainDb(500.0, c.a, c.b);
        EXPECT_NEAR(left, c.left, 0.3) << "routing " << c.mode;
        EXPECT_NEAR(right, c.right, 0.3) << "routing " << c.mode;
    }
}

TEST_F(PhaseFixture, SideBandDoesNothingOnAMonoBus)
{
    prepare(SorvantaDSP::Natural, 1, 512);
    setParameter(*processor, SorvantaParams::bandMode(3), (float)SorvantaDSP::Side);
    setParameter(*processor, SorvantaParams::bandGain(3), 12.0f);
    waitForKernels();
    const auto [gain, unused] = sineGainDb(500.0, 1.0f, 0.0f);
    juce::ignoreUnused(unused);
    EXPECT_NEAR(gain, 0.0, 0.01);
}

// Audio left in a mode's convolvers from the last time it ran is never played: after a long silence
// the switch back must stay silent.
TEST_F(PhaseFixture, SwitchingBackPlaysNoStaleAudio)
{
    struct Case
    {
        int loudMode, silentMode, targetMode;
    };
    const Case cases[] = {{SorvantaDSP::Linear, SorvantaDSP::Minimum, SorvantaDSP::Linear},
                          {SorvantaDSP::Minimum, SorvantaDSP::Linear, SorvantaDSP::Natural},
                          {SorvantaDSP::Natural, SorvantaDSP::Linear, SorvantaDSP::Natural}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.loudMode << " -> " << c.silentMode << " -> " << c.targetMode);
        prepare(c.loudMode, 2, 256);
        settle();
        run(noise(16384, 0.8f));

        // The loud signal goes on through the switch; only the committed middle mode hears the silence.
        setParameter(*processor, "phaseMode", (float)c.silentMode);
        run(noise(24000, 0.8f));
        run(constant(48000, 0.0f));
        setParameter(*processor, "phaseMode", (float)c.targetMode);
        const auto out = run(constant(48000, 0.0f));
        EXPECT_LT(out.getMagnitude(0, 0, out.getNumSamples()), 1e-6f);
        EXPECT_LT(out.getMagnitude(1, 0, out.getNumSamples()), 1e-6f);
    }
}

// A gain move that comes to rest is met exactly by the FIR response, after a single jump as well as
// after a sweep whose intermediate kernel sets arrive while newer requests are outstanding.
TEST_F(PhaseFixture, FirResponseReachesTheExactTargetOnceTheParameterRests)
{
    prepare(SorvantaDSP::Natural, 2, 128);
    settle();
    const auto measure = [&]
    {
        return sineGainDb(1500.0, 1.0f, 1.0f).first;
    };

    setParameter(*processor, SorvantaParams::bandGain(4), 6.0f);
    waitForKernels();
    EXPECT_NEAR(measure(), 6.0, 0.03);

    for (int step = 1; step <= 60; ++step)
    {
        setParameter(*processor, SorvantaParams::bandGain(4), 6.0f - 0.1f * (float)step);
        run(constant(128, 0.0f), 0);
    }
    waitForKernels();
    EXPECT_NEAR(measure(), 0.0, 0.02);
}
