// Cost of one full repaint of the editor with the framework's software renderer (the one it uses on
// Linux): the reference curve, both spectra of analysed noise and the peak-hold trace, every band card.
// Reported per frame at the smallest and the largest window size.
#include "BenchmarkSupport.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace
{
using namespace bench;

// Bins of a published spectrum above the floor the analyzer reports before its first frame.
long spectrumBinsAboveFloor(const KestranoAnalyzer::Bins& bins)
{
    return std::count_if(bins.begin(), bins.end(),
                         [](float db) { return db > kestrano::dsp::SpectrumAnalyzer::kFloorDb; });
}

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

    // The analyzer computes spectra only while the editor's graph reads them, so the editor comes
    // first and the noise after it.
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    editor->setSize((int)state.range(0), (int)state.range(1));
    settle(processor, stereoNoise(blockSize));

    KestranoAnalyzer::Bins pre{}, post{};
    if (!processor.analyzer.readPreSpectrum(pre) || !processor.analyzer.readPostSpectrum(post) ||
        spectrumBinsAboveFloor(pre) == 0 || spectrumBinsAboveFloor(post) == 0)
    {
        state.SkipWithError("the analyzer published no spectra; the frames would draw flat traces");
        return;
    }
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
