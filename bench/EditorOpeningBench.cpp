// Audio callbacks while the editor opens and closes: an audio thread plays noise through the processor
// in real time, one block per block period at 48 kHz and 512 samples, with two band parameters
// automated before each block, while the message thread opens the editor in a real window, lets it
// run for a dozen blocks and closes it again. One iteration is one opening; the first opening of the
// process is among them (the windowing system starts its helpers then). Counters: the longest
// callback's processor time and wall time in ms, and the block's budget. Needs an X display.
#include "BenchmarkSupport.h"
#include "processor/PluginProcessor.h"
#include "support/XErrorHandling.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <thread>

namespace
{
using namespace bench;

constexpr int blockSize = 512;

juce::RangedAudioParameter* parameterWithID(juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            ranged != nullptr && ranged->paramID == id)
            return ranged;
    return nullptr;
}

// Plays blocks in real time on a thread of its own at real-time priority where that is permitted, and
// keeps the longest callback (automation included) by processor time and by wall time.
class RealTimePlayer
{
public:
    explicit RealTimePlayer(juce::AudioProcessor& processorToPlay) : processor(processorToPlay)
    {
        gain = parameterWithID(processor, "band3Gain");
        frequency = parameterWithID(processor, "band3Freq");
        thread = std::thread([this] { run(); });
    }

    ~RealTimePlayer()
    {
        running = false;
        thread.join();
    }

    // Runs the message loop until `blocks` more blocks have been played.
    void pumpWhilePlaying(long blocks)
    {
        const long target = played.load() + blocks;
        while (played.load() < target)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }

    void startMeasuring()
    {
        longestCpuNs = 0;
        longestWallNs = 0;
        measuring = true;
    }

    double longestCpuMs() const { return (double)longestCpuNs.load() / 1.0e6; }
    double longestWallMs() const { return (double)longestWallNs.load() / 1.0e6; }

private:
    void run()
    {
        sched_param priority{};
        priority.sched_priority = 20;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);

        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        const auto noise = stereoNoise(blockSize);
        const auto period = std::chrono::nanoseconds((long long)(1.0e9 * blockSize / kRate));
        auto next = std::chrono::steady_clock::now();
        for (int n = 0; running; ++n)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, noise, c, 0, blockSize);

            const auto wallStart = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuSeconds();
            if (gain != nullptr && frequency != nullptr)
            {
                gain->setValueNotifyingHost(0.5f + 0.4f * std::sin(0.05f * (float)n));
                frequency->setValueNotifyingHost(0.5f + 0.3f * std::sin(0.031f * (float)n));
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
            ++played;

            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    juce::AudioProcessor& processor;
    juce::RangedAudioParameter* gain = nullptr;
    juce::RangedAudioParameter* frequency = nullptr;
    std::atomic<bool> running{true}, measuring{false};
    std::atomic<long> played{0};
    std::atomic<long long> longestCpuNs{0}, longestWallNs{0};
    std::thread thread;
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
        player.pumpWhilePlaying(16);
        player.startMeasuring();

        for (auto _ : state)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
            editor->setTopLeftPosition(20, 20);
            testhelpers::ignoreHarmlessXErrors();
            editor->addToDesktop(0);
            testhelpers::ignoreHarmlessXErrors();
            editor->setVisible(true);
            player.pumpWhilePlaying(12);
            editor->removeFromDesktop();
            editor.reset();
            player.pumpWhilePlaying(2);
        }

        state.counters["longest_cpu_ms"] = player.longestCpuMs();
        state.counters["longest_wall_ms"] = player.longestWallMs();
        state.counters["budget_ms"] = 1000.0 * blockSize / kRate;
    }
    processor.releaseResources();
}
} // namespace

BENCHMARK(BM_CallbacksWhileTheEditorOpens)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
