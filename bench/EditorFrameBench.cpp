// Cost of one full repaint of the editor with the framework's software renderer (the one it uses on
// Linux): the reference curve, both spectra of analysed noise and the peak-hold trace, every band card.
// Reported per frame at the smallest and the largest window size.
#include "BenchmarkSupport.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace bench;

// Args: window width and height.
void BM_EditorFrame(benchmark::State& state)
{
    constexpr int blockSize = 512;
    SorvantaAudioProcessor processor;
    applyReferenceConfiguration(processor);
    setPlain(processor, "analyzerMode", 3.0f);         // "Pre+Post": both spectra
    setPlain(processor, "analyzerPeakHoldMode", 1.0f); // the pink peak-hold line
    processor.setRateAndBufferSizeDetails(kRate, blockSize);
    processor.prepareToPlay(kRate, blockSize);
    settle(processor, stereoNoise(blockSize)); // the analyzer publishes real spectra

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    editor->setSize((int)state.range(0), (int)state.range(1));
    juce::Image frame(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true,
                      juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g(frame);
        editor->paintEntireComponent(g, true);
        benchmark::DoNotOptimize(frame.getPixelAt(1, 1));
    }

    editor.reset();
    processor.releaseResources();
}
} // namespace

BENCHMARK(BM_EditorFrame)
    ->ArgNames({"width", "height"})
    ->Args({900, 560})
    ->Args({1600, 1100})
    ->Unit(benchmark::kMillisecond);
