// The "High" and "Ultra" oversampling alone: a stereo block up and down again, through the framework's
// oversampler and through the vectorised one that replaces it for stereo blocks. Reports ns per stereo
// sample at the host rate.
#include "BenchmarkSupport.h"
#include "dsp/StereoPolyphaseOversampler.h"

#include <benchmark/benchmark.h>

namespace
{
template <typename Oversampler>
void runUpAndDown(benchmark::State& state, Oversampler& oversampler, const juce::AudioBuffer<float>& source)
{
    juce::AudioBuffer<float> buffer(source);
    juce::dsp::AudioBlock<float> block(buffer);
    for (auto _ : state)
    {
        auto upsampled = oversampler.processSamplesUp(block);
        benchmark::DoNotOptimize(upsampled.getChannelPointer(0));
        oversampler.processSamplesDown(block);
        benchmark::ClobberMemory();
        // Fresh noise every block keeps the signal from dying away into denormal territory.
        buffer.makeCopyOf(source, true);
    }
}

// Args: host block size, oversampling factor (2, 4), path (0 the framework's, 1 vectorised).
void BM_StereoOversampler(benchmark::State& state)
{
    const int blockSize = (int)state.range(0);
    const int numStages = state.range(1) == 2 ? 1 : 2;
    const auto source = bench::stereoNoise(blockSize);

    if (state.range(2) == 0)
    {
        juce::dsp::Oversampling<float> framework(
            2, (size_t)numStages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
        framework.initProcessing((size_t)blockSize);
        runUpAndDown(state, framework, source);
    }
    else
    {
        SorvantaDSP::StereoPolyphaseOversampler vectorised(numStages);
        vectorised.prepare(blockSize);
        runUpAndDown(state, vectorised, source);
    }
    state.counters["ns/sample"] =
        benchmark::Counter((double)state.iterations() * blockSize * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_StereoOversampler)
    ->ArgNames({"block", "factor", "vectorised"})
    ->ArgsProduct({{64, 512}, {2, 4}, {0, 1}});
