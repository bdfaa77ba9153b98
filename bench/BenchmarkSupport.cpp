/*
 * Sets up processors for benchmarking and times them. Parameters are set either by ID in plain
 * units or by display name from text, and the two configuration functions use these to give
 * Sorvanta and LSP the same six filters. stereoNoise builds a fixed-seed input. settle runs that
 * input through a processor until its background work is done, and only then does timeBlocks time
 * it. LSP instances are created once per block size and purpose and kept in a static map, so later
 * calls with the same key reuse them; preparedLsp prepares one and can also configure it.
 */
#include "BenchmarkSupport.h"

#include "processor/ParameterIDs.h"

#include <chrono>
#include <ctime>
#include <cmath>
#include <map>
#include <thread>

namespace bench
{
// Converts the plain value to the 0..1 range before setting it. The loop does not stop at the
// first match. An unknown ID, or a parameter that is not ranged, is skipped without any report.
void setPlain(juce::AudioProcessor& processor, const juce::String& id, float value)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (ranged->paramID == id)
                ranged->setValueNotifyingHost(ranged->convertTo0to1(value));
}

void applyReferenceConfiguration(juce::AudioProcessor& p)
{
    setPlain(p, "band1Type", 0.0f);
    setPlain(p, "band1Freq", 30.0f);
    setPlain(p, "band1Slope", 6.0f);
    const float bells[4][3] = {
        {120.0f, 3.0f, 0.7f}, {500.0f, -4.0f, 1.5f}, {2000.0f, 2.0f, 1.0f}, {6000.0f, -3.0f, 2.0f}};
    // Rows 0..3 of bells map to bands 2..5 through band - 2; for example, band 3 gets 500 Hz, -4
    // dB, Q 1.5.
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

juce::AudioBuffer<float> stereoNoise(int blockSize)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    // Seed 1 makes every call return the same samples. Because nextFloat lies in [0, 1), each
    // sample lies in [-0.125, 0.125).
    juce::Random random(1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample(c, i, 0.25f * (random.nextFloat() - 0.5f));
    return buffer;
}

void settle(juce::AudioProcessor& processor, const juce::AudioBuffer<float>& source)
{
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    // The processor gets a fresh copy of the source each time, so it never processes its own
    // output. Blocks 0, 20, ..., 380 (20 pauses) sleep 5 ms and run the message loop briefly,
    // which lets posted work complete.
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
    // The measured time includes the buffer copies. For example, 5000 ns per 512-sample block
    // gives about 9.77 ns/sample, and 9.77e-9 * 48000 * 100 gives about 0.047 %core.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, source, c, 0, blockSize);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const double frames = (double)state.iterations() * blockSize;
    const double elapsedNs = (double)std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    // With zero iterations this reports 0 rather than dividing by zero.
    const double nsPerSample = frames > 0.0 ? elapsedNs / frames : 0.0;
    state.counters["ns/sample"] = nsPerSample;
    state.counters["%core"] = nsPerSample * kRate * 1e-9 * 100.0;
}

juce::AudioPluginInstance* lspInstance(int blockSize, const juce::String& purpose)
{
    static juce::LV2PluginFormat format;
    static std::map<juce::String, std::unique_ptr<juce::AudioPluginInstance>> instances;
    // The key joins purpose and block size, so "IIR+" with 64 becomes "IIR+64". If loading fails
    // the slot stays null, and the next call tries again.
    auto& slot = instances[purpose + juce::String(blockSize)];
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

// Matches the first parameter whose name, read up to 256 characters, equals name exactly.
bool setByText(juce::AudioProcessor& processor, const juce::String& name, const juce::String& text)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName(256) == name)
        {
            parameter->setValueNotifyingHost(parameter->getValueForText(text));
            return true;
        }
    return false;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Joins whole seconds and nanoseconds into one value in seconds.
    return (double)now.tv_sec + 1e-9 * (double)now.tv_nsec;
}

bool configureLsp(juce::AudioPluginInstance& lsp, const juce::String& equalizerMode)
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
    // Each setByText call comes before "&& ok", so every parameter is still attempted after an
    // earlier one fails.
    bool ok = setByText(lsp, "Equalizer mode", equalizerMode);
    for (int i = 0; i < 6; ++i)
    {
        const auto n = juce::String(i);
        const auto& f = filters[i];
        ok = setByText(lsp, "Filter type " + n, f.type) && ok;
        ok = setByText(lsp, "Filter mode " + n, f.mode) && ok;
        ok = setByText(lsp, "Filter slope " + n, f.slope) && ok;
        ok = setByText(lsp, "Frequency " + n, juce::String(f.frequency)) && ok;
        // LSP's gain takes a linear amplitude, 10^(dB/20): +3 dB gives about 1.413 and -4 dB about
        // 0.631.
        ok = setByText(lsp, "Gain " + n, juce::String(std::pow(10.0f, f.gainDb / 20.0f))) && ok;
        ok = setByText(lsp, "Quality factor " + n, juce::String(f.q)) && ok;
    }
    return ok;
}

juce::AudioPluginInstance* preparedLsp(benchmark::State& state, int blockSize,
                                       const juce::String& equalizerMode, bool configure)
{
    // The "+" or "-" suffix keeps configured and unconfigured instances of the same mode apart.
    auto* lsp = lspInstance(blockSize, equalizerMode + (configure ? "+" : "-"));
    if (lsp == nullptr)
    {
        state.SkipWithError("LSP Parametric Equalizer x16 Stereo (lsp-plugins-lv2) is not installed");
        return nullptr;
    }
    // This preparation runs on every call, including for an instance taken from the cache.
    lsp->setRateAndBufferSizeDetails(kRate, blockSize);
    lsp->prepareToPlay(kRate, blockSize);
    if (configure && !configureLsp(*lsp, equalizerMode))
    {
        state.SkipWithError("LSP parameters not found by name");
        return nullptr;
    }
    return lsp;
}
} // namespace bench
