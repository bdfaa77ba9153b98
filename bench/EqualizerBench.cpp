// Cost of one processBlock call of the equalizer against LSP's Parametric Equalizer x16 Stereo (IIR),
// both on stereo 48 kHz audio with the same six filters, reported per sample and as a share of a core.
#include "BenchmarkSupport.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
using namespace bench;

// Args: block size, quality (0 Standard, 1 High, 2 Ultra), reference configuration (0 defaults, 1 on).
void BM_Sorvanta(benchmark::State& state)
{
    const int blockSize = (int)state.range(0);
    SorvantaAudioProcessor processor;
    setPlain(processor, "quality", (float)state.range(1));
    if (state.range(2) != 0)
        applyReferenceConfiguration(processor);
    processor.setRateAndBufferSizeDetails(kRate, blockSize);
    processor.prepareToPlay(kRate, blockSize);
    timeBlocks(state, processor, blockSize);
    processor.releaseResources();
}

void BM_LspParametricEqIIR(benchmark::State& state)
{
    const int blockSize = (int)state.range(0);
    auto* lsp = preparedLsp(state, blockSize, "IIR", state.range(1) != 0);
    if (lsp == nullptr)
        return;
    timeBlocks(state, *lsp, blockSize);
    lsp->releaseResources();
}
} // namespace

BENCHMARK(BM_Sorvanta)
    ->ArgNames({"block", "quality", "reference"})
    ->ArgsProduct({{64, 512}, {0}, {0}})
    ->ArgsProduct({{64, 512}, {0, 1, 2}, {1}});
BENCHMARK(BM_LspParametricEqIIR)->ArgNames({"block", "configured"})->ArgsProduct({{64, 512}, {0, 1}});

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
