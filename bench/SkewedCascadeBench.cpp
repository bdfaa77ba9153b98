// The band cascade alone: the reference configuration's 20 sections (two 96 dB/oct cuts and four
// bells) on stereo noise at each quality's processing rate, per kernel this processor runs. Reports
// ns per stereo sample at the host rate (48 kHz), to set beside the cascade's arithmetic bound:
// 20 sections x 2 channels x 5 fused multiply-adds (or multiplies) per sample at the processing rate.
#include "BenchmarkSupport.h"
#include "dsp/FilterDesign.h"
#include "dsp/SkewedStereoCascade.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace
{
using namespace SorvantaDSP;

// Args: host block size, oversampling factor (1, 2, 4), kernel (1 256-bit, 2 512-bit).
void BM_SkewedCascade(benchmark::State& state)
{
    const int hostBlockSize = (int)state.range(0);
    const int blockSize = hostBlockSize * (int)state.range(1);
    const double rate = 48000.0 * (double)state.range(1);
    const auto kernel = (SkewedStereoCascade::Kernel)state.range(2);
    if (!SkewedStereoCascade::isSupported(kernel))
    {
        state.SkipWithError("this processor lacks the kernel's instructions");
        return;
    }

    const BandDesign bands[] = {
        {HighPass, 30.0, 0.0, 0.71, 16, false}, {Bell, 120.0, 3.0, 0.7, 4, false},
        {Bell, 500.0, -4.0, 1.5, 4, false},     {Bell, 2000.0, 2.0, 1.0, 4, false},
        {Bell, 6000.0, -3.0, 2.0, 4, false},    {LowPass, 18000.0, 0.0, 0.71, 16, false}};
    std::vector<BiquadSection> sections;
    std::vector<int> bandEnds;
    for (const auto& band : bands)
    {
        std::array<RawSection, kMaxBandSections> raw{};
        const int count = designBandSections(band, rate, raw);
        for (int k = 0; k < count; ++k)
            sections.push_back(BiquadSection::fromRaw(raw[(size_t)k]));
        bandEnds.push_back((int)sections.size());
    }
    SkewedStereoCascade cascade;
    cascade.useKernel(kernel);
    cascade.setSections(sections.data(), bandEnds.data(), (int)bandEnds.size());

    const auto source = bench::stereoNoise(blockSize);
    juce::AudioBuffer<float> buffer(source);
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);
    for (auto _ : state)
    {
        // Fresh noise every block keeps the signal from dying away into denormal territory.
        buffer.makeCopyOf(source, true);
        cascade.process(left, right, blockSize);
        benchmark::DoNotOptimize(left);
    }
    state.counters["sections"] = (double)sections.size();
    state.counters["ns/sample"] =
        benchmark::Counter((double)state.iterations() * hostBlockSize * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_SkewedCascade)
    ->ArgNames({"block", "oversampling", "kernel"})
    ->ArgsProduct({{64, 512}, {1, 2, 4}, {1, 2}});
