#include "presets/DefaultParameterTreeHost.h"
#include "processor/BandEngine.h"
#include "processor/ParameterLayout.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>

using namespace testhelpers;

namespace
{
// The minimum-phase path driven as the audio callback drives it: one hand-off per block, then the
// block through the bands (flat tilt, no oversampling). The bands start as the parameter layout's
// defaults read them.
struct BandFixture
{
    BandEngine engine;
    BandEngine::BandArray bands;
    int block = 512;

    BandFixture()
    {
        SorvantaPresets::DefaultParameterTreeHost defaults{SorvantaParams::createParameterLayout()};
        const AllBandParameters view(defaults.getParameterTree());
        for (size_t n = 0; n < bands.size(); ++n)
            bands[n] = view[n].read();
    }

    void setType(int bandNumber, int typeChoice)
    {
        auto& band = bands[(size_t)bandNumber - 1];
        band.typeChoice = typeChoice;
        band.filterType = BandParameterView::filterTypeForChoice(bandNumber, typeChoice);
    }

    void prepare(double rate, int blockSize)
    {
        block = blockSize;
        engine.prepare(rate, block, bands);
        engine.selectQuality(0);
    }

    void run(juce::AudioBuffer<float>& buffer)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += block)
        {
            const int length = juce::jmin(block, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                          length);
            engine.handOff(bands, false, 1000.0f, 0.0f, buffer.getNumChannels());
            engine.process(view);
        }
    }
};

} // namespace

TEST(BandFades, AuditionAndTypeChangeFadeOverFifteenMilliseconds)
{
    for (double rate : {44100.0, 96000.0})
    {
        const int fade = (int)std::floor(0.015 * rate);
        const double f = 3000.0;

        // Audition band 3 (flat): band 2's +12 dB bell fades out linearly, leaving the input exactly.
        {
            BandFixture p;
            p.bands[1].frequency = (float)f;
            p.bands[1].gainDb = 12.0f;
            p.bands[1].q = 1.0f;
            p.prepare(rate, 512);
            auto warm = sineBuffer(2, f, rate, 4096);
            p.run(warm);
            p.bands[2].auditioned = true;
            auto input = sineBuffer(2, f, rate, 4096), output = input;
            p.run(output);
            // The ramp reaches 0 on its fade-th sample: from there on the band is out exactly.
            EXPECT_EQ(lastDifference(output, input, 0, 0.0f), fade - 2) << "audition, rate " << rate;

            // Releasing the audition brings band 2 back over the same length.
            p.bands[2].auditioned = false;
            auto back = sineBuffer(2, f, rate, 4096);
            p.run(back);
            const int half = fade / 2;
            const float mixed = back.getMagnitude(0, half - 50, 100);
            EXPECT_GT(mixed, 0.6f);
            EXPECT_LT(mixed, 0.5f * std::pow(10.0f, 12.0f / 20.0f) * 0.95f);
            EXPECT_NEAR(back.getMagnitude(0, fade + 200, 1000), 0.5f * std::pow(10.0f, 12.0f / 20.0f), 0.01f);
        }

        // Band 1 from "HP" (24 dB/oct at 12 kHz, removing the tone) to "Bell" at 0 dB: the high-pass
        // fades out over the fade length, the bell (an identity) is committed and fades in.
        {
            BandFixture p;
            p.setType(1, 0);
            p.bands[0].frequency = 12000.0f;
            p.prepare(rate, 512);
            auto warm = sineBuffer(1, f, rate, 4096);
            p.run(warm);
            ASSERT_LT(warm.getMagnitude(0, 3000, 1000), 0.01f);

            p.setType(1, 2);
            auto input = sineBuffer(1, f, rate, 8192), output = input;
            p.run(output);
            // Faded out on the fade-th sample; the block after the fade ends commits the bell, whose
            // fade-in starts from the high-pass's filter memory and settles to the identity.
            const int commitBlockStart = (fade / 512 + 1) * 512;
            EXPECT_GT(std::abs(output.getSample(0, fade - 2) - input.getSample(0, fade - 2)), 1e-5f) << rate;
            for (int i = fade - 1; i < commitBlockStart; ++i)
                ASSERT_EQ(output.getSample(0, i), input.getSample(0, i))
                    << "type change, rate " << rate << " at " << i;
            EXPECT_EQ(lastDifference(output, input, commitBlockStart + fade, 1e-5f), -1) << rate;
        }

        // Back to "HP" during the fade-out: the fade turns round and no "Bell" is committed.
        {
            BandFixture p;
            p.setType(1, 0);
            p.bands[0].frequency = 12000.0f;
            p.prepare(rate, 64);
            auto warm = sineBuffer(1, f, rate, 4096);
            p.run(warm);
            p.setType(1, 2);
            auto first = sineBuffer(1, f, rate, 128);
            p.run(first);
            p.setType(1, 0);
            auto rest = sineBuffer(1, f, rate, 8192);
            p.run(rest);
            EXPECT_LT(rest.getMagnitude(0, 8192 - 2048, 2048), 0.01f) << rate;
            EXPECT_GT(rest.getMagnitude(0, 0, 64), 0.02f) << rate;
        }
    }
}

// Stereo blocks at "High" and "Ultra" take the vectorised oversampler: the path's output has the same
// bits as through the framework's, with bands that filter, an audition fade, varied block lengths, a
// reset and a change of quality on the way.
TEST(BandOversampling, StereoOutputSameAsThroughTheFrameworksOversampler)
{
    constexpr double rate = 48000.0;
    constexpr int maxBlock = 256;
    BandFixture viaFast, viaFramework;
    for (auto* p : {&viaFast, &viaFramework})
    {
        p->setType(1, 0);
        p->bands[0].frequency = 40.0f;
        p->bands[2].frequency = 2500.0f;
        p->bands[2].gainDb = 6.0f;
        p->bands[4].frequency = 9000.0f;
        p->bands[4].gainDb = -4.0f;
        p->prepare(rate, maxBlock);
    }
    viaFramework.engine.useFrameworkStereoOversamplerForTesting(true);

    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::uniform_int_distribution<int> randomLength(1, maxBlock);
    for (int pass = 0; pass < 6; ++pass)
    {
        const int quality = pass % 2 == 0 ? 1 : 2;
        for (auto* p : {&viaFast, &viaFramework})
        {
            p->engine.selectQuality(quality);
            p->bands[3].auditioned = pass == 3;
            if (pass == 4)
                p->engine.reset();
        }

        for (int block = 0; block < 20; ++block)
        {
            const int length = randomLength(random);
            juce::AudioBuffer<float> fast(2, length);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < length; ++i)
                    fast.setSample(channel, i, noise(random));
            juce::AudioBuffer<float> framework(fast);
            for (auto [p, buffer] : {std::pair{&viaFast, &fast}, std::pair{&viaFramework, &framework}})
            {
                p->engine.handOff(p->bands, false, 1000.0f, 2.0f, 2);
                p->engine.process(*buffer);
            }
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ(fast.getSample(channel, i), framework.getSample(channel, i))
                        << "pass " << pass << " block " << block << " channel " << channel << " sample " << i;
        }
    }
}
