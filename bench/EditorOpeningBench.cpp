// Audio callbacks while the editor opens and closes: an audio thread plays noise through the processor
// in real time, one block per block period at 48 kHz and 512 samples, with two band parameters
// automated before each block, while the message thread opens the editor in a real window, lets it
// run for a dozen blocks and closes it again. One iteration is one opening; the first opening of the
// process is among them (the windowing system starts its helpers then). Counters: the longest
// callback's processor time and wall time in ms, and the block's budget. Needs an X display.
#include "BenchmarkSupport.h"
#include "processor/PluginProcessor.h"
#include "support/PacedAudioThread.h"
#include "support/XErrorHandling.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace
{
using namespace bench;

constexpr int blockSize = 512;

// Plays blocks in real time on a thread of its own at real-time priority where that is permitted, and
// keeps the longest callback (automation included) by processor time and by wall time.
class RealTimePlayer
{
public:
    explicit RealTimePlayer(SorvantaAudioProcessor& processorToPlay)
        : processor(processorToPlay), gain(processorToPlay.apvts.getParameter("band3Gain")),
          frequency(processorToPlay.apvts.getParameter("band3Freq")),
          audio(kRate, blockSize, [this](int block) { play(block); })
    {
    }

    // Runs the message loop until `blocks` more blocks have been played.
    bool pumpWhilePlaying(long blocks) { return audio.pumpWhilePlaying(blocks); }

    void startMeasuring()
    {
        longestCpuNs = 0;
        longestWallNs = 0;
        measuring = true;
    }

    double longestCpuMs() const { return (double)longestCpuNs.load() / 1.0e6; }
    double longestWallMs() const { return (double)longestWallNs.load() / 1.0e6; }

private:
    // On the audio thread.
    void play(int block)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, noise, c, 0, blockSize);

        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        if (gain != nullptr && frequency != nullptr)
        {
            const auto sweep = testhelpers::band3SweepAt(block);
            gain->setValueNotifyingHost(sweep.gain);
            frequency->setValueNotifyingHost(sweep.frequency);
        }
        processor.processBlock(buffer, midi);
        const auto cpuNs = (long long)((threadCpuSeconds() - cpuStart) * 1.0e9);
        const auto wallNs = (long long)std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now() - wallStart)
                                .count();
        if (measuring)
        {
            longestCpuNs = std::max(longestCpuNs.load(), cpuNs);
            longestWallNs = std::max(longestWallNs.load(), wallNs);
        }
    }

    juce::AudioProcessor& processor;
    juce::RangedAudioParameter* const gain;
    juce::RangedAudioParameter* const frequency;
    const juce::AudioBuffer<float> noise = stereoNoise(blockSize);
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer midi;
    std::atomic<bool> measuring{false};
    std::atomic<long long> longestCpuNs{0}, longestWallNs{0};
    testhelpers::PacedAudioThread audio; // last: it plays from the start
};

void BM_CallbacksWhileTheEditorOpens(benchmark::State& state)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
    {
        state.SkipWithError("needs an X display (xvfb-run)");
        return;
    }
    SorvantaAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(kRate, blockSize);
    processor.prepareToPlay(kRate, blockSize);
    {
        RealTimePlayer player(processor);
        // The first callbacks on a new thread set up its storage; hosts start streams with such
        // callbacks too.
        if (!player.pumpWhilePlaying(16))
            state.SkipWithError("the audio thread never played"); // and the loop below does not run
        player.startMeasuring();

        for (auto _ : state)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
            editor->setTopLeftPosition(20, 20);
            testhelpers::ignoreHarmlessXErrors();
            editor->addToDesktop(0);
            testhelpers::ignoreHarmlessXErrors();
            editor->setVisible(true);
            const bool played = player.pumpWhilePlaying(12);
            editor->removeFromDesktop();
            editor.reset();
            if (!played || !player.pumpWhilePlaying(2))
            {
                state.SkipWithError("the audio thread stopped playing");
                break;
            }
        }

        state.counters["longest_cpu_ms"] = player.longestCpuMs();
        state.counters["longest_wall_ms"] = player.longestWallMs();
        state.counters["budget_ms"] = 1000.0 * blockSize / kRate;
    }
    processor.releaseResources();
}
} // namespace

BENCHMARK(BM_CallbacksWhileTheEditorOpens)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
