/*
 * Unit tests for the processor's audio path: bus layouts, fixed properties, pass-through at
 * default settings, bypass, trim against auto gain, latency per phase mode and quality, reset,
 * program count per plug-in format, and handling of non-finite samples. A fixture sets a layout,
 * rate and block size, then pumps the message loop so latency updates that arrive through it land
 * before any assertion. Audio goes through processInBlocks and parameters through setParameter,
 * both from the test helpers. The auto gain compensation and the isolated band are written
 * straight into the processor's public atomics.
 */
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace testhelpers;

namespace
{
// A sine per channel whose step grows with the channel (0.01 rad per sample on channel 0, 0.02 on
// channel 1), plus a period-7 sawtooth of 0.001 steps, so neighbouring samples and channels
// differ; the peak stays under 0.25 + 0.006.
juce::AudioBuffer<float> rampSignal(int channels, int samples)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i,
                             0.25f * std::sin(0.01f * (float)i * (float)(c + 1)) + 0.001f * (float)(i % 7));
    return buffer;
}

// Constant input makes the steady-state gain readable from any single output sample.
juce::AudioBuffer<float> constantSignal(int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, samples);
    return buffer;
}

struct SpineFixture : ::testing::Test
{
    SorvantaAudioProcessor processor;

    // The layout must be accepted before the rate and block size are set and playback is prepared.
    // A failed ASSERT_TRUE here returns only from this helper, so the calling test still runs.
    void prepare(double rate, int block, int channels = 2)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        ASSERT_TRUE(processor.setBusesLayout(layout));
        processor.setRateAndBufferSizeDetails(rate, block);
        processor.prepareToPlay(rate, block);
        // Delivers whatever preparation put on the message loop, such as a new latency, before the
        // test checks it.
        pumpMessages();
    }
};
} // namespace

TEST(ProcessorObject, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    SorvantaAudioProcessor processor;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Only matching mono or stereo pairs pass; mismatched, disabled and multichannel layouts are
    // all rejected.
    const Case cases[] = {{Set::mono(), Set::mono(), true},
                          {Set::stereo(), Set::stereo(), true},
                          {Set::mono(), Set::stereo(), false},
                          {Set::stereo(), Set::mono(), false},
                          {Set::disabled(), Set::stereo(), false},
                          {Set::create5point1(), Set::create5point1(), false},
                          {Set::quadraphonic(), Set::quadraphonic(), false}};
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        // The streamed layout descriptions name the failing case.
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST(ProcessorObject, FreshInstanceReportsItsFixedProperties)
{
    SorvantaAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "Sorvanta");
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_TRUE(processor.getProgramName(0).isEmpty());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_TRUE(processor.activeSlotIsA);
    EXPECT_EQ(processor.isolatedBand.load(), 0);
    EXPECT_NEAR(processor.autoGainCompensationDb.load(), 0.0f, 1e-6f);
    EXPECT_EQ(processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
}

// The fixture has not called prepare here, so a block of 0.5 must come back as exact zeros rather
// than unchanged.
TEST_F(SpineFixture, BlockBeforeFirstPreparationIsSilent)
{
    auto buffer = constantSignal(2, 256, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);
}

TEST_F(SpineFixture, DefaultsPassAudioUnchangedAtEveryBlockSize)
{
    prepare(48000.0, 512);
    // 333 is neither a power of two nor a divisor of 4096, and 1 is the smallest block; the same
    // processor keeps its state across the four passes.
    for (int block : {1, 64, 333, 512})
    {
        auto input = rampSignal(2, 4096);
        auto output = input;
        processInBlocks(processor, output, block);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4096; ++i)
                ASSERT_NEAR(output.getSample(c, i), input.getSample(c, i), 1e-6f) << "block " << block;
    }
}

TEST_F(SpineFixture, OversizedBlockIsProcessedInPreparedChunks)
{
    // 1000 samples in one call against a preparation for 64; the output must still equal the input
    // on channel 1.
    prepare(48000.0, 64);
    auto input = rampSignal(2, 1000);
    auto output = input;
    juce::MidiBuffer midi;
    processor.processBlock(output, midi);
    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR(output.getSample(1, i), input.getSample(1, i), 1e-6f);
}

TEST_F(SpineFixture, BypassedOutputIsTheInputWhateverTheSettings)
{
    prepare(48000.0, 256);
    // Polarity and +12 dB trim would both change the signal if bypass were not in force. The
    // settle run lets any bypass transition finish before the compared run.
    setParameter(processor, "bypass", 1.0f);
    setParameter(processor, "polarity", 1.0f);
    setParameter(processor, "outputTrim", 12.0f);
    auto settle = rampSignal(2, 2048);
    processInBlocks(processor, settle, 256);

    auto input = rampSignal(2, 2048);
    auto output = input;
    processInBlocks(processor, output, 256);
    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR(output.getSample(0, i), input.getSample(0, i), 1e-6f);
}

TEST_F(SpineFixture, TogglingBypassTwiceWithinABlockChangesNothing)
{
    prepare(48000.0, 512);
    setParameter(processor, "outputTrim", -6.0f);
    auto warm = constantSignal(2, 2048, 1.0f);
    processInBlocks(processor, warm, 512);

    // Both changes land before the next block, so the processor only sees bypass off. The last
    // sample must carry the -6 dB trim: 10^(-6/20) ≈ 0.501.
    setParameter(processor, "bypass", 1.0f);
    setParameter(processor, "bypass", 0.0f);
    auto output = constantSignal(2, 512, 1.0f);
    processInBlocks(processor, output, 512);
    EXPECT_NEAR(output.getSample(0, 511), std::pow(10.0f, -6.0f / 20.0f), 1e-5f);
}

TEST_F(SpineFixture, TrimAndAutoGainCancelToUnity)
{
    prepare(48000.0, 512);
    setParameter(processor, "outputTrim", -24.0f);
    setParameter(processor, "autoGain", 1.0f);
    // -24 dB trim plus 24 dB compensation nets 0 dB. EXPECT_FLOAT_EQ allows only a few ULPs, so
    // 0.5 must come out essentially untouched.
    processor.autoGainCompensationDb.store(24.0f);
    auto output = constantSignal(2, 4096, 0.5f);
    processInBlocks(processor, output, 512);
    EXPECT_FLOAT_EQ(output.getSample(0, 4095), 0.5f);
}

TEST_F(SpineFixture, MonoBusPassesThrough)
{
    prepare(48000.0, 128, 1);
    auto input = rampSignal(1, 1024);
    auto output = input;
    processInBlocks(processor, output, 128);
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR(output.getSample(0, i), input.getSample(0, i), 1e-6f);
}

TEST_F(SpineFixture, SecondPreparationWithSameSettingsKeepsRampsRunning)
{
    // The polarity flip ramps the gain from +1 to -1.
    prepare(48000.0, 512);
    setParameter(processor, "polarity", 1.0f);
    auto first = constantSignal(2, 100, 1.0f);
    processInBlocks(processor, first, 100);
    // Preparing again with the same rate and block size must not restart the ramp.
    processor.prepareToPlay(48000.0, 512);
    auto second = constantSignal(2, 100, 1.0f);
    processInBlocks(processor, second, 100);
    // The polarity ramp carries on from where the first block left it.
    EXPECT_NEAR(second.getSample(0, 0), 1.0f - 2.0f * 101.0f / 720.0f, 1e-4f);
}

TEST_F(SpineFixture, LatencyFollowsPhaseModeAndQuality)
{
    struct Case
    {
        int phaseMode, quality;
        bool expectOversampled;
        int fixed;
    };
    // Phase mode 0 reports the oversampler's latency, or 0 at quality 0; modes 1 and 2 report a
    // fixed 1024 or 9216 samples whatever the quality, so the case 2/2 is not oversampled.
    const Case cases[] = {{0, 0, false, 0},    {0, 1, true, 0},     {0, 2, true, 0},
                          {1, 0, false, 1024}, {2, 0, false, 9216}, {2, 2, false, 9216}};
    for (const auto& c : cases)
    {
        SorvantaAudioProcessor local;
        setParameter(local, "phaseMode", (float)c.phaseMode);
        setParameter(local, "quality", (float)c.quality);
        local.prepareToPlay(48000.0, 512);
        pumpMessages();
        if (!c.expectOversampled)
        {
            EXPECT_EQ(local.getLatencySamples(), c.fixed) << c.phaseMode << "/" << c.quality;
            continue;
        }
        // A stereo reference with one half-band IIR stage for quality 1 and two for quality 2 (2x
        // or 4x). The processor must report this reference's rounded latency.
        juce::dsp::Oversampling<float> reference(2, c.quality == 1 ? 1 : 2,
                                                 juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                 true, true);
        reference.initProcessing(512);
        const int expected = juce::roundToInt(reference.getLatencyInSamples());
        EXPECT_GT(expected, 0);
        EXPECT_EQ(local.getLatencySamples(), expected) << c.phaseMode << "/" << c.quality;
    }
}

TEST_F(SpineFixture, QualityChangeInMinimumRebuildsAndReportsLatency)
{
    prepare(48000.0, 256);
    EXPECT_EQ(processor.getLatencySamples(), 0);
    // The quality change reaches the processor through a block, and its new latency arrives later
    // through the message loop, hence the wait.
    setParameter(processor, "quality", 2.0f);
    auto block = rampSignal(2, 256);
    processInBlocks(processor, block, 256);
    pumpMessagesUntil([&] { return processor.getLatencySamples() != 0; });
    const int ultra = processor.getLatencySamples();
    EXPECT_GT(ultra, 0);

    // With the latency applied, the bypassed signal and the processed one line up: a crossfade is seamless.
    auto settle = rampSignal(2, 8192);
    // 8192 samples let the change settle before switching back.
    processInBlocks(processor, settle, 256);

    setParameter(processor, "quality", 0.0f);
    // The buffer already went through one block; only the parameter change matters here, not its
    // contents.
    processInBlocks(processor, block, 256);
    pumpMessagesUntil([&] { return processor.getLatencySamples() == 0; });
    EXPECT_EQ(processor.getLatencySamples(), 0);
}

TEST_F(SpineFixture, OversampledPathIsDelayedByTheReportedLatency)
{
    // The half-band IIR stages are not linear-phase: their delay equals the latency only at low
    // frequencies, where the audible dry/wet crossfade matters most. There the processed sine must line
    // up with the input shifted by the latency to within a quarter of a sample.
    const double rate = 48000.0;
    const float amplitude = 0.5f;
    // Two oversampling depths at two low frequencies.
    for (const int quality : {1, 2})
        for (const double frequency : {100.0, 1000.0})
        {
            SCOPED_TRACE(::testing::Message() << "quality " << quality << ", " << frequency << " Hz");
            SorvantaAudioProcessor local;
            setParameter(local, "quality", (float)quality);
            local.prepareToPlay(rate, 256);
            // The latency arrives through the message loop after preparation.
            pumpMessagesUntil([&] { return local.getLatencySamples() != 0; });
            const int latency = local.getLatencySamples();
            ASSERT_GT(latency, 0);

            const auto sine = makeSine(frequency, rate, 24000, amplitude);
            juce::AudioBuffer<float> buffer(2, 24000);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, sine.data(), 24000);
            processInBlocks(local, buffer, 256);
            double residual = 0;
            // Only the second half is compared, once the filters have settled; i - latency stays
            // in range while the latency is under 12000.
            for (int i = 12000; i < 24000; ++i)
                residual = std::max(residual,
                                    (double)std::abs(buffer.getSample(0, i) - sine[(size_t)(i - latency)]));
            // A sine against itself shifted by d samples differs by up to 2 A sin(pi f d / rate).
            const double quarterSampleOff =
                2.0 * amplitude * std::sin(juce::MathConstants<double>::pi * frequency * 0.25 / rate);
            EXPECT_LT(residual, quarterSampleOff);
        }
}

TEST_F(SpineFixture, DestroyingWithAPostedLatencyCallIsHarmless)
{
    bool stillPosted = false;
    {
        SorvantaAudioProcessor local;
        setParameter(local, "phaseMode", 2.0f);
        local.prepareToPlay(48000.0, 512);
        // Without pumping messages, phase mode 2's 9216 samples must not be applied yet. The
        // processor is then destroyed while that update is still pending.
        stillPosted = local.getLatencySamples() != 9216;
    }
    ASSERT_TRUE(stillPosted) << "the latency must still be on its way when the processor goes";

    // The message loop carries on past the update that found no processor.
    bool later = false;
    // Posting a later call and waiting for it proves the loop got past the pending update.
    juce::MessageManager::callAsync([&] { later = true; });
    EXPECT_TRUE(pumpMessagesUntil([&] { return later; }));
}

TEST_F(SpineFixture, ResetClearsTheDryLineButKeepsLatency)
{
    // Set before prepare, so preparation itself reports 1024.
    setParameter(processor, "phaseMode", 1.0f);
    prepare(48000.0, 512);
    EXPECT_EQ(processor.getLatencySamples(), 1024);
    setParameter(processor, "bypass", 1.0f);
    auto noise = constantSignal(2, 4096, 0.7f);
    // Bypassed DC at 0.7 fills the delayed dry path.
    processInBlocks(processor, noise, 512);
    processor.reset();
    auto silence = constantSignal(2, 512, 0.0f);
    processInBlocks(processor, silence, 512);
    // Exact silence after the reset shows that the 1024-sample dry delay was cleared; the reported
    // latency stays.
    EXPECT_EQ(silence.getMagnitude(0, 512), 0.0f);
    EXPECT_EQ(processor.getLatencySamples(), 1024);
}

// LV2 hosts list each declared program as a preset; the single, nameless program is declared only where
// hosts expect one.
TEST(ProcessorPrograms, TheSingleProgramIsDeclaredToEveryFormatButLv2)
{
    using Wrapper = juce::AudioProcessor::WrapperType;
    const std::pair<Wrapper, int> cases[] = {{juce::AudioProcessor::wrapperType_VST3, 1},
                                             {juce::AudioProcessor::wrapperType_AudioUnit, 1},
                                             {juce::AudioProcessor::wrapperType_Standalone, 1},
                                             {juce::AudioProcessor::wrapperType_LV2, 0}};
    for (const auto& [wrapper, programs] : cases)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper); // as each format's wrapper does
        SorvantaAudioProcessor processor;
        // Resets the global format tag so later instances in this run are not created as the last
        // format.
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        EXPECT_EQ(processor.getNumPrograms(), programs)
            << juce::AudioProcessor::getWrapperTypeDescription(wrapper);
    }
}

// A NaN or infinite sample becomes silence before any stage takes the block in. On every route a block
// can take (the bands, the dry path of an engaged bypass, the isolate preview), noise with bad samples
// in one block comes out exactly as the same noise with silence in their place.
TEST(ProcessorBadSamples, AreProcessedAsSilenceOnEveryRoute)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* what;
        const char* parameter;
        float value;
        int isolatedBand;
        float bad;
    } cases[] = {
        {"NaN, band 3 at +3 dB", "band3Gain", 3.0f, 0, nan},
        {"infinity, bypassed", "bypass", 1.0f, 0, infinity},
        {"minus infinity, isolating band 3", "band3Gain", 3.0f, 3, -infinity},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<juce::AudioBuffer<float>> outputs;
        // Two runs with the same seed and the same noise, once with the bad value and once with
        // zero in its place.
        for (const float replacement : {c.bad, 0.0f})
        {
            SorvantaAudioProcessor processor;
            setParameter(processor, c.parameter, c.value);
            processor.prepareToPlay(48000.0, 512);
            // Stored after preparation, straight into the public atomic.
            processor.isolatedBand.store(c.isolatedBand);
            juce::Random random(3);
            auto signal = noiseBuffer(random, 2, 48000, 0.25f);
            // Every third sample of one block.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 24064; i < 24064 + 512; i += 3)
                    signal.setSample(ch, i, replacement);
            processInBlocks(processor, signal, 512);
            outputs.push_back(signal);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 48000; ++i)
                ASSERT_EQ(outputs[0].getSample(ch, i), outputs[1].getSample(ch, i)) << ch << " " << i;
    }
}

// Finite input can still overflow inside the filters: a block of the largest floats into a band boosted
// by 18 dB. Nothing non-finite leaves the plug-in, and the processed noise after it is back at its level.
TEST(ProcessorBadSamples, AnOverflowInsideTheFiltersNeitherLeavesNorSilencesThePlugIn)
{
    SorvantaAudioProcessor processor;
    // The band is boosted by 18 dB, which helps finite input overflow inside the filters.
    setParameter(processor, "band3Gain", 18.0f);
    processor.prepareToPlay(48000.0, 512);
    juce::Random random(5);
    auto warm = noiseBuffer(random, 2, 24000, 0.25f);
    // 24000 samples settle the filters before the reference level is taken.
    processInBlocks(processor, warm, 512);
    auto before = noiseBuffer(random, 2, 8192, 0.25f);
    processInBlocks(processor, before, 512);
    // Alternating signs: the worst case for a filter's memory.
    juce::AudioBuffer<float> huge(2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            huge.setSample(ch, i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max());
    processInBlocks(processor, huge, 512);
    auto after = noiseBuffer(random, 2, 48000, 0.25f);
    processInBlocks(processor, after, 512);

    // The test fails on the first non-finite sample before, during or after the overflow block.
    for (const auto* buffer : {&before, &huge, &after})
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer->getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(buffer->getSample(ch, i))) << ch << " " << i;
    const float level = before.getRMSLevel(0, 0, 8192);
    // The first block after the overflow is skipped. From the next one on, and again at the end,
    // the level must be within 6% of the level before.
    EXPECT_NEAR(after.getRMSLevel(0, 512, 8192) / level, 1.0f, 0.06f);
    EXPECT_NEAR(after.getRMSLevel(0, 48000 - 8192, 8192) / level, 1.0f, 0.06f);
}
