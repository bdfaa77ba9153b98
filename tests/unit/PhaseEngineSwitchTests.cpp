#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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
        // At least one block first: the processor asks for kernels for new settings in its callback.
        const auto feed = [this]
        {
            run(constant(blockSize, 0.0f), 2);
        };
        feed();
        const bool arrived = repeatUntil(feed, [this] { return processor->isFirResponseCurrent(); });
        ASSERT_TRUE(arrived) << "kernels never arrived";
        run(constant(2 * blockSize, 0.0f), 0); // the crossfade into them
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

// Audio left in a mode's memory from the last time it ran is never played: after a long silence the
// switch back must stay silent (below -120 dBFS). "Minimum" runs oversampled with a narrow boost that
// rings for long, so its bands, tilt and oversamplers all hold what they played.
TEST_F(PhaseFixture, SwitchingBackPlaysNoStaleAudio)
{
    struct Case
    {
        int loudMode, silentMode, targetMode;
    };
    const Case cases[] = {{SorvantaDSP::Linear, SorvantaDSP::Minimum, SorvantaDSP::Linear},
                          {SorvantaDSP::Minimum, SorvantaDSP::Linear, SorvantaDSP::Natural},
                          {SorvantaDSP::Natural, SorvantaDSP::Linear, SorvantaDSP::Natural},
                          {SorvantaDSP::Minimum, SorvantaDSP::Natural, SorvantaDSP::Minimum},
                          {SorvantaDSP::Minimum, SorvantaDSP::Linear, SorvantaDSP::Minimum}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.loudMode << " -> " << c.silentMode << " -> " << c.targetMode);
        prepare(c.loudMode, 2, 256);
        setParameter(*processor, "quality", 1.0f);
        setParameter(*processor, SorvantaParams::bandFreq(3), 100.0f);
        setParameter(*processor, SorvantaParams::bandGain(3), 12.0f);
        setParameter(*processor, SorvantaParams::bandQ(3), 10.0f);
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

//==============================================================================
// Offline renders and re-preparation. A host bouncing a track prepares again with a larger block
// (same rate) and renders faster than real time: the output must not depend on the designer's speed.

namespace
{
// Band 3 as a +6 dB bell at 1 kHz: a setting whose kernels have to be designed.
void setBoost(SorvantaAudioProcessor& processor, float gainDb)
{
    setParameter(processor, SorvantaParams::bandFreq(3), 1000.0f);
    setParameter(processor, SorvantaParams::bandGain(3), gainDb);
}

juce::AudioBuffer<float> stereoSine(double frequency, int length, float amplitude)
{
    const auto sine = makeSine(frequency, kRate, length, amplitude);
    juce::AudioBuffer<float> buffer(2, length);
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom(c, 0, sine.data(), length);
    return buffer;
}

juce::AudioBuffer<float> renderOffline(SorvantaAudioProcessor& processor, juce::AudioBuffer<float> buffer,
                                       int block, const std::function<void(int)>& beforeBlock = {})
{
    juce::MidiBuffer midi;
    for (int start = 0, index = 0; start < buffer.getNumSamples(); start += block, ++index)
    {
        if (beforeBlock)
            beforeBlock(index);
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, start,
                                      juce::jmin(block, buffer.getNumSamples() - start));
        processor.processBlock(view, midi);
    }
    return buffer;
}

bool identical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c),
                        sizeof(float) * (size_t)a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

// Prepared at 1024 and played in real time, then prepared at 8192 for a non-realtime render: the
// kernels are kept (or designed before the preparation returns), so the render is right from its
// first sample (an impulse at the reported latency; a bell's gain from the first fully fresh output on)
// and the same every time.
TEST_F(PhaseFixture, OfflineRenderAfterRePreparationIsRightFromTheFirstSampleAndRepeats)
{
    for (const int mode : {SorvantaDSP::Minimum, SorvantaDSP::Natural, SorvantaDSP::Linear})
    {
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        const int latency = mode == SorvantaDSP::Linear ? 9216 : (mode == SorvantaDSP::Natural ? 1024 : 0);
        // After the first fresh sample a linear-phase kernel needs half its length to be fully in.
        const int settled = latency + (mode == SorvantaDSP::Linear ? 4096 : 512);

        std::vector<juce::AudioBuffer<float>> renders;
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            prepare(mode, 2, 1024);
            ASSERT_TRUE(processor->isFirResponseCurrent()) << "designed by the preparation";
            run(noise(8 * 1024, 0.5f));

            processor->setNonRealtime(true);
            processor->prepareToPlay(kRate, 8192);
            ASSERT_TRUE(processor->isFirResponseCurrent()) << "kept across the re-preparation";
            juce::AudioBuffer<float> impulse(2, latency + 8192);
            impulse.clear();
            impulse.setSample(0, 0, 1.0f);
            impulse.setSample(1, 0, 1.0f);
            const auto flat = renderOffline(*processor, impulse, 8192);
            for (int i = 0; i < flat.getNumSamples(); ++i)
                ASSERT_NEAR(flat.getSample(0, i), i == latency ? 1.0f : 0.0f, 2e-5f) << i;

            // The boosted setting bounced on its own.
            setBoost(*processor, 6.0f);
            processor->prepareToPlay(kRate, 4096);
            ASSERT_TRUE(processor->isFirResponseCurrent()) << "designed by the preparation";
            const auto boosted = renderOffline(*processor, stereoSine(1000.0, settled + 8192, 0.25f), 4096);
            const double amplitude =
                sineAmplitude(boosted.getReadPointer(0) + settled, 8192, 1000.0, kRate, settled - latency);
            EXPECT_NEAR(20.0 * std::log10(amplitude / 0.25), 6.0, 0.2);
            renders.push_back(boosted);
        }
        EXPECT_TRUE(identical(renders[0], renders[1])) << "two renders of one session differ";
    }
}

// In a non-realtime render every block waits until its kernels match its settings, through parameter
// changes and a phase-mode switch, so repeated renders are bit-identical.
TEST_F(PhaseFixture, OfflineRendersWithChangesAreBitIdentical)
{
    std::vector<juce::AudioBuffer<float>> renders;
    const auto input = noise(48000, 0.5f);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        prepare(SorvantaDSP::Natural, 2, 512);
        processor->setNonRealtime(true);
        processor->prepareToPlay(kRate, 2048);
        bool alwaysCurrent = true;
        const auto out = renderOffline(*processor, input, 2048,
                                       [&](int block)
                                       {
                                           if (block <= 8) // the state the blocks before the switch left
                                               alwaysCurrent =
                                                   alwaysCurrent && processor->isFirResponseCurrent();
                                           if (block == 2)
                                               setBoost(*processor, 9.0f);
                                           if (block == 5)
                                               setParameter(*processor, SorvantaParams::bandQ(3), 3.0f);
                                           if (block == 8)
                                               setParameter(*processor, "phaseMode", 2.0f);
                                       });
        EXPECT_TRUE(alwaysCurrent) << "a block played kernels older than its settings";
        EXPECT_TRUE(processor->isFirResponseCurrent()) << "the switch to Linear has completed";
        renders.push_back(out);
    }
    EXPECT_TRUE(identical(renders[0], renders[1]));
}

// A host state restored in the middle of a bounce: the blocks after it wait for kernels of the
// restored bands like any others, so two bounces are bit-identical, and the restored bell is heard at
// its full gain.
TEST_F(PhaseFixture, OfflineRendersWithAStateRestoreAreBitIdenticalAndPlayTheRestoredBands)
{
    const double frequency = 3000.0; // 512 whole periods in the 8192-sample measurement
    const int block = 2048, restoreBlock = 12, blocks = 25, measure = 8192;
    for (const int mode : {SorvantaDSP::Natural, SorvantaDSP::Linear})
    {
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        const int latency = mode == SorvantaDSP::Linear ? 9216 : 1024;
        const int settled = latency + (mode == SorvantaDSP::Linear ? 4096 : 512);

        // The restored state: band 3 flat again, band 5 a -9 dB bell on the measured frequency.
        juce::MemoryBlock restored;
        {
            SorvantaAudioProcessor other;
            setParameter(other, "phaseMode", (float)mode);
            setParameter(other, SorvantaParams::bandFreq(5), (float)frequency);
            setParameter(other, SorvantaParams::bandGain(5), -9.0f);
            setParameter(other, SorvantaParams::bandQ(5), 2.0f);
            other.getStateInformation(restored);
        }

        std::vector<juce::AudioBuffer<float>> renders;
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            prepare(mode, 2, 512);
            setParameter(*processor, SorvantaParams::bandFreq(3), (float)frequency);
            setParameter(*processor, SorvantaParams::bandGain(3), 6.0f);
            setParameter(*processor, SorvantaParams::bandQ(3), 1.0f);
            processor->setNonRealtime(true);
            processor->prepareToPlay(kRate, block);

            bool alwaysCurrent = true;
            const auto out = renderOffline(
                *processor, stereoSine(frequency, blocks * block, 0.25f), block,
                [&](int index)
                {
                    // The state the previous block left.
                    alwaysCurrent = alwaysCurrent && processor->isFirResponseCurrent();
                    if (index == restoreBlock)
                        processor->setStateInformation(restored.getData(), (int)restored.getSize());
                });
            EXPECT_TRUE(alwaysCurrent) << "a block played kernels older than its settings";
            EXPECT_TRUE(processor->isFirResponseCurrent());
            renders.push_back(out);
        }

        const auto gainDb = [&](int start)
        {
            const double amplitude = sineAmplitude(renders[0].getReadPointer(0) + start, measure, frequency,
                                                   kRate, start - latency);
            return 20.0 * std::log10(amplitude / 0.25);
        };
        const int restoreAt = restoreBlock * block;
        ASSERT_LE(settled + measure, restoreAt);
        EXPECT_NEAR(gainDb(settled), 6.0, 0.2) << "the bell in force before the restore";
        // Two blocks for the restored settings to come to rest in the kernels (a fast move is designed
        // on the way), then the chain's own settling.
        const int after = restoreAt + 2 * block + settled;
        ASSERT_LE(after + measure, blocks * block);
        EXPECT_NEAR(gainDb(after), -9.0, 0.2) << "the restored bell";
        EXPECT_NEAR(gainDb(after), gainDb(blocks * block - measure), 0.01) << "settled by then";
        EXPECT_TRUE(identical(renders[0], renders[1])) << "two renders of one session differ";
    }
}

// Every switch fades out and back in without a step: the output never moves between two samples by
// more than the sine itself and the fades allow, and ends at full level.
TEST_F(PhaseFixture, SwitchesFadeWithoutSteps)
{
    const struct
    {
        int from, to;
    } switches[] = {
        {SorvantaDSP::Minimum, SorvantaDSP::Linear},  {SorvantaDSP::Natural, SorvantaDSP::Linear},
        {SorvantaDSP::Linear, SorvantaDSP::Natural},  {SorvantaDSP::Linear, SorvantaDSP::Minimum},
        {SorvantaDSP::Minimum, SorvantaDSP::Natural}, {SorvantaDSP::Natural, SorvantaDSP::Minimum}};
    const double frequency = 1000.0;
    const float amplitude = 0.5f;
    const int length = 72000;
    // The sine's steepest step, and the fastest fade's (12 ms) share of the level.
    const float largestStep =
        amplitude * (float)(2.0 * juce::MathConstants<double>::pi * frequency / kRate) + amplitude / 576.0f;
    for (const auto& leg : switches)
    {
        SCOPED_TRACE(::testing::Message() << leg.from << " -> " << leg.to);
        prepare(leg.from, 2, 256);
        settle();
        // One sine over both runs, the switch a quarter period off a zero crossing, so a sudden return
        // would show as a step.
        const int lead = length + 12;
        const auto sine = makeSine(frequency, kRate, lead + length, amplitude);
        juce::AudioBuffer<float> before(2, lead), input(2, length);
        for (int c = 0; c < 2; ++c)
        {
            before.copyFrom(c, 0, sine.data(), lead);
            input.copyFrom(c, 0, sine.data() + lead, length);
        }
        run(before);
        setParameter(*processor, "phaseMode", (float)leg.to);
        const auto out = run(input);
        for (int i = 1; i < length; ++i)
            ASSERT_LE(std::abs(out.getSample(0, i) - out.getSample(0, i - 1)), largestStep * 1.05f)
                << "sample " << i;
        const int measure = 4800;
        EXPECT_NEAR(sineAmplitude(out.getReadPointer(0) + length - measure, measure, frequency, kRate),
                    amplitude, 1e-3);
    }
}

TEST_F(PhaseFixture, AQualityChangeWhileFadingBackIntoMinimumReachesTheHost)
{
    prepare(SorvantaDSP::Natural, 2, 64);
    settle();
    setParameter(*processor, "phaseMode", (float)SorvantaDSP::Minimum);

    // DC through the switch: down to silence, then back up. The quality moves while it comes back up.
    bool reachedSilence = false, changedWhileFadingIn = false;
    for (int block = 0; block < 2000 && !changedWhileFadingIn; ++block)
    {
        const float level = run(constant(blockSize, 0.5f)).getSample(0, blockSize - 1);
        reachedSilence = reachedSilence || level < 1e-4f;
        if (reachedSilence && level > 0.01f && level < 0.45f)
        {
            setParameter(*processor, "quality", 2.0f);
            changedWhileFadingIn = true;
        }
    }
    ASSERT_TRUE(changedWhileFadingIn);
    run(constant(100 * blockSize, 0.5f), 1);

    juce::dsp::Oversampling<float> ultra(2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                         true, true);
    ultra.initProcessing((size_t)blockSize);
    EXPECT_GT(juce::roundToInt(ultra.getLatencyInSamples()), 0);
    EXPECT_EQ(processor->getLatencySamples(), juce::roundToInt(ultra.getLatencyInSamples()));
}

// With auto gain on, a bounce applies each block's own compensation whether or not the message thread
// gets round to it, so a render that gives the message thread time and one that gives it none agree.
TEST_F(PhaseFixture, OfflineRendersWithAutoGainAreTheSameWhateverTheMessageThreadDoes)
{
    std::vector<juce::AudioBuffer<float>> renders;
    std::vector<float> compensations;
    const auto input = noise(48000, 0.25f);
    for (const bool messageThreadRuns : {true, false})
    {
        prepare(SorvantaDSP::Minimum, 2, 512);
        setParameter(*processor, "autoGain", 1.0f);
        processor->setNonRealtime(true);
        processor->prepareToPlay(kRate, 2048);
        const auto out = renderOffline(*processor, input, 2048,
                                       [&](int block)
                                       {
                                           if (block == 3)
                                               setParameter(*processor, SorvantaParams::bandGain(3), 12.0f);
                                           if (messageThreadRuns)
                                               pumpMessages(40);
                                       });
        renders.push_back(out);
        compensations.push_back(processor->autoGainCompensationDb.load());
    }
    EXPECT_LT(compensations[1], -0.5f) << "the boost is compensated without the message thread";
    EXPECT_EQ(compensations[0], compensations[1]);
    EXPECT_TRUE(identical(renders[0], renders[1]));
}
