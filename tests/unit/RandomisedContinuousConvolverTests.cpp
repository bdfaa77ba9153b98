#include "dsp/ContinuousConvolver.h"
#include "support/ConvolverTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using SorvantaDSP::ContinuousConvolver;
using namespace convolvertest;

namespace
{
// Kernels of every shape the convolver treats differently: long and short general kernels, single
// taps (a scaled delay) and silence.
std::vector<float> randomKernel(std::mt19937& random)
{
    const int kind = std::uniform_int_distribution<int>(0, 9)(random);
    std::vector<float> taps(1024, 0.0f);
    if (kind == 0)
        return taps;
    if (kind == 1)
    {
        taps[(size_t)std::uniform_int_distribution<int>(0, 1023)(random)] =
            std::uniform_real_distribution<float>(-2.0f, 2.0f)(random);
        return taps;
    }
    const int length = kind == 2 ? std::uniform_int_distribution<int>(1, 40)(random)
                                 : std::uniform_int_distribution<int>(600, 1024)(random);
    const auto general = decayingKernel(length, random());
    std::copy(general.begin(), general.end(), taps.begin());
    return taps;
}

// sum h[m] x[n - m] in double precision over a signal that is silent before its first sample.
double convolveAt(const std::vector<float>& signal, size_t n, const std::vector<float>& kernel)
{
    double sum = 0.0;
    for (size_t m = 0; m < kernel.size() && m <= n; ++m)
        sum += (double)kernel[m] * signal[n - m];
    return sum;
}

struct Scenario
{
    int maxBlock;
    unsigned seed;
};
} // namespace

// Random block sizes from 1 to the maximum, kernel changes crossfaded across the call after them
// (several staged before one call: only the newest counts), calls that only take in the input, empty
// calls and resets, all against a plain convolution of the whole signal.
TEST(RandomisedContinuousConvolver, MatchesAReferenceConvolutionUnderRandomUse)
{
    const Scenario scenarios[] = {{1, 1}, {7, 2}, {64, 3}, {100, 4}, {256, 5}, {512, 6}, {1500, 7}};
    for (const auto& scenario : scenarios)
    {
        std::mt19937 random(scenario.seed);
        ContinuousConvolver convolver;
        convolver.prepare(scenario.maxBlock);

        std::vector<float> signal; // everything taken in since the last reset
        std::vector<float> kernel(1024, 0.0f), staged;
        const int totalSamples = scenario.maxBlock == 1 ? 2500 : 9000;
        int taken = 0, call = 0;
        std::vector<float> input, output;
        while (taken < totalSamples)
        {
            ++call;
            const int event = std::uniform_int_distribution<int>(0, 19)(random);
            if (event <= 2)
            {
                staged = randomKernel(random);
                convolver.setKernel(staged.data(), 1024);
                if (event == 0)
                {
                    staged = randomKernel(random);
                    convolver.setKernel(staged.data(), 1024);
                }
            }
            else if (event == 3 && taken > 3000)
            {
                convolver.reset();
                signal.clear();
            }

            const int length = std::uniform_int_distribution<int>(1, scenario.maxBlock)(random);
            input = noise((size_t)length, random());
            signal.insert(signal.end(), input.begin(), input.end());
            taken += length;

            if (event == 4)
            {
                convolver.pushInputOnly(input.data(), length);
                if (!staged.empty())
                    kernel = staged;
                staged.clear();
                continue;
            }

            output.assign((size_t)length, 0.0f);
            const bool inPlace = event == 5;
            if (inPlace)
            {
                output = input;
                convolver.process(output.data(), output.data(), length);
            }
            else
            {
                convolver.process(input.data(), output.data(), length);
            }

            const size_t first = signal.size() - (size_t)length;
            for (int i = 0; i < length; ++i)
            {
                double expected = convolveAt(signal, first + (size_t)i, kernel);
                if (!staged.empty())
                {
                    const double t = length == 1 ? 1.0 : (double)i / (length - 1);
                    expected = (1.0 - t) * expected + t * convolveAt(signal, first + (size_t)i, staged);
                }
                ASSERT_NEAR(output[(size_t)i], expected, 3e-5)
                    << "max block " << scenario.maxBlock << ", call " << call << ", sample " << i;
            }
            if (!staged.empty())
                kernel = staged;
            staged.clear();
        }
    }
}

// The hand-over that lines up a second stage: the first stage's rendered history replaces the second
// stage's memory, after which the chain of both plays the cascade of both kernels from its first call,
// whatever the second stage held before and whatever block pattern the stages run with.
TEST(RandomisedContinuousConvolver, HistoryHandOverContinuesTheCascade)
{
    const Scenario scenarios[] = {{1, 11}, {64, 12}, {300, 13}, {512, 14}, {1500, 15}};
    for (const auto& scenario : scenarios)
    {
        std::mt19937 random(scenario.seed);
        ContinuousConvolver first, second;
        first.prepare(scenario.maxBlock);
        second.prepare(scenario.maxBlock);
        const auto firstKernel = decayingKernel(1024, random());
        const auto secondKernel = decayingKernel(900, random());
        first.setKernel(firstKernel.data(), 1024);
        second.setKernel(secondKernel.data(), 900);

        const int before = 2600, after = scenario.maxBlock == 1 ? 600 : 3000;
        const auto signal = noise((size_t)(before + after), random());
        const auto unrelated = noise(signal.size(), random());
        std::vector<float> output(signal.size(), 0.0f);
        const auto blockLength = [&](int from, int to)
        {
            return std::min(to - from, std::uniform_int_distribution<int>(1, scenario.maxBlock)(random));
        };

        // Both stages only follow a signal, the second one the wrong one.
        for (int from = 0, length = 0; from < before; from += length)
        {
            length = blockLength(from, before);
            first.pushInputOnly(signal.data() + from, length);
            second.pushInputOnly(unrelated.data() + from, length);
        }
        std::vector<float> rendered((size_t)first.getFftSize());
        first.renderHistory(rendered.data());
        second.replaceHistory(rendered.data());

        for (int from = 0, length = 0; from < after; from += length)
        {
            length = blockLength(from, after);
            std::vector<float> block(signal.begin() + before + from, signal.begin() + before + from + length);
            first.process(block.data(), block.data(), length);
            second.process(block.data(), output.data() + before + from, length);
        }

        // Every rendered sample is exact, also those whose kernel reaches behind the handed-over span
        // (and those from before the signal began are silence).
        const int span = first.getFftSize();
        for (int i = 0; i < span; ++i)
        {
            const int n = before - span + i;
            ASSERT_NEAR(rendered[(size_t)i], n < 0 ? 0.0 : convolveAt(signal, (size_t)n, firstKernel), 3e-5)
                << "max block " << scenario.maxBlock << ", rendered " << i;
        }

        std::vector<double> firstStage(signal.size());
        for (size_t n = 0; n < signal.size(); ++n)
            firstStage[n] = convolveAt(signal, n, firstKernel);
        for (int n = before; n < before + after; ++n)
        {
            double expected = 0.0;
            for (int m = 0; m < 900; ++m)
                expected += (double)secondKernel[(size_t)m] * firstStage[(size_t)(n - m)];
            ASSERT_NEAR(output[(size_t)n], expected, 1e-4)
                << "max block " << scenario.maxBlock << ", n " << n;
        }
    }
}
