#include "host/HostedPlugin.h"
#include "support/AudioTestHelpers.h"
#include "support/ParameterTable.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cstring>

using hosted::Format;
using testhelpers::kParametersInHostOrder;

namespace
{
struct BinaryTest : ::testing::TestWithParam<Format>
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    void SetUp() override
    {
        plugin = hosted::load(GetParam());
        ASSERT_NE(plugin, nullptr);
    }

    void prepare(double rate = 48000.0, int block = 512)
    {
        plugin->setRateAndBufferSizeDetails(rate, block);
        plugin->prepareToPlay(rate, block);
        hosted::pumpMessages();
    }

    void process(juce::AudioBuffer<float>& buffer, int block)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += block)
        {
            const int length = juce::jmin(block, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                          length);
            plugin->processBlock(view, midi);
        }
    }
};

juce::AudioBuffer<float> testSignal(int channels, int samples)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, 0.3f * std::sin(0.013f * (float)i * (float)(c + 1)));
    return buffer;
}

} // namespace

TEST_P(BinaryTest, PublishesTheFortyEightParameters)
{
    auto parameters = plugin->getParameters();
    if (GetParam() == Format::vst3)
    {
        // VST3 keeps the plug-in's order; LV2 parameters are an unordered set of properties, to which
        // the host adds its own bypass control (the plug-in's bypass parameter designated as such).
        ASSERT_EQ(parameters.size(), 48);
        for (int i = 0; i < 48; ++i)
            EXPECT_EQ(parameters[i]->getName(256), juce::String(kParametersInHostOrder[(size_t)i].name))
                << "index " << i;
    }
    else
    {
        ASSERT_EQ(parameters.size(), 49);
    }
    juce::StringArray names;
    for (auto* parameter : parameters)
        names.addIfNotAlreadyThere(parameter->getName(256));
    EXPECT_EQ(names.size(), 48);
    for (const auto& entry : kParametersInHostOrder)
        EXPECT_TRUE(names.contains(entry.name)) << entry.name;

    // VST3 hosts see the skewed normalised value, LV2 hosts the plain range mapped linearly.
    const float band4Expected = GetParam() == Format::vst3 ? 0.4580f : (1500.0f - 20.0f) / 19980.0f;
    EXPECT_NEAR(hosted::parameterNamed(*plugin, "Band 4 Freq")->getValue(), band4Expected, 1e-3f);
    EXPECT_EQ(hosted::parameterNamed(*plugin, "Analyzer")->getCurrentValueAsText(), "Pre+Post");
    EXPECT_EQ(hosted::parameterNamed(*plugin, "Band 6 Type")->getCurrentValueAsText(), "Bell");
    EXPECT_EQ(hosted::parameterNamed(*plugin, "Band 1 Slope")->getCurrentValueAsText(), "24 dB/oct");
}

TEST_P(BinaryTest, HostIdentifiersAreTheParameterIds)
{
    juce::StringArray hostIds;
    for (auto* parameter : plugin->getParameters())
        if (auto* hostedParameter = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            hostIds.add(hostedParameter->getParameterID());

    for (const auto& entry : kParametersInHostOrder)
    {
        const juce::String id(entry.id);
        if (GetParam() == Format::vst3)
        {
            // The VST3 identifier is the ID's 32-bit string hash with the top bit cleared.
            const auto expected = (juce::uint32)id.hashCode() & 0x7fffffffu;
            EXPECT_TRUE(hostIds.contains(juce::String(expected))) << id;
        }
        else
        {
            // LV2 parameters are URIs ending in the ID.
            bool found = false;
            for (const auto& hostId : hostIds)
                found = found || hostId.endsWith(":" + id) || hostId.endsWith("#" + id) ||
                        hostId.endsWith("/" + id);
            EXPECT_TRUE(found) << id << " in " << hostIds.joinIntoString(" ");
        }
    }
}

TEST_P(BinaryTest, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    auto layout = [](Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(in);
        l.outputBuses.add(out);
        return l;
    };
    EXPECT_TRUE(plugin->checkBusesLayoutSupported(layout(Set::stereo(), Set::stereo())));
    // An LV2 bundle declares one fixed port layout (stereo); VST3 negotiates mono as well.
    EXPECT_EQ(plugin->checkBusesLayoutSupported(layout(Set::mono(), Set::mono())),
              GetParam() == Format::vst3);
    EXPECT_FALSE(plugin->checkBusesLayoutSupported(layout(Set::mono(), Set::stereo())));
    EXPECT_FALSE(plugin->checkBusesLayoutSupported(layout(Set::create5point1(), Set::create5point1())));
}

TEST_P(BinaryTest, PassesAudioUnchangedAtDefaults)
{
    prepare();
    auto input = testSignal(2, 8192);
    auto output = input;
    process(output, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8192; ++i)
            ASSERT_NEAR(output.getSample(c, i), input.getSample(c, i), 1e-6f);
}

TEST_P(BinaryTest, TheHostsBypassControlBypassesAndGivesBackTheBands)
{
    // The host's own bypass control (VST3's bypass parameter, LV2's enabled port) drives the plug-in's
    // "bypass" through the format wrapper. It must take hold when it changes and hold steady over many
    // blocks in between, in both directions.
    prepare(48000.0, 512);
    auto* hostBypass = plugin->getBypassParameter();
    ASSERT_NE(hostBypass, nullptr);
    hosted::setPlain(*plugin, "Band 3 Gain", (12.0f + 18.0f) / 36.0f); // +12 dB at band 3's 500 Hz

    const auto gainDbOverBlocks = [&](int blocks)
    {
        const int length = 512 * blocks;
        const auto sine = testhelpers::makeSine(500.0, 48000.0, length, 0.1f);
        juce::AudioBuffer<float> buffer(2, length);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, sine.data(), length);
        process(buffer, 512);
        // The last quarter, well past the 15 ms bypass crossfade and the band's glide.
        const int tail = length / 4;
        return 20.0 * std::log10(testhelpers::sineAmplitude(buffer.getReadPointer(1) + length - tail, tail,
                                                            500.0, 48000.0) /
                                 0.1);
    };

    const struct
    {
        float hostBypass;
        double gainDb;
    } steps[] = {{0.0f, 12.0}, {1.0f, 0.0}, {1.0f, 0.0}, {0.0f, 12.0}, {0.0f, 12.0}, {1.0f, 0.0}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(::testing::Message() << "host bypass " << step.hostBypass);
        hostBypass->setValueNotifyingHost(step.hostBypass);
        EXPECT_NEAR(gainDbOverBlocks(40), step.gainDb, 0.1);
    }
}

TEST_P(BinaryTest, PolarityRampsOverFifteenMilliseconds)
{
    prepare(48000.0, 1024);
    hosted::setPlain(*plugin, "Polarity", 1.0f);
    juce::AudioBuffer<float> buffer(2, 1024);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 1.0f, 1024);
    process(buffer, 1024);
    const int length = 720; // floor(0.015 x 48000)
    EXPECT_NEAR(buffer.getSample(0, length / 2 - 1), 0.0f, 1e-4f);
    EXPECT_GT(buffer.getSample(0, length - 2), -1.0f);
    EXPECT_NEAR(buffer.getSample(0, length - 1), -1.0f, 1e-5f);
    EXPECT_NEAR(buffer.getSample(1, 1023), -1.0f, 1e-6f);
}

TEST_P(BinaryTest, ReportsLatencyOfTheOversamplersAtRunTime)
{
    // Parameters reach an LV2 plug-in, and its latency reaches the host, only through run calls.
    prepare(48000.0, 256);
    juce::MidiBuffer midi;
    auto runUntilLatencyIs = [&](int expected)
    {
        testhelpers::repeatUntil(
            [&]
            {
                auto block = testSignal(2, 256);
                plugin->processBlock(block, midi);
                hosted::pumpMessages(10);
            },
            [&] { return plugin->getLatencySamples() == expected; });
        return plugin->getLatencySamples();
    };

    juce::dsp::Oversampling<float> fourTimes(2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                             true, true);
    fourTimes.initProcessing(256);
    const int ultraLatency = juce::roundToInt(fourTimes.getLatencyInSamples());
    ASSERT_GT(ultraLatency, 0);

    EXPECT_EQ(runUntilLatencyIs(0), 0);
    hosted::setPlain(*plugin, "Quality", 1.0f);
    EXPECT_EQ(runUntilLatencyIs(ultraLatency), ultraLatency);
    hosted::setPlain(*plugin, "Quality", 0.0f);
    EXPECT_EQ(runUntilLatencyIs(0), 0);
}

TEST(PluginBinary, ReportsTheLatencyOfEachPhaseModeFromPreparation)
{
    for (const auto& [phase, latency] : {std::pair{0.0f, 0}, std::pair{0.5f, 1024}, std::pair{1.0f, 9216}})
    {
        auto local = hosted::load(Format::vst3);
        ASSERT_NE(local, nullptr);
        hosted::setPlain(*local, "Phase", phase);
        local->setRateAndBufferSizeDetails(48000.0, 512);
        local->prepareToPlay(48000.0, 512);
        testhelpers::pumpMessagesUntil([&] { return local->getLatencySamples() == latency; });
        EXPECT_EQ(local->getLatencySamples(), latency) << "phase " << phase;
    }
}

// The plug-in's single program is no preset: the LV2 bundle declares none for it, which hosts would list as
// a blank entry. (The other formats keep their single program; see the processor's own tests.)
TEST(PluginBinary, DeclaresNoBlankLv2Preset)
{
    const auto manifest = juce::File(SORVANTA_LV2_PATH).getChildFile("manifest.ttl").loadFileAsString();
    ASSERT_TRUE(manifest.contains("a lv2:Plugin")) << "the generated manifest";
    EXPECT_FALSE(manifest.contains("pset:Preset")) << manifest;
    EXPECT_FALSE(manifest.contains("rdfs:label \"\"")) << manifest;

    auto lv2 = hosted::load(Format::lv2);
    ASSERT_NE(lv2, nullptr);
    EXPECT_EQ(lv2->getNumPrograms(), 0);
}

TEST_P(BinaryTest, StateRoundTripsIntoAFreshInstance)
{
    prepare();
    hosted::setPlain(*plugin, "Band 3 Gain", 0.8f);
    hosted::setPlain(*plugin, "Output Trim", 0.25f);
    hosted::setPlain(*plugin, "Band 6 Slope", 1.0f);
    auto block = testSignal(2, 512);
    process(block, 512);

    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    auto restored = hosted::load(GetParam());
    ASSERT_NE(restored, nullptr);
    restored->setRateAndBufferSizeDetails(48000.0, 512);
    restored->prepareToPlay(48000.0, 512);
    restored->setStateInformation(state.getData(), (int)state.getSize());
    // LV2 reports restored values back to the host from its next run call.
    auto after = testSignal(2, 512);
    juce::MidiBuffer midi;
    restored->processBlock(after, midi);
    hosted::pumpMessages();
    for (const char* name : {"Band 3 Gain", "Output Trim", "Band 6 Slope", "Band 2 Freq"})
        EXPECT_NEAR(hosted::parameterNamed(*restored, name)->getValue(),
                    hosted::parameterNamed(*plugin, name)->getValue(), 1e-4f)
            << name;
}

// A host bouncing a session: prepared at 1024 and played in real time, then prepared again at 8192
// (same rate) and run non-realtime, faster than real time. In every phase mode the bounce is right
// from its first sample (an impulse at the reported latency, a band's boost as designed from the first
// fully fresh output on) and the same when repeated.
TEST_P(BinaryTest, OfflineBounceIsRightFromTheFirstSampleAndRepeats)
{
    const struct
    {
        float phase; // normalised "Phase"
        int latency;
        int settled; // after the first fresh sample a linear-phase kernel needs half its length
    } modes[] = {{0.0f, 0, 0}, {0.5f, 1024, 1024 + 512}, {1.0f, 9216, 9216 + 4096}};
    const float sixDecibels = (6.0f + 18.0f) / 36.0f, flat = 0.5f; // "Band 3 Gain", -18..18 dB
    const double frequency = 500.0;                                // band 3's default frequency

    // Plays in real time until the settings (which reach an LV2 plug-in only through its run calls)
    // and any phase switch have taken hold, then prepares the bounce.
    // (The framework's VST3 host skips a preparation whose block size it was already told about.)
    const auto startBounce = [&]
    {
        plugin->setNonRealtime(false);
        plugin->prepareToPlay(48000.0, 1024);
        juce::AudioBuffer<float> block(2, 1024);
        juce::MidiBuffer midi;
        for (int i = 0; i < 60; ++i)
        {
            block.clear();
            plugin->processBlock(block, midi);
            hosted::pumpMessages(5);
        }
        plugin->setNonRealtime(true);
        plugin->prepareToPlay(48000.0, 8192);
    };

    for (const auto& mode : modes)
    {
        SCOPED_TRACE(::testing::Message() << "phase " << mode.phase);
        hosted::setPlain(*plugin, "Phase", mode.phase);

        hosted::setPlain(*plugin, "Band 3 Gain", flat);
        startBounce();
        juce::AudioBuffer<float> impulse(2, mode.latency + 8192);
        impulse.clear();
        impulse.setSample(0, 0, 1.0f);
        impulse.setSample(1, 0, 1.0f);
        process(impulse, 8192);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < impulse.getNumSamples(); ++i)
                ASSERT_NEAR(impulse.getSample(c, i), i == mode.latency ? 1.0f : 0.0f, 2e-5f) << c << " " << i;

        hosted::setPlain(*plugin, "Band 3 Gain", sixDecibels);
        std::vector<juce::AudioBuffer<float>> bounces;
        for (int repeat = 0; repeat < 2; ++repeat)
        {
            startBounce();
            const int length = mode.settled + 8192;
            const auto sine = testhelpers::makeSine(frequency, 48000.0, length, 0.25f);
            juce::AudioBuffer<float> buffer(2, length);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, sine.data(), length);
            process(buffer, 8192);
            const double amplitude =
                testhelpers::sineAmplitude(buffer.getReadPointer(0) + mode.settled, 8192, frequency, 48000.0);
            EXPECT_NEAR(20.0 * std::log10(amplitude / 0.25), 6.0, 0.2);
            bounces.push_back(buffer);
        }
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(std::memcmp(bounces[0].getReadPointer(c), bounces[1].getReadPointer(c),
                                  sizeof(float) * (size_t)bounces[0].getNumSamples()),
                      0)
                << "the repeated bounce differs";
    }
}

TEST_P(BinaryTest, AFrequencyJumpStaysWithinTwiceTheSteadyStatePeaks)
{
    // Noise of peak 0.5; a one-step jump of a corner from 20 kHz to 20 Hz must not burst beyond twice
    // the larger steady-state peak of the two settings. Values are normalised: both ranges' ends.
    using Settings = std::vector<std::pair<const char*, float>>;
    struct Jump
    {
        const char* name;
        Settings fixed;
        const char* parameter;
    };
    const Jump jumps[] = {
        {"band 1 high-pass 96 dB/oct Q 10, Standard",
         {{"Band 1 Type", 0.0f}, {"Band 1 Slope", 1.0f}, {"Band 1 Q", 1.0f}},
         "Band 1 Freq"},
        {"tilt -6 dB, Ultra", {{"Tilt Gain", 0.0f}, {"Quality", 1.0f}}, "Tilt Freq"},
    };
    const double rate = 48000.0;
    const int block = 512;
    auto noise = [rate](int seed, double seconds)
    {
        juce::Random random(seed);
        juce::AudioBuffer<float> buffer(2, (int)(seconds * rate));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(c, i, random.nextFloat() - 0.5f);
        return buffer;
    };

    for (const auto& jump : jumps)
    {
        // Settles at `start`, moves to `end` when it differs, and returns the peak that follows.
        auto peakAfter = [&](juce::AudioPluginInstance& instance, float start, float end)
        {
            instance.setRateAndBufferSizeDetails(rate, block);
            instance.prepareToPlay(rate, block);
            for (const auto& [name, value] : jump.fixed)
                hosted::setPlain(instance, name, value);
            hosted::setPlain(instance, jump.parameter, start);
            juce::MidiBuffer midi;
            auto run = [&](juce::AudioBuffer<float>& buffer)
            {
                for (int at = 0; at < buffer.getNumSamples(); at += block)
                {
                    juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, at,
                                                  juce::jmin(block, buffer.getNumSamples() - at));
                    instance.processBlock(view, midi);
                }
            };
            auto settle = noise(3, 1.2);
            run(settle);
            hosted::setPlain(instance, jump.parameter, end);
            auto window = noise(4, 0.3);
            run(window);
            return juce::jmax(window.getMagnitude(0, 0, window.getNumSamples()),
                              window.getMagnitude(1, 0, window.getNumSamples()));
        };

        auto high = hosted::load(GetParam(), rate, block);
        auto low = hosted::load(GetParam(), rate, block);
        auto jumping = hosted::load(GetParam(), rate, block);
        ASSERT_TRUE(high != nullptr && low != nullptr && jumping != nullptr);
        const float steadyHigh = peakAfter(*high, 1.0f, 1.0f);
        const float steadyLow = peakAfter(*low, 0.0f, 0.0f);
        const float jumped = peakAfter(*jumping, 1.0f, 0.0f);
        EXPECT_LE(jumped, 2.0f * juce::jmax(steadyHigh, steadyLow))
            << jump.name << ": steady " << steadyHigh << " and " << steadyLow;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, BinaryTest, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& info) { return std::string(hosted::formatName(info.param)); });
