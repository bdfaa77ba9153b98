#include "host/HostedPlugin.h"

#include <gtest/gtest.h>

using hosted::Format;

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

const char* const kNamesInHostOrder[] = {"Band 1 Type",
                                         "Band 1 Mode",
                                         "Band 1 Freq",
                                         "Band 1 Gain",
                                         "Band 1 Q",
                                         "Band 1 Slope",
                                         "Band 1 Audition",
                                         "Band 2 Mode",
                                         "Band 2 Freq",
                                         "Band 2 Gain",
                                         "Band 2 Q",
                                         "Band 2 Audition",
                                         "Band 3 Mode",
                                         "Band 3 Freq",
                                         "Band 3 Gain",
                                         "Band 3 Q",
                                         "Band 3 Audition",
                                         "Band 4 Mode",
                                         "Band 4 Freq",
                                         "Band 4 Gain",
                                         "Band 4 Q",
                                         "Band 4 Audition",
                                         "Band 5 Mode",
                                         "Band 5 Freq",
                                         "Band 5 Gain",
                                         "Band 5 Q",
                                         "Band 5 Audition",
                                         "Band 6 Type",
                                         "Band 6 Mode",
                                         "Band 6 Freq",
                                         "Band 6 Gain",
                                         "Band 6 Q",
                                         "Band 6 Slope",
                                         "Band 6 Audition",
                                         "Tilt Freq",
                                         "Tilt Gain",
                                         "Tilt Node Visible",
                                         "Phase",
                                         "Quality",
                                         "Contour",
                                         "Analyzer",
                                         "Analyzer Opacity",
                                         "Analyzer Peak Hold",
                                         "Output Trim",
                                         "Show Tooltips",
                                         "Bypass",
                                         "Polarity",
                                         "Auto Gain"};

const char* const kIdsInHostOrder[] = {"band1Type",
                                       "band1Mode",
                                       "band1Freq",
                                       "band1Gain",
                                       "band1Q",
                                       "band1Slope",
                                       "band1Audition",
                                       "band2Mode",
                                       "band2Freq",
                                       "band2Gain",
                                       "band2Q",
                                       "band2Audition",
                                       "band3Mode",
                                       "band3Freq",
                                       "band3Gain",
                                       "band3Q",
                                       "band3Audition",
                                       "band4Mode",
                                       "band4Freq",
                                       "band4Gain",
                                       "band4Q",
                                       "band4Audition",
                                       "band5Mode",
                                       "band5Freq",
                                       "band5Gain",
                                       "band5Q",
                                       "band5Audition",
                                       "band6Type",
                                       "band6Mode",
                                       "band6Freq",
                                       "band6Gain",
                                       "band6Q",
                                       "band6Slope",
                                       "band6Audition",
                                       "tiltFreq",
                                       "tiltGain",
                                       "tiltNodeVisible",
                                       "phaseMode",
                                       "quality",
                                       "contour",
                                       "analyzerMode",
                                       "analyzerOpacity",
                                       "analyzerPeakHoldMode",
                                       "outputTrim",
                                       "tooltipsEnabled",
                                       "bypass",
                                       "polarity",
                                       "autoGain"};
} // namespace

TEST_P(BinaryTest, PublishesTheFortyEightParametersInOrder)
{
    auto parameters = plugin->getParameters();
    // A host-side bypass parameter may be appended by the wrapper; the plug-in's own come first.
    ASSERT_GE(parameters.size(), 48);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(parameters[i]->getName(256), juce::String(kNamesInHostOrder[i])) << "index " << i;
    EXPECT_NEAR(hosted::parameterNamed(*plugin, "Band 4 Freq")->getValue(), 0.4580f, 1e-3f);
    EXPECT_EQ(hosted::parameterNamed(*plugin, "Analyzer")->getCurrentValueAsText(), "Pre+Post");
    EXPECT_EQ(hosted::parameterNamed(*plugin, "Band 6 Type")->getCurrentValueAsText(), "Bell");
    EXPECT_EQ(hosted::parameterNamed(*plugin, "Band 1 Slope")->getCurrentValueAsText(), "24 dB/oct");
}

TEST_P(BinaryTest, HostIdentifiersAreTheParameterIds)
{
    auto parameters = plugin->getParameters();
    for (int i = 0; i < 48; ++i)
    {
        auto* hostedParameter = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameters[i]);
        ASSERT_NE(hostedParameter, nullptr);
        const juce::String id(kIdsInHostOrder[i]);
        if (GetParam() == Format::vst3)
        {
            // The VST3 identifier is the ID's 32-bit string hash with the top bit cleared.
            const auto expected = (juce::uint32)id.hashCode() & 0x7fffffffu;
            EXPECT_EQ(hostedParameter->getParameterID(), juce::String(expected)) << id;
        }
        else
        {
            EXPECT_TRUE(hostedParameter->getParameterID().endsWith(id)) << hostedParameter->getParameterID();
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
    EXPECT_TRUE(plugin->checkBusesLayoutSupported(layout(Set::mono(), Set::mono())));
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

TEST_P(BinaryTest, ReportsLatencyPerPhaseMode)
{
    struct Case
    {
        float phaseNormalised;
        int latency;
    };
    for (const auto& c : {Case{0.0f, 0}, Case{0.5f, 1024}, Case{1.0f, 9216}})
    {
        auto local = hosted::load(GetParam());
        ASSERT_NE(local, nullptr);
        hosted::setPlain(*local, "Phase", c.phaseNormalised);
        local->setRateAndBufferSizeDetails(48000.0, 512);
        local->prepareToPlay(48000.0, 512);
        for (int i = 0; i < 10 && local->getLatencySamples() != c.latency; ++i)
            hosted::pumpMessages(20);
        EXPECT_EQ(local->getLatencySamples(), c.latency) << "phase " << c.phaseNormalised;
    }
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
    hosted::pumpMessages();
    for (const char* name : {"Band 3 Gain", "Output Trim", "Band 6 Slope", "Band 2 Freq"})
        EXPECT_NEAR(hosted::parameterNamed(*restored, name)->getValue(),
                    hosted::parameterNamed(*plugin, name)->getValue(), 1e-4f)
            << name;
}

INSTANTIATE_TEST_SUITE_P(Formats, BinaryTest, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& info) { return std::string(hosted::formatName(info.param)); });
