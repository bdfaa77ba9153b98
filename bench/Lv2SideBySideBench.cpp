// The shipped Sorvanta LV2 binary and LSP's Parametric Equalizer x16 Stereo loaded side by side in one
// host process through JUCE's LV2 hosting, with the same six filters on stereo 48 kHz noise. Batches
// of blocks are timed in alternation on this thread's CPU clock, so both plug-ins see the same
// machine load and other processes' time on the core is not counted; the ratio is the figure to read.
#include "BenchmarkSupport.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
using namespace bench;

struct Setup
{
    const char* phase;
    const char* quality;
    bool reference; // the six filters; otherwise every band at its default (flat)
    const char* lspMode;
};

// Arg "setup": 0 defaults, 1 "Minimum" Standard, 2 "Minimum" High, 3 "Minimum" Ultra, 4 "Natural",
// 5 "Linear". LSP always runs the six filters, in IIR mode against "Minimum" and FIR mode otherwise.
constexpr Setup kSetups[] = {{"Minimum", "Standard", false, "IIR"}, {"Minimum", "Standard", true, "IIR"},
                             {"Minimum", "High", true, "IIR"},      {"Minimum", "Ultra", true, "IIR"},
                             {"Natural", "Standard", true, "FIR"},  {"Linear", "Standard", true, "FIR"}};

std::unique_ptr<juce::AudioPluginInstance> loadSorvantaLv2(int blockSize)
{
    static juce::LV2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    // SORVANTA_BENCH_LV2 names another bundle (an earlier build, for a before-and-after comparison).
    const auto path = juce::SystemStats::getEnvironmentVariable("SORVANTA_BENCH_LV2", SORVANTA_LV2_PATH);
    format.findAllTypesForFile(types, juce::File(path).getFullPathName());
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription(*types[0], kRate, blockSize, error);
}

bool configureSorvanta(juce::AudioProcessor& plugin, const Setup& setup)
{
    bool ok = setByText(plugin, "Phase", setup.phase) && setByText(plugin, "Quality", setup.quality);
    if (!setup.reference)
        return ok;
    ok = setByText(plugin, "Band 1 Type", "HP") && setByText(plugin, "Band 1 Freq", "30") &&
         setByText(plugin, "Band 1 Slope", "96 dB/oct") && ok;
    const char* bells[4][3] = {
        {"120", "3", "0.7"}, {"500", "-4", "1.5"}, {"2000", "2", "1"}, {"6000", "-3", "2"}};
    for (int band = 2; band <= 5; ++band)
    {
        const auto prefix = "Band " + juce::String(band) + " ";
        ok = setByText(plugin, prefix + "Freq", bells[band - 2][0]) &&
             setByText(plugin, prefix + "Gain", bells[band - 2][1]) &&
             setByText(plugin, prefix + "Q", bells[band - 2][2]) && ok;
    }
    return setByText(plugin, "Band 6 Type", "LP") && setByText(plugin, "Band 6 Freq", "18000") &&
           setByText(plugin, "Band 6 Slope", "96 dB/oct") && ok;
}

// Args: block size, setup (above).
void BM_Lv2SideBySide(benchmark::State& state)
{
    const int blockSize = (int)state.range(0);
    const auto& setup = kSetups[state.range(1)];
    auto sorvanta = loadSorvantaLv2(blockSize);
    if (sorvanta == nullptr)
    {
        state.SkipWithError("the Sorvanta LV2 bundle is not built");
        return;
    }
    sorvanta->setRateAndBufferSizeDetails(kRate, blockSize);
    sorvanta->prepareToPlay(kRate, blockSize);
    if (!configureSorvanta(*sorvanta, setup))
    {
        state.SkipWithError("Sorvanta parameters not found by name");
        return;
    }
    auto* lsp = preparedLsp(state, blockSize, setup.lspMode, true);
    if (lsp == nullptr)
        return;

    const auto source = stereoNoise(blockSize);
    settle(*sorvanta, source);
    settle(*lsp, source);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    constexpr int kBatch = 16;
    const auto timeBatch = [&](juce::AudioProcessor& plugin)
    {
        const double start = threadCpuSeconds();
        for (int i = 0; i < kBatch; ++i)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, source, c, 0, blockSize);
            plugin.processBlock(buffer, midi);
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
        return threadCpuSeconds() - start;
    };

    double sorvantaSeconds = 0.0, lspSeconds = 0.0;
    for (auto _ : state)
    {
        sorvantaSeconds += timeBatch(*sorvanta);
        lspSeconds += timeBatch(*lsp);
    }
    const double frames = (double)state.iterations() * kBatch * blockSize;
    const auto percentOfCore = [frames](double seconds)
    {
        return frames > 0.0 ? 100.0 * seconds * kRate / frames : 0.0;
    };
    state.counters["sorvanta%core"] = percentOfCore(sorvantaSeconds);
    state.counters["lsp%core"] = percentOfCore(lspSeconds);
    state.counters["ratio"] = lspSeconds > 0.0 ? sorvantaSeconds / lspSeconds : 0.0;
    sorvanta->releaseResources();
}
} // namespace

BENCHMARK(BM_Lv2SideBySide)->ArgNames({"block", "setup"})->ArgsProduct({{64, 512}, {0, 1, 2, 3, 4, 5}});
