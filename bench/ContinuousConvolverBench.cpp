// Cost of one zero-latency convolver of the "Natural" mode with a shaped 1024-tap kernel, per sample,
// for host blocks that hold whole partitions and for a pattern of blocks that split them.
#include "dsp/ContinuousConvolver.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Args: maximum block size, and 1 to vary the call lengths (up to the maximum) instead of using it.
void BM_ContinuousConvolver(benchmark::State& state)
{
    const int maxBlock = (int)state.range(0);
    const bool varied = state.range(1) != 0;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> kernel(1024);
    for (size_t i = 0; i < kernel.size(); ++i)
        kernel[i] = noise(random) * (float)std::exp(-3.0 * (double)i / 1024.0);
    std::vector<float> input(4096), output(4096);
    for (auto& sample : input)
        sample = noise(random);
    std::vector<int> lengths{maxBlock};
    if (varied)
    {
        lengths.clear();
        std::uniform_int_distribution<int> length(1, maxBlock);
        for (int i = 0; i < 64; ++i)
            lengths.push_back(length(random));
    }

    SorvantaDSP::ContinuousConvolver convolver;
    convolver.prepare(maxBlock);
    convolver.setKernel(kernel.data(), 1024);
    size_t which = 0;
    long samples = 0;
    for (auto _ : state)
    {
        const int length = lengths[which++ % lengths.size()];
        convolver.process(input.data(), output.data(), length);
        benchmark::DoNotOptimize(output.data());
        samples += length;
    }
    state.counters["ns/sample"] =
        benchmark::Counter((double)samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_ContinuousConvolver)->ArgNames({"block", "varied"})->ArgsProduct({{64, 512}, {0, 1}});
