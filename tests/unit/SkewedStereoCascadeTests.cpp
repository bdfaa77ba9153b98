#include "dsp/FilterDesign.h"
#include "dsp/SkewedStereoCascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace SorvantaDSP;

namespace
{
using Kernel = SkewedStereoCascade::Kernel;

// A band's output handed on as a float: rounded to 24 significant bits, to nearest, an exact tie away
// from zero (the cascade's rule; a float conversion takes ties to the even neighbour).
double roundedToFloatPrecision(double x)
{
    int exponent = 0;
    const double fraction = std::frexp(x, &exponent); // x = fraction * 2^exponent, 0.5 <= |fraction| < 1
    return std::ldexp(std::round(std::ldexp(fraction, 24)), exponent - 24);
}

// The plain cascade, one sample and one channel at a time, with the fused operations of the
// two-lane path: y = b0 x + s1, s1 = (b1 x + s2) - a1 y, s2 = (b2 x) - a2 y; a band hands on a float.
class PlainCascade
{
public:
    PlainCascade(std::vector<BiquadSection> sectionList, std::vector<int> ends)
        : sections(std::move(sectionList)), bandEnds(std::move(ends)), states(2 * sections.size())
    {
    }

    void process(float* left, float* right, int numSamples)
    {
        float* channels[2] = {left, right};
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                double x = channels[c][i];
                size_t k = 0;
                for (const int end : bandEnds)
                {
                    for (; k < (size_t)end; ++k)
                    {
                        const auto& s = sections[k];
                        auto& state = states[2 * k + (size_t)c];
                        const double y = std::fma(s.b0, x, state.s1);
                        state.s1 = std::fma(-s.a1, y, std::fma(s.b1, x, state.s2));
                        state.s2 = std::fma(-s.a2, y, s.b2 * x);
                        x = y;
                    }
                    // The last band's output is stored as a float directly.
                    if (end != bandEnds.back())
                        x = roundedToFloatPrecision(x);
                }
                channels[c][i] = (float)x;
            }
    }

    const BiquadState& state(int section, int channel) const
    {
        return states[2 * (size_t)section + (size_t)channel];
    }

private:
    std::vector<BiquadSection> sections;
    std::vector<int> bandEnds;
    std::vector<BiquadState> states;
};

using Band = BandDesign; // type, frequency, gain (dB), Q, order

struct Cascade
{
    std::vector<BiquadSection> sections;
    std::vector<int> bandEnds;
};

Cascade design(const std::vector<Band>& bands, double rate)
{
    Cascade cascade;
    for (const auto& band : bands)
    {
        std::array<RawSection, kMaxBandSections> raw{};
        const int count = designBandSections(band, rate, raw);
        for (int k = 0; k < count; ++k)
            cascade.sections.push_back(BiquadSection::fromRaw(raw[(size_t)k]));
        cascade.bandEnds.push_back((int)cascade.sections.size());
    }
    return cascade;
}

std::vector<Kernel> supportedKernels()
{
    std::vector<Kernel> kernels;
    for (const auto kernel : {Kernel::Avx2Fma, Kernel::Avx512})
        if (SkewedStereoCascade::isSupported(kernel))
            kernels.push_back(kernel);
    return kernels;
}

const char* nameOf(Kernel kernel)
{
    return kernel == Kernel::Avx512 ? "512-bit" : "256-bit";
}

const Band highPass96{HighPass, 30.0, 0.0, 0.71, 16};
const Band lowPass96{LowPass, 18000.0, 0.0, 0.71, 16};
const Band bellA{Bell, 120.0, 3.0, 0.7, 4};
const Band bellB{Bell, 500.0, -4.0, 1.5, 4};
const Band bellC{Bell, 2000.0, 2.0, 1.0, 4};
const Band bellD{Bell, 6000.0, -3.0, 2.0, 4};
} // namespace

// Each kernel this processor runs gives exactly the plain cascade's output and memories: any block
// length (1, odd, shorter and longer than the pipeline and than the hand-over between groups), section
// counts odd and even up to the largest chain, float rounding at band ends that fall inside a register,
// at a register's edge and at a group's edge, and memories carried from block to block.
TEST(SkewedStereoCascade, EveryKernelMatchesThePlainCascadeExactly)
{
    const auto kernels = supportedKernels();
    if (kernels.empty())
        GTEST_SKIP() << "this processor runs no pipeline kernel";

    struct Case
    {
        const char* name;
        std::vector<Band> bands;
        double rate;
    };
    const std::vector<Case> cases = {
        {"reference six bands", {highPass96, bellA, bellB, bellC, bellD, lowPass96}, 48000.0},
        {"reference at four times the rate", {highPass96, bellA, bellB, bellC, bellD, lowPass96}, 192000.0},
        {"one first-order section", {{HighPass, 200.0, 0.0, 0.71, 1}}, 48000.0},
        {"three sections in two bands",
         {{HighPass, 80.0, 0.0, 2.0, 3}, {LowPass, 9000.0, 0.0, 0.71, 1}},
         48000.0},
        {"every section its own band", {bellA, bellB, bellC, bellD, bellA, bellB, bellC}, 48000.0},
        {"odd count past one group",
         {highPass96, {LowShelf, 300.0, 4.0, 0.8, 4}, bellB, lowPass96, {HighPass, 40.0, 0.0, 0.71, 5}},
         96000.0},
        {"the largest chain",
         {highPass96, lowPass96, highPass96, lowPass96, highPass96, lowPass96},
         192000.0},
        {"20 Hz cuts at 192 kHz",
         {{HighPass, 20.0, 0.0, 10.0, 16}, {LowPass, 20.0, 0.0, 0.71, 16}},
         192000.0},
    };
    const int lengths[] = {1, 2, 3, 7, 19, 20, 21, 64, 255, 256, 257, 513, 1031};

    for (const auto kernel : kernels)
        for (const auto& testCase : cases)
        {
            SCOPED_TRACE(nameOf(kernel));
            SCOPED_TRACE(testCase.name);
            const auto cascade = design(testCase.bands, testCase.rate);
            PlainCascade plain(cascade.sections, cascade.bandEnds);
            SkewedStereoCascade skewed;
            skewed.useKernel(kernel);
            skewed.setSections(cascade.sections.data(), cascade.bandEnds.data(),
                               (int)cascade.bandEnds.size());
            ASSERT_EQ(skewed.getNumSections(), (int)cascade.sections.size());

            std::mt19937 random(11);
            std::normal_distribution<float> noise(0.0f, 0.3f);
            for (const int length : lengths)
            {
                std::vector<float> left((size_t)length), right((size_t)length);
                for (int i = 0; i < length; ++i)
                {
                    left[(size_t)i] = noise(random);
                    right[(size_t)i] = noise(random);
                }
                auto skewedLeft = left, skewedRight = right;
                plain.process(left.data(), right.data(), length);
                skewed.process(skewedLeft.data(), skewedRight.data(), length);

                for (int i = 0; i < length; ++i)
                {
                    ASSERT_EQ(skewedLeft[(size_t)i], left[(size_t)i])
                        << "block of " << length << ", sample " << i;
                    ASSERT_EQ(skewedRight[(size_t)i], right[(size_t)i])
                        << "block of " << length << ", sample " << i;
                }
                for (int k = 0; k < skewed.getNumSections(); ++k)
                    for (int c = 0; c < 2; ++c)
                    {
                        ASSERT_EQ(skewed.getState(k, c).s1, plain.state(k, c).s1) << "section " << k;
                        ASSERT_EQ(skewed.getState(k, c).s2, plain.state(k, c).s2) << "section " << k;
                    }
            }
        }
}

// A memory written in from outside (as the bands hand theirs over every block) is the one the next
// block starts from, on every lane of every register.
TEST(SkewedStereoCascade, StartsFromTheMemoriesItIsGiven)
{
    const auto kernels = supportedKernels();
    if (kernels.empty())
        GTEST_SKIP() << "this processor runs no pipeline kernel";

    const auto cascade = design({highPass96, bellA, bellB, bellC, bellD, lowPass96}, 48000.0);
    for (const auto kernel : kernels)
    {
        SCOPED_TRACE(nameOf(kernel));
        SkewedStereoCascade skewed;
        skewed.useKernel(kernel);
        skewed.setSections(cascade.sections.data(), cascade.bandEnds.data(), (int)cascade.bandEnds.size());
        PlainCascade plain(cascade.sections, cascade.bandEnds);

        // Run the plain cascade for a while, then hand its memories to a fresh pipeline.
        std::vector<float> left(300), right(300);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = (float)std::sin(0.05 * (double)i);
            right[i] = (float)std::cos(0.013 * (double)i);
        }
        plain.process(left.data(), right.data(), (int)left.size());
        for (int k = 0; k < skewed.getNumSections(); ++k)
            for (int c = 0; c < 2; ++c)
                skewed.setState(k, c, plain.state(k, c));

        std::vector<float> silence(40, 0.0f);
        auto plainLeft = silence, plainRight = silence, skewedLeft = silence, skewedRight = silence;
        plain.process(plainLeft.data(), plainRight.data(), 40);
        skewed.process(skewedLeft.data(), skewedRight.data(), 40);
        for (size_t i = 0; i < silence.size(); ++i)
        {
            ASSERT_EQ(skewedLeft[i], plainLeft[i]) << "sample " << i;
            ASSERT_EQ(skewedRight[i], plainRight[i]) << "sample " << i;
        }
        EXPECT_NE(plainLeft[0], 0.0f) << "the ringing tail shows the memories were used";
    }
}

// The rounding at a band's end is done in integer steps: it must give a float conversion's value for
// every double in float's normal range but exact ties, carries into the exponent included. One
// register of pass-through sections, rounding after its first, shows the rounding alone.
TEST(SkewedStereoCascade, BandEndRoundingEqualsAFloatConversionButForTies)
{
    const auto kernels = supportedKernels();
    if (kernels.empty())
        GTEST_SKIP() << "this processor runs no pipeline kernel";

    const double tie = std::ldexp(1.0, -24); // half of float's last place at 1.0
    const double nudge = std::ldexp(1.0, -40);
    struct Case
    {
        double value, expected;
    };
    std::vector<Case> cases = {
        {1.0, 1.0},
        {1.0 + tie, 1.0 + 2.0 * tie},         // a tie goes away from zero
        {1.0 + 3.0 * tie, 1.0 + 4.0 * tie},   // and so to the even neighbour here
        {1.0 + tie + nudge, 1.0 + 2.0 * tie}, // just past a tie
        {1.0 + tie - nudge, 1.0},             // just short of one
        {2.0 - std::ldexp(1.0, -25), 2.0},    // up into the next exponent
        {0.0, 0.0},
    };
    // Anything else: a float conversion (a random double is no tie).
    std::mt19937 random(5);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-120, 120);
    std::vector<double> others = {0.1, 3.0e38, 1.5e-38};
    for (int i = 0; i < 2000; ++i)
        others.push_back(std::ldexp(mantissa(random), exponent(random)));
    for (const double value : others)
        cases.push_back({value, (double)(float)value});
    const size_t count = cases.size();
    for (size_t i = 0; i < count; ++i)
        cases.push_back({-cases[i].value, -cases[i].expected});

    for (const auto kernel : kernels)
    {
        SCOPED_TRACE(nameOf(kernel));
        const int sectionsPerRegister = kernel == Kernel::Avx512
                                            ? SkewedStereoCascade::kSectionsPerRegisterAvx512
                                            : SkewedStereoCascade::kSectionsPerRegisterAvx2;
        SkewedStereoCascade::Register reg{};
        for (int lane = 0; lane < 2 * sectionsPerRegister; ++lane)
        {
            reg.b0[lane] = 1.0;
            reg.sectionIndex[lane] = (double)(lane / 2);
            if (lane < 2)
                std::memset(&reg.roundsOutput[lane], 0xff, sizeof(double));
        }
        reg.anyRounding = true;

        std::vector<double> pairs(2 * cases.size()), out(pairs.size());
        for (size_t i = 0; i < cases.size(); ++i)
            pairs[2 * i] = pairs[2 * i + 1] = cases[i].value;
        const SkewedStereoCascade::Stream in{nullptr, nullptr, pairs.data()},
            to{nullptr, nullptr, out.data()};
        if (kernel == Kernel::Avx512)
            SkewedCascadeKernels::runAvx512(&reg, 1, in, to, (int)cases.size());
        else
            SkewedCascadeKernels::runAvx2Fma(&reg, 1, in, to, (int)cases.size());

        for (size_t i = 0; i < cases.size(); ++i)
        {
            ASSERT_EQ(roundedToFloatPrecision(cases[i].value), cases[i].expected)
                << "the test's own rounding";
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(out[2 * i + (size_t)c], cases[i].expected)
                    << "value " << cases[i].value << " (" << i << ")";
        }
    }
}
