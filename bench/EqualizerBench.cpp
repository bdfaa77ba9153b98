// Cost of one processBlock call of the equalizer against LSP's Parametric Equalizer x16 Stereo (IIR),
// both on stereo 48 kHz audio with the same six filters, reported per sample and as a share of a core.
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cmath>
#include <map>

namespace
{
constexpr double kRate = 48000.0;
const char* const kLspUri = "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo";

void setPlain(juce::AudioProcessor& processor, const juce::String& id, float value)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (ranged->paramID == id)
                ranged->setValueNotifyingHost(ranged->convertTo0to1(value));
}

// Band 1 high-pass 30 Hz at 96 dB/oct, four bells, band 6 low-pass 18 kHz at 96 dB/oct.
void applyReferenceConfiguration(juce::AudioProcessor& p)
{
    setPlain(p, "band1Type", 0.0f);
    setPlain(p, "band1Freq", 30.0f);
    setPlain(p, "band1Slope", 6.0f);
    const float bells[4][3] = {
        {120.0f, 3.0f, 0.7f}, {500.0f, -4.0f, 1.5f}, {2000.0f, 2.0f, 1.0f}, {6000.0f, -3.0f, 2.0f}};
    for (int band = 2; band <= 5; ++band)
    {
        setPlain(p, SorvantaParams::bandFreq(band), bells[band - 2][0]);
        setPlain(p, SorvantaParams::bandGain(band), bells[band - 2][1]);
        setPlain(p, SorvantaParams::bandQ(band), bells[band - 2][2]);
    }
    setPlain(p, "band6Type", 0.0f);
    setPlain(p, "band6Freq", 18000.0f);
    setPlain(p, "band6Slope", 6.0f);
}

juce::AudioBuffer<float> noiseBuffer(int blockSize)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::Random random(1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample(c, i, 0.25f * (random.nextFloat() - 0.5f));
    return buffer;
}

void reportCost(benchmark::State& state, int blockSize, double elapsedNs)
{
    const double frames = (double)state.iterations() * blockSize;
    const double nsPerSample = frames > 0.0 ? elapsedNs / frames : 0.0;
    state.counters["ns/sample"] = nsPerSample;
    state.counters["%core"] = nsPerSample * kRate * 1e-9 * 100.0;
}

void runBlocks(benchmark::State& state, juce::AudioProcessor& processor, int blockSize)
{
    auto source = noiseBuffer(blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    // Settle every glide and fade before timing.
    for (int i = 0; i < 200; ++i)
    {
        buffer.makeCopyOf(source, true);
        processor.processBlock(buffer, midi);
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, source, c, 0, blockSize);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    reportCost(state, blockSize,
               (double)std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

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
    runBlocks(state, processor, blockSize);
    processor.releaseResources();
}

juce::AudioPluginInstance* lspInstance(int blockSize)
{
    static juce::LV2PluginFormat format;
    static std::map<int, std::unique_ptr<juce::AudioPluginInstance>> instances;
    auto& slot = instances[blockSize];
    if (slot != nullptr)
        return slot.get();

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, kLspUri);
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    slot = format.createInstanceFromDescription(*types[0], kRate, blockSize, error);
    return slot.get();
}

juce::AudioProcessorParameter* lspParameter(juce::AudioPluginInstance& lsp, const juce::String& name)
{
    for (auto* parameter : lsp.getParameters())
        if (parameter->getName(256) == name)
            return parameter;
    return nullptr;
}

bool setLsp(juce::AudioPluginInstance& lsp, const juce::String& name, const juce::String& text)
{
    auto* parameter = lspParameter(lsp, name);
    if (parameter == nullptr)
        return false;
    parameter->setValueNotifyingHost(parameter->getValueForText(text));
    return true;
}

bool configureLsp(juce::AudioPluginInstance& lsp)
{
    struct Filter
    {
        const char* type;
        const char* mode;
        const char* slope;
        float frequency, gainDb, q;
    };
    const Filter filters[6] = {{"Hi-pass", "LRX (BT)", "x4", 30.0f, 0.0f, 0.707f},
                               {"Bell", "RLC (BT)", "x1", 120.0f, 3.0f, 0.7f},
                               {"Bell", "RLC (BT)", "x1", 500.0f, -4.0f, 1.5f},
                               {"Bell", "RLC (BT)", "x1", 2000.0f, 2.0f, 1.0f},
                               {"Bell", "RLC (BT)", "x1", 6000.0f, -3.0f, 2.0f},
                               {"Lo-pass", "LRX (BT)", "x4", 18000.0f, 0.0f, 0.707f}};
    bool ok = setLsp(lsp, "Equalizer mode", "IIR");
    for (int i = 0; i < 6; ++i)
    {
        const auto n = juce::String(i);
        const auto& f = filters[i];
        ok = setLsp(lsp, "Filter type " + n, f.type) && ok;
        ok = setLsp(lsp, "Filter mode " + n, f.mode) && ok;
        ok = setLsp(lsp, "Filter slope " + n, f.slope) && ok;
        ok = setLsp(lsp, "Frequency " + n, juce::String(f.frequency)) && ok;
        ok = setLsp(lsp, "Gain " + n, juce::String(std::pow(10.0f, f.gainDb / 20.0f))) && ok;
        ok = setLsp(lsp, "Quality factor " + n, juce::String(f.q)) && ok;
    }
    return ok;
}

void BM_LspParametricEqIIR(benchmark::State& state)
{
    const int blockSize = (int)state.range(0);
    auto* lsp = lspInstance(blockSize);
    if (lsp == nullptr)
    {
        state.SkipWithError("LSP Parametric Equalizer x16 Stereo (lsp-plugins-lv2) is not installed");
        return;
    }
    lsp->setRateAndBufferSizeDetails(kRate, blockSize);
    lsp->prepareToPlay(kRate, blockSize);
    if (state.range(1) != 0 && !configureLsp(*lsp))
    {
        state.SkipWithError("LSP parameters not found by name");
        return;
    }
    runBlocks(state, *lsp, blockSize);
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
