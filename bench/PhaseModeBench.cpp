// Cost of the FIR phase modes against LSP's Parametric Equalizer x16 Stereo in FIR mode, stereo
// 48 kHz, with the reference settings; and the worst callback during a sweep in "Linear" with kernel
// installs, as a share of the block's real-time budget.
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

namespace
{
constexpr double kRate = 48000.0;

void setPlainValue(juce::AudioProcessor& processor, const juce::String& id, float value)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (ranged->paramID == id)
                ranged->setValueNotifyingHost(ranged->convertTo0to1(value));
}

// The reference settings: band 1 high-pass 30 Hz and band 6 low-pass 18 kHz at 96 dB/oct, four bells.
void applyReferenceSettings(juce::AudioProcessor& p)
{
    setPlainValue(p, "band1Type", 0.0f);
    setPlainValue(p, "band1Freq", 30.0f);
    setPlainValue(p, "band1Slope", 6.0f);
    const float bells[4][3] = {
        {120.0f, 3.0f, 0.7f}, {500.0f, -4.0f, 1.5f}, {2000.0f, 2.0f, 1.0f}, {6000.0f, -3.0f, 2.0f}};
    for (int band = 2; band <= 5; ++band)
    {
        setPlainValue(p, SorvantaParams::bandFreq(band), bells[band - 2][0]);
        setPlainValue(p, SorvantaParams::bandGain(band), bells[band - 2][1]);
        setPlainValue(p, SorvantaParams::bandQ(band), bells[band - 2][2]);
    }
    setPlainValue(p, "band6Type", 0.0f);
    setPlainValue(p, "band6Freq", 18000.0f);
    setPlainValue(p, "band6Slope", 6.0f);
}

juce::AudioBuffer<float> stereoNoise(int blockSize)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::Random random(1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample(c, i, 0.25f * (random.nextFloat() - 0.5f));
    return buffer;
}

void reportShareOfCore(benchmark::State& state, int blockSize, double elapsedNs)
{
    const double frames = (double)state.iterations() * blockSize;
    const double nsPerSample = frames > 0.0 ? elapsedNs / frames : 0.0;
    state.counters["ns/sample"] = nsPerSample;
    state.counters["%core"] = nsPerSample * kRate * 1e-9 * 100.0;
}

// Processes blocks for a while with pauses, so the kernel designer finishes and every fade settles.
void settle(juce::AudioProcessor& processor, const juce::AudioBuffer<float>& source)
{
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    for (int i = 0; i < 400; ++i)
    {
        buffer.makeCopyOf(source, true);
        processor.processBlock(buffer, midi);
        if (i % 20 == 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        }
    }
}

void timeBlocks(benchmark::State& state, juce::AudioProcessor& processor, int blockSize)
{
    const auto source = stereoNoise(blockSize);
    settle(processor, source);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, source, c, 0, blockSize);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    reportShareOfCore(state, blockSize,
                      (double)std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

// Args: block size, phase mode (0 Minimum, which keeps the Natural chain ready; 1 Natural; 2 Linear).
void BM_SorvantaPhaseMode(benchmark::State& state)
{
    const int blockSize = (int)state.range(0);
    SorvantaAudioProcessor processor;
    setPlainValue(processor, "phaseMode", (float)state.range(1));
    applyReferenceSettings(processor);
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
    setPlainValue(processor, "phaseMode", 2.0f);
    applyReferenceSettings(processor);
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
            setPlainValue(processor, SorvantaParams::bandFreq(3), (float)(200.0 * std::pow(40.0, phase)));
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

juce::AudioPluginInstance* lspFirInstance(int blockSize)
{
    static juce::LV2PluginFormat format;
    static std::map<int, std::unique_ptr<juce::AudioPluginInstance>> instances;
    auto& slot = instances[blockSize];
    if (slot != nullptr)
        return slot.get();
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo");
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    slot = format.createInstanceFromDescription(*types[0], kRate, blockSize, error);
    return slot.get();
}

bool setLspText(juce::AudioPluginInstance& lsp, const juce::String& name, const juce::String& text)
{
    for (auto* parameter : lsp.getParameters())
        if (parameter->getName(256) == name)
        {
            parameter->setValueNotifyingHost(parameter->getValueForText(text));
            return true;
        }
    return false;
}

bool configureLspFir(juce::AudioPluginInstance& lsp)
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
    bool ok = setLspText(lsp, "Equalizer mode", "FIR");
    for (int i = 0; i < 6; ++i)
    {
        const auto n = juce::String(i);
        const auto& f = filters[i];
        ok = setLspText(lsp, "Filter type " + n, f.type) && ok;
        ok = setLspText(lsp, "Filter mode " + n, f.mode) && ok;
        ok = setLspText(lsp, "Filter slope " + n, f.slope) && ok;
        ok = setLspText(lsp, "Frequency " + n, juce::String(f.frequency)) && ok;
        ok = setLspText(lsp, "Gain " + n, juce::String(std::pow(10.0f, f.gainDb / 20.0f))) && ok;
        ok = setLspText(lsp, "Quality factor " + n, juce::String(f.q)) && ok;
    }
    return ok;
}

void BM_LspParametricEqFIR(benchmark::State& state)
{
    const int blockSize = (int)state.range(0);
    auto* lsp = lspFirInstance(blockSize);
    if (lsp == nullptr)
    {
        state.SkipWithError("LSP Parametric Equalizer x16 Stereo (lsp-plugins-lv2) is not installed");
        return;
    }
    lsp->setRateAndBufferSizeDetails(kRate, blockSize);
    lsp->prepareToPlay(kRate, blockSize);
    if (!configureLspFir(*lsp))
    {
        state.SkipWithError("LSP parameters not found by name");
        return;
    }
    timeBlocks(state, *lsp, blockSize);
    lsp->releaseResources();
}
} // namespace

BENCHMARK(BM_SorvantaPhaseMode)->ArgNames({"block", "phaseMode"})->ArgsProduct({{64, 512}, {0, 1, 2}});
BENCHMARK(BM_LspParametricEqFIR)->ArgNames({"block"})->Arg(64)->Arg(512);
BENCHMARK(BM_SorvantaLinearSweepWorstCallback)->Iterations(1)->Unit(benchmark::kMillisecond);
