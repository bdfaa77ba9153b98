// The built VST3's editor opened and closed again and again while a host plays audio through the plug-in
// and automates its parameters: no crash, no growth of the process's memory, no audio callback that
// waits on a lock the editor shares or takes longer than its block to compute.
#include "host/HostedPlugin.h"
#include "support/XErrorHandling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <ctime>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

long residentBytes()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

long long threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Times this thread gave up the processor by itself: waiting on a lock, a condition or a sleep.
// Being preempted by other work on a loaded machine counts elsewhere (involuntary switches).
long voluntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Plays noise through the plug-in in real time, one block per block period, sweeping two band
// parameters the way host automation does (from the audio thread, before each block). For each
// processBlock call it keeps the processor time the call used and whether the call waited, which,
// unlike the wall-clock time, do not depend on what else the machine is running.
class PlayingHost
{
public:
    explicit PlayingHost(juce::AudioPluginInstance& pluginToPlay) : plugin(pluginToPlay)
    {
        gain = hosted::parameterNamed(plugin, "Band 3 Gain");
        frequency = hosted::parameterNamed(plugin, "Band 3 Freq");
        thread = std::thread([this] { run(); });
    }

    ~PlayingHost() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // A host's first callbacks on a new audio thread set up that thread's own storage, in the plug-in
    // framework and the C library, which may wait on the allocator once; hosts start streams with such
    // callbacks too. Measuring starts after them, before the first editor opens.
    void awaitWarmUp()
    {
        while (blocks.load() < warmUpBlocks)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    double longestCallbackMs() const { return longestNs.load() / 1.0e6; }
    double longestCallbackCpuMs() const { return longestCpuNs.load() / 1.0e6; }
    long callbacksThatWaited() const { return waits.load(); }
    int callbacks() const { return blocks.load(); }
    bool automates() const { return gain != nullptr && frequency != nullptr; }

private:
    void run()
    {
        // At real-time priority, as hosts run their audio threads, so the timing measures the plug-in
        // rather than the other work on the machine. Where that is not permitted it runs as it is.
        sched_param priority{};
        priority.sched_priority = 20;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
        pthread_setname_np(pthread_self(), "playing host"); // for profilers

        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random(11);
        const auto period = std::chrono::nanoseconds((long long)(1.0e9 * blockSize / rate));
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            const int n = blocks.load();
            if (automates())
            {
                gain->setValue(0.5f + 0.4f * std::sin(0.05f * (float)n));
                frequency->setValue(0.5f + 0.3f * std::sin(0.031f * (float)n));
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(c, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));

            const auto start = std::chrono::steady_clock::now();
            const long long cpuStart = threadCpuNs();
            const long switchesBefore = voluntarySwitches();
            plugin.processBlock(buffer, midi);
            const long switches = voluntarySwitches() - switchesBefore;
            const long long cpu = threadCpuNs() - cpuStart;
            const auto took = std::chrono::steady_clock::now() - start;
            if (n >= warmUpBlocks)
            {
                longestNs = std::max(longestNs.load(), (long long)std::chrono::nanoseconds(took).count());
                longestCpuNs = std::max(longestCpuNs.load(), cpu);
                waits += switches;
            }
            blocks = n + 1;

            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    static constexpr int warmUpBlocks = 16;
    juce::AudioPluginInstance& plugin;
    juce::AudioProcessorParameter* gain = nullptr;
    juce::AudioProcessorParameter* frequency = nullptr;
    std::atomic<bool> running{true};
    std::atomic<long long> longestNs{0};
    std::atomic<long long> longestCpuNs{0};
    std::atomic<long> waits{0};
    std::atomic<int> blocks{0};
    std::thread thread;
};

void openAndClose(juce::AudioPluginInstance& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    // Below the area the screenshot test grabs, which may run at the same time on the same display.
    editor->setTopLeftPosition(20, 600);
    editor->addToDesktop(0);
    testhelpers::ignoreHarmlessXErrors();
    editor->setVisible(true);
    hosted::pumpMessages(120);
    ASSERT_TRUE(editor->isShowing());
    editor->removeFromDesktop();
    editor.reset();
    hosted::pumpMessages(20);
}
} // namespace

TEST(EditorLifecycle, OpensAndClosesFiftyTimesWhileAudioAndAutomationRun)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
        GTEST_SKIP() << "needs an X display; scripts/test.sh starts Xvfb when none is set";
    testhelpers::ignoreHarmlessXErrors();

    auto plugin = hosted::load(hosted::Format::vst3, rate, blockSize);
    ASSERT_NE(plugin, nullptr);
    plugin->setRateAndBufferSizeDetails(rate, blockSize);
    plugin->prepareToPlay(rate, blockSize);

    PlayingHost host(*plugin);
    ASSERT_TRUE(host.automates());
    host.awaitWarmUp();

    // The first openings fill the process-wide caches (typefaces, glyphs, the windowing system's own);
    // after them every opening must give back what it took.
    constexpr int warmUp = 10, total = 50;
    long settled = 0;
    for (int i = 0; i < total; ++i)
    {
        openAndClose(*plugin);
        if (i + 1 == warmUp)
            settled = residentBytes();
    }
    const long grown = residentBytes() - settled;
    host.stop();

    const double budgetMs = 1000.0 * blockSize / rate;
    std::cout << "[ editor x" << total << " ] resident growth after warm-up " << grown / 1024
              << " KiB; longest of " << host.callbacks() << " callbacks " << host.longestCallbackMs()
              << " ms wall, " << host.longestCallbackCpuMs() << " ms processor time (budget " << budgetMs
              << " ms); waits inside callbacks " << host.callbacksThatWaited() << std::endl;
    EXPECT_LT(grown, 4L * 1024 * 1024);
    EXPECT_LT(host.longestCallbackCpuMs(), budgetMs);
    // The framework's parameter objects call their listeners under a lock, on the audio thread for
    // automation and on the message thread when the host's values are passed on to the edit
    // controller; on a loaded machine the two meet there once in a while, which the plug-in cannot
    // prevent. A lock of the plug-in's own that the editor shares would be met again and again over
    // fifty openings and hundreds of frames.
    EXPECT_LE(host.callbacksThatWaited(), 2);
    EXPECT_GT(host.callbacks(), 200);

    plugin->releaseResources();
}
