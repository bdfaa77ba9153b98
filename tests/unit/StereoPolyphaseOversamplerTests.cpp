/*
 * Compares StereoPolyphaseOversampler bit for bit against the framework's half-band polyphase IIR
 * oversampler built with the same stage count. expectSameAsFramework feeds two identical
 * 6000-sample stereo signals through both in blocks and checks the upsampled output. It then
 * alters both upsampled blocks identically and checks the downsampled output, so the up and down
 * filters and their memories are compared across block boundaries and one reset. The parameterised
 * suite runs this for 2x and 4x, three signals, and fixed or random block lengths, naming each
 * instance from its parameters.
 */
#include "dsp/StereoPolyphaseOversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace SorvantaDSP;

namespace
{
using FrameworkOversampler = juce::dsp::Oversampling<float>;

// Comparing bit patterns rather than values means +0 and -0 count as different, where == would
// call them equal.
std::uint32_t bitsOf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

enum class Signal
{
    noise,
    fullScaleSine,
    noiseThenSilence // the filter memory decays through the snap-to-zero threshold
};

struct Case
{
    int numStages;
    Signal signal;
    // With one entry, every block has that length; {512} is the largest the oversamplers are
    // prepared for.
    std::vector<int> blockLengths; // cycled; empty means random lengths from 1 to the maximum
};

// gtest calls PrintTo to describe a failing parameter; without it a Case would be printed as raw
// bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << (1 << c.numStages) << "x, signal " << (int)c.signal << ", " << c.blockLengths.size()
         << " block lengths";
}

constexpr int kMaxBlock = 512;
// Long enough for several 512-sample blocks both before and after the reset at sample 3000.
constexpr int kTotalSamples = 6000;

// Seeds 1 and 2 give left and right different noise and different sine frequencies: 997 * 2 = 1994
// Hz and 997 * 3 = 2991 Hz against 48000. noiseThenSilence fills only the first quarter, 1500 of
// 6000 samples, and leaves the zero-initialised rest.
std::vector<float> makeSignal(Signal signal, int length, unsigned seed)
{
    std::vector<float> samples((size_t)length);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < length; ++i)
    {
        if (signal == Signal::fullScaleSine)
            samples[(size_t)i] =
                (float)std::sin(juce::MathConstants<double>::twoPi * 997.0 * (seed + 1) * i / 48000.0);
        else if (signal == Signal::noise || i < length / 4)
            samples[(size_t)i] = noise(random);
    }
    return samples;
}

// Two identical stereo blocks through the framework's oversampler and the vectorised one: every
// upsampled and every downsampled sample has the same bits. Between up and down both upsampled blocks
// are changed alike, as the equalizer changes them. A reset halfway starts both from silence again.
void expectSameAsFramework(const Case& c)
{
    FrameworkOversampler framework(2, (size_t)c.numStages, FrameworkOversampler::filterHalfBandPolyphaseIIR,
                                   true, true);
    framework.initProcessing(kMaxBlock);
    StereoPolyphaseOversampler fast(c.numStages);
    fast.prepare(kMaxBlock);

    // Factor and latency must agree before any samples are compared; latency is compared as bits,
    // so even a tiny fractional difference fails.
    ASSERT_EQ(fast.getOversamplingFactor(), (int)framework.getOversamplingFactor());
    ASSERT_EQ(bitsOf(fast.getLatencyInSamples()), bitsOf(framework.getLatencyInSamples()));

    const auto left = makeSignal(c.signal, kTotalSamples, 1);
    const auto right = makeSignal(c.signal, kTotalSamples, 2);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> randomLength(1, kMaxBlock);

    // hasReset makes the reset happen once, at the first block whose start reaches 3000.
    bool hasReset = false;
    int block = 0;
    for (int start = 0; start < kTotalSamples; ++block)
    {
        if (!hasReset && start >= kTotalSamples / 2)
        {
            framework.reset();
            fast.reset();
            hasReset = true;
        }

        // Fixed lengths cycle by block index, and the last block is cut to what is left. With {7},
        // 857 blocks cover 5999 samples and a final block of 1 follows.
        const int wanted = c.blockLengths.empty() ? randomLength(random)
                                                  : c.blockLengths[(size_t)block % c.blockLengths.size()];
        const int length = juce::jmin(wanted, kTotalSamples - start);
        juce::AudioBuffer<float> viaFramework(2, length), viaFast(2, length);
        // Both buffers get the same input, so any later difference comes from the oversamplers
        // alone.
        for (auto* buffer : {&viaFramework, &viaFast})
        {
            buffer->copyFrom(0, 0, left.data() + start, length);
            buffer->copyFrom(1, 0, right.data() + start, length);
        }

        juce::dsp::AudioBlock<float> frameworkBlock(viaFramework), fastBlock(viaFast);
        auto frameworkUp = framework.processSamplesUp(frameworkBlock);
        auto fastUp = fast.processSamplesUp(fastBlock);
        ASSERT_EQ(fastUp.getNumSamples(), frameworkUp.getNumSamples());
        for (size_t channel = 0; channel < 2; ++channel)
            for (size_t i = 0; i < fastUp.getNumSamples(); ++i)
            {
                ASSERT_EQ(bitsOf(fastUp.getSample((int)channel, (int)i)),
                          bitsOf(frameworkUp.getSample((int)channel, (int)i)))
                    << "up, block " << block << " channel " << channel << " sample " << i;
                // The new value is computed from the framework's sample and written into both,
                // which the bit check just showed are equal. Both down paths therefore start from
                // identical data, and the +0.01 on every third sample keeps the change from being
                // a pure gain.
                const float changed =
                    0.8f * frameworkUp.getSample((int)channel, (int)i) + (i % 3 == 0 ? 0.01f : 0.0f);
                frameworkUp.setSample((int)channel, (int)i, changed);
                fastUp.setSample((int)channel, (int)i, changed);
            }

        // Downsampling writes back into the original length-sample buffers, which the loop below
        // compares.
        framework.processSamplesDown(frameworkBlock);
        fast.processSamplesDown(fastBlock);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ(bitsOf(viaFast.getSample(channel, i)), bitsOf(viaFramework.getSample(channel, i)))
                    << "down, block " << block << " channel " << channel << " sample " << i;
        start += length;
    }
}

class StereoPolyphaseOversamplerMatchesFramework : public testing::TestWithParam<Case>
{
};
} // namespace

TEST_P(StereoPolyphaseOversamplerMatchesFramework, BitForBitUpAndDown)
{
    expectSameAsFramework(GetParam());
}

INSTANTIATE_TEST_SUITE_P(FactorsSignalsAndBlocks, StereoPolyphaseOversamplerMatchesFramework,
                         testing::Values(Case{1, Signal::noise, {1}}, Case{1, Signal::noise, {7}},
                                         Case{1, Signal::noise, {64}}, Case{1, Signal::noise, {512}},
                                         Case{1, Signal::noise, {}}, Case{1, Signal::fullScaleSine, {}},
                                         Case{1, Signal::noiseThenSilence, {64}}, Case{2, Signal::noise, {1}},
                                         Case{2, Signal::noise, {7}}, Case{2, Signal::noise, {64}},
                                         Case{2, Signal::noise, {512}}, Case{2, Signal::noise, {}},
                                         Case{2, Signal::fullScaleSine, {}},
                                         Case{2, Signal::noiseThenSilence, {64}}),
                         [](const testing::TestParamInfo<Case>& info)
                         {
                             const auto& c = info.param;
                             // Names come out like 2x_noise_block7 or 4x_sine_blockVaried. Every
                             // Case in the list differs in factor, signal or first block length,
                             // so the names gtest requires to be unique never collide.
                             const char* signal = c.signal == Signal::noise           ? "noise"
                                                  : c.signal == Signal::fullScaleSine ? "sine"
                                                                                      : "noiseThenSilence";
                             std::string blocks = "Varied";
                             if (!c.blockLengths.empty())
                                 blocks = std::to_string(c.blockLengths.front());
                             return std::to_string(1 << c.numStages) + "x_" + signal + "_block" + blocks;
                         });
