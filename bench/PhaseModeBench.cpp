// Cost of the FIR phase modes against LSP's Parametric Equalizer x16 Stereo in FIR mode, stereo
// 48 kHz, with the reference settings; and the worst callback during a sweep in "Linear" with kernel
// installs, as a share of the block's real-time budget.
#include "BenchmarkSupport.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using namespace bench;

// Args: block size, phase mode (0 Minimum, which keeps the Natural chain ready; 1 Natural; 2 Linear).
void BM_SorvantaPhaseMode(benchmark::State& state)
{
    const int blockSize = (int)state.range(0);
    SorvantaAudioProcessor processor;
    setPlain(processor, "phaseMode", (float)state.range(1));
    applyReferenceConfiguration(processor);
    processor.setRateAndBufferSizeDetails(kRate, blockSize);
    processor.prepareToPlay(kRate, blockSize);
    timeBlocks(state, processor, blockSize);
}

// A continuous sweep of band 3 in "Linear" at 64-sample blocks, paced in real time so kernel sets
// are designed and installed as in a host; reports the slowest callback against the block's budget.
void BM_SorvantaLinearSweepWorstCallback(benchmark::State& state)
{
    const int blockSize = 64;
    SorvantaAudioProcessor processor;
    setPlain(processor, "phaseMode", 2.0f);
    applyReferenceConfiguration(processor);
    processor.setRateAndBufferSizeDetails(kRate, blockSize);
    processor.prepareToPlay(kRate, blockSize);
    const auto source = stereoNoise(blockSize);
    settle(processor, source);

    const double budgetSeconds = blockSize / kRate;
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    double worst = 0.0, total = 0.0;
    long blocks = 0;
    for (auto _ : state)
    {
        const int numBlocks = (int)(2.0 / budgetSeconds); // two seconds of audio
        auto deadline = std::chrono::steady_clock::now();
        for (int i = 0; i < numBlocks; ++i)
        {
            const double phase = (double)i / numBlocks;
            setPlain(processor, SorvantaParams::bandFreq(3), (float)(200.0 * std::pow(40.0, phase)));
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, source, c, 0, blockSize);
            const auto start = std::chrono::steady_clock::now();
            processor.processBlock(buffer, midi);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            worst = std::max(worst, seconds);
            total += seconds;
            ++blocks;
            deadline += std::chrono::nanoseconds((long long)(budgetSeconds * 1e9));
            std::this_thread::sleep_until(deadline);
        }
    }
    state.counters["worst%budget"] = 100.0 * worst / budgetSeconds;
    state.counters["mean%budget"] = 100.0 * total / (double)std::max(1L, blocks) / budgetSeconds;
}

void BM_LspParametricEqFIR(benchmark::State& state)
{
    const int blockSize = (int)state.range(0);
    auto* lsp = preparedLsp(state, blockSize, "FIR", true);
    if (lsp == nullptr)
        return;
    timeBlocks(state, *lsp, blockSize);
    lsp->releaseResources();
}
} // namespace

BENCHMARK(BM_SorvantaPhaseMode)->ArgNames({"block", "phaseMode"})->ArgsProduct({{64, 512}, {0, 1, 2}});
BENCHMARK(BM_LspParametricEqFIR)->ArgNames({"block"})->Arg(64)->Arg(512);
BENCHMARK(BM_SorvantaLinearSweepWorstCallback)->Iterations(1)->Unit(benchmark::kMillisecond);
