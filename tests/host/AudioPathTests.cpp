#include "host/HostedPlugin.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

using hosted::Format;

// The audio path of the built binaries as a host meets it: the latency it reports against the delay it
// measures, bad samples from upstream, and blocks larger than the host announced.
namespace
{
constexpr double kPi = 3.14159265358979323846;

struct AudioPath : ::testing::TestWithParam<Format>
{
    std::unique_ptr<juce::AudioPluginInstance>
    loadPrepared(double rate, int block, std::initializer_list<std::pair<const char*, float>> settings)
    {
        auto instance = hosted::load(GetParam(), rate, block);
        if (instance == nullptr)
            return nullptr;
        for (const auto& [name, value] : settings)
            hosted::setPlain(*instance, name, value);
        instance->setRateAndBufferSizeDetails(rate, block);
        instance->prepareToPlay(rate, block);
        return instance;
    }

    // Silent blocks, each followed by a moment for the message thread, until `done` holds, then `more`
    // further blocks. Settings reach an LV2 plug-in, and its latency reaches the host, only through its
    // run calls, in their own time on a loaded machine.
    static void runSilence(juce::AudioPluginInstance& instance, int block, const std::function<bool()>& done,
                           int more = 4)
    {
        juce::AudioBuffer<float> silence(2, block);
        juce::MidiBuffer midi;
        const auto runOne = [&]
        {
            silence.clear();
            instance.processBlock(silence, midi);
            hosted::pumpMessages(10);
        };
        testhelpers::repeatUntil(runOne, done);
        for (int i = 0; i < more; ++i)
            runOne();
    }
};

// Group delay of the impulse response `h` at `frequency`: Re(sum n h[n] e^-jwn / sum h[n] e^-jwn).
double groupDelay(const float* h, int length, double frequency, double rate)
{
    std::complex<double> weighted{}, plain{};
    const double w = 2.0 * kPi * frequency / rate;
    for (int n = 0; n < length; ++n)
    {
        const auto term = (double)h[n] * std::polar(1.0, -w * n);
        plain += term;
        weighted += (double)n * term;
    }
    return (weighted / plain).real();
}

double rmsDb(const juce::AudioBuffer<float>& buffer, int start, int length)
{
    return juce::Decibels::gainToDecibels((double)buffer.getRMSLevel(0, start, length), -200.0);
}

bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}
} // namespace

// At flat settings in "Minimum", every quality at every common rate: the delay the plug-in measures
// between 100 Hz and 1 kHz is the latency it reports, and engaging the bypass mixes two signals that
// line up (a whole sample off dips a 1 kHz sine by about 0.02 dB at 48 kHz in the middle of the
// crossfade; aligned, the mix keeps the level).
TEST_P(AudioPath, ReportedLatencyIsTheMeasuredDelayAtEveryQualityAndRate)
{
    const int block = 512;
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
        for (const int quality : {0, 1, 2})
        {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, quality " << quality);
            auto plugin = loadPrepared(rate, block, {{"Quality", 0.5f * (float)quality}});
            ASSERT_NE(plugin, nullptr);
            runSilence(*plugin, block, [&] { return quality == 0 || plugin->getLatencySamples() != 0; });
            const int latency = plugin->getLatencySamples();

            juce::AudioBuffer<float> impulse(2, 8192);
            impulse.clear();
            impulse.setSample(0, 0, 1.0f);
            impulse.setSample(1, 0, 1.0f);
            testhelpers::processInBlocks(*plugin, impulse, block);
            for (const double frequency : {100.0, 300.0, 1000.0})
                EXPECT_NEAR(groupDelay(impulse.getReadPointer(0), impulse.getNumSamples(), frequency, rate),
                            (double)latency, 0.5)
                    << "at " << frequency << " Hz";

            // A 1 kHz sine, then the host's bypass engaged: the crossfade runs within the next blocks.
            const int lead = 8 * block, fade = 8 * block;
            const auto sine = testhelpers::makeSine(1000.0, rate, lead + fade, 0.5f);
            juce::AudioBuffer<float> before(2, lead), during(2, fade);
            for (int c = 0; c < 2; ++c)
            {
                before.copyFrom(c, 0, sine.data(), lead);
                during.copyFrom(c, 0, sine.data() + lead, fade);
            }
            testhelpers::processInBlocks(*plugin, before, block);
            plugin->getBypassParameter()->setValueNotifyingHost(1.0f);
            testhelpers::processInBlocks(*plugin, during, block);

            // The level over windows of two periods, before and all through the crossfade.
            const int window = (int)(2.0 * rate / 1000.0);
            const double level =
                testhelpers::sineAmplitude(before.getReadPointer(0) + lead - window, window, 1000.0, rate);
            double lowest = level;
            for (int start = 0; start + window <= fade; start += window / 4)
                lowest = std::min(lowest, testhelpers::sineAmplitude(during.getReadPointer(0) + start, window,
                                                                     1000.0, rate));
            EXPECT_GT(20.0 * std::log10(lowest / level), -0.01);
            EXPECT_NEAR(level, 0.5, 0.005);
        }
}

// A block of NaN and one of infinity among noise, with an active band, in every phase mode: every
// output sample stays finite, and the processed noise is back at its level once one block and the
// mode's latency have passed.
TEST_P(AudioPath, NonFiniteInputNeitherLeavesNorSilencesThePlugIn)
{
    const double rate = 48000.0;
    const int block = 512;
    const struct
    {
        float phase; // normalised "Phase"
        int latency;
    } modes[] = {{0.0f, 0}, {0.5f, 1024}, {1.0f, 9216}};
    for (const auto& mode : modes)
    {
        SCOPED_TRACE(::testing::Message() << "phase " << mode.phase);
        // Band 3 at +3 dB. Rendered offline, so the kernels of the FIR modes are in place whatever the
        // designer's pace.
        auto plugin =
            loadPrepared(rate, block, {{"Phase", mode.phase}, {"Band 3 Gain", (3.0f + 18.0f) / 36.0f}});
        ASSERT_NE(plugin, nullptr);
        plugin->setNonRealtime(true);
        juce::Random random(1);
        auto warm = testhelpers::noiseBuffer(random, 2, 72000, 0.25f);
        testhelpers::processInBlocks(*plugin, warm, block);

        auto before = testhelpers::noiseBuffer(random, 2, 8192, 0.25f);
        testhelpers::processInBlocks(*plugin, before, block);
        juce::AudioBuffer<float> bad(2, 2 * block);
        for (int c = 0; c < 2; ++c)
        {
            juce::FloatVectorOperations::fill(bad.getWritePointer(c), std::numeric_limits<float>::quiet_NaN(),
                                              block);
            juce::FloatVectorOperations::fill(bad.getWritePointer(c, block),
                                              std::numeric_limits<float>::infinity(), block);
        }
        testhelpers::processInBlocks(*plugin, bad, block);
        auto after = testhelpers::noiseBuffer(random, 2, 3 * 48000, 0.25f);
        testhelpers::processInBlocks(*plugin, after, block);

        EXPECT_TRUE(allFinite(before) && allFinite(bad) && allFinite(after));
        const double level = rmsDb(before, 0, 8192);
        EXPECT_NEAR(rmsDb(after, block + mode.latency, 8192), level, 0.5);
        EXPECT_NEAR(rmsDb(after, after.getNumSamples() - 8192, 8192), level, 0.5);
    }
}

// A host that passes more samples than it prepared for: every block size is processed whole, with the
// audio of prepared-size blocks.
TEST_P(AudioPath, BlocksLargerThanPreparedAreProcessedLikePreparedOnes)
{
    const double rate = 48000.0;
    const int prepared = 512;
    const float sixDecibels = (6.0f + 18.0f) / 36.0f;
    juce::Random random(4);
    const auto input = testhelpers::noiseBuffer(random, 2, 2 * 16384, 0.25f);
    for (const int block : {513, 2048, 16384})
    {
        SCOPED_TRACE(::testing::Message() << "blocks of " << block);
        auto reference = loadPrepared(rate, prepared, {{"Band 3 Gain", sixDecibels}});
        auto oversized = loadPrepared(rate, prepared, {{"Band 3 Gain", sixDecibels}});
        ASSERT_TRUE(reference != nullptr && oversized != nullptr);
        // The band has reached its setting in both before the signal starts.
        runSilence(
            *reference, prepared, [] { return true; }, 20);
        runSilence(
            *oversized, prepared, [] { return true; }, 20);

        auto expected = input, output = input;
        testhelpers::processInBlocks(*reference, expected, prepared);
        testhelpers::processInBlocks(*oversized, output, block);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_NEAR(output.getSample(c, i), expected.getSample(c, i), 1e-6f) << c << " " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioPath, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& info) { return std::string(hosted::formatName(info.param)); });
