// Counts heap allocations made inside the audio callback. The replacement operators below serve the
// whole test program; they only count while the calling thread has switched counting on.

#include "presets/FactoryPresetRegistry.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/ParameterTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cstdlib>
#include <new>
#include <random>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<int> allocations{0};
std::atomic<int> releases{0};

void* allocate(std::size_t size)
{
    if (countingThisThread)
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void release(void* memory) noexcept
{
    if (memory != nullptr && countingThisThread)
        releases.fetch_add(1, std::memory_order_relaxed);
    std::free(memory);
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* memory) noexcept
{
    release(memory);
}
void operator delete[](void* memory) noexcept
{
    release(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    release(memory);
}

using namespace testhelpers;

namespace
{
struct AllocationCounts
{
    int allocations = 0, releases = 0;

    AllocationCounts& operator+=(const AllocationCounts& other)
    {
        allocations += other.allocations;
        releases += other.releases;
        return *this;
    }
};

struct CountedHost
{
    SorvantaAudioProcessor processor;
    int blockSize = 64;
    std::mt19937 generator{3};

    explicit CountedHost(int phaseMode)
    {
        setParameter(processor, "phaseMode", (float)phaseMode);
        processor.setRateAndBufferSizeDetails(48000.0, blockSize);
        processor.prepareToPlay(48000.0, blockSize);
        pumpMessages(5);
    }

    // Runs `blocks` callbacks of noise; `beforeBlock` may change parameters (outside the count).
    AllocationCounts run(int blocks, const std::function<void(int)>& beforeBlock = {}, int pauseMs = 0)
    {
        return runCounting(blocks, beforeBlock, pauseMs, false);
    }

    // Plays at least `blocks` blocks, and on until `done` holds: work of the kernel designer or of the
    // message thread, which a loaded machine delays.
    AllocationCounts runUntil(int blocks, const std::function<bool()>& done)
    {
        AllocationCounts counts;
        int played = 0;
        testhelpers::repeatUntil(
            [&]
            {
                counts += run(1, {}, 1);
                ++played;
            },
            [&] { return played >= blocks && done(); });
        return counts;
    }

    AllocationCounts runUntilKernelsAreCurrent(int blocks)
    {
        return runUntil(blocks, [this] { return processor.isFirResponseCurrent(); });
    }

    // Host automation reaches the plug-in on the audio thread, just before the callback: `automate`
    // runs inside the count.
    AllocationCounts runAutomated(int blocks, const std::function<void(int)>& automate, int pauseMs)
    {
        return runCounting(blocks, automate, pauseMs, true);
    }

    AllocationCounts runCounting(int blocks, const std::function<void(int)>& beforeBlock, int pauseMs,
                                 bool countBeforeBlock)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        AllocationCounts counts;
        for (int block = 0; block < blocks; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(c, i, noise(generator));

            allocations = 0;
            releases = 0;
            countingThisThread = countBeforeBlock;
            if (beforeBlock)
                beforeBlock(block);
            countingThisThread = true;
            processor.processBlock(buffer, midi);
            countingThisThread = false;
            counts.allocations += allocations.load();
            counts.releases += releases.load();
            if (pauseMs > 0)
                pumpMessages(pauseMs);
        }
        return counts;
    }
};
} // namespace

TEST(AudioThreadAllocation, SteadyPlaybackNeverAllocatesInAnyPhaseMode)
{
    for (int mode : {SorvantaDSP::Minimum, SorvantaDSP::Natural, SorvantaDSP::Linear})
    {
        CountedHost host(mode);
        setParameter(host.processor, SorvantaParams::bandGain(2), 4.0f);
        host.runUntilKernelsAreCurrent(300);
        const auto counts = host.run(600);
        EXPECT_EQ(counts.allocations, 0) << "mode " << mode;
        EXPECT_EQ(counts.releases, 0) << "mode " << mode;
    }
}

// While a sweep has kernel sets designed and installed, the audio thread neither allocates nor frees:
// the storage of every taken set goes back to the worker.
TEST(AudioThreadAllocation, KernelInstallationsNeitherAllocateNorFree)
{
    for (int mode : {SorvantaDSP::Natural, SorvantaDSP::Linear})
    {
        CountedHost host(mode);
        host.runUntilKernelsAreCurrent(200);
        auto counts = host.run(
            400,
            [&](int block)
            { setParameter(host.processor, SorvantaParams::bandFreq(3), 300.0f + 10.0f * (float)block); },
            1);
        counts += host.runUntilKernelsAreCurrent(300);
        EXPECT_EQ(counts.allocations, 0) << "mode " << mode;
        EXPECT_EQ(counts.releases, 0) << "mode " << mode;
        EXPECT_TRUE(host.processor.isFirResponseCurrent())
            << "mode " << mode << ": no kernel set for the final setting was installed";
    }
}

// Holding a band's audition and letting it go: the crossfades, the preview-only blocks that keep the
// equalizer following the input, a switch straight to another band, a frequency sweep while held, and
// the new kernels the sweep asks for after the release.
TEST(AudioThreadAllocation, IsolatingABandNeitherAllocatesNorFrees)
{
    for (int mode : {SorvantaDSP::Minimum, SorvantaDSP::Natural, SorvantaDSP::Linear})
    {
        CountedHost host(mode);
        host.runUntilKernelsAreCurrent(300);
        const auto counts = host.run(
            400,
            [&](int block)
            {
                host.processor.isolatedBand.store(block < 60 ? 3 : (block < 120 ? 5 : (block < 200 ? 0 : 1)));
                if (block >= 60 && block < 120)
                    setParameter(host.processor, SorvantaParams::bandFreq(5), 2000.0f + 20.0f * (float)block);
            },
            1);
        EXPECT_EQ(counts.allocations, 0) << "mode " << mode;
        EXPECT_EQ(counts.releases, 0) << "mode " << mode;
    }
}

// The setting changes that used to rebuild the oversamplers or post the new latency inside the
// callback: "quality" stepped block by block, and every phase-mode switch through its commit.
TEST(AudioThreadAllocation, QualityAndPhaseModeChangesNeitherAllocateNorFree)
{
    CountedHost host(SorvantaDSP::Minimum);
    host.run(50, {}, 1);

    const juce::String quality("quality"), phaseMode("phaseMode");
    const float qualities[] = {1.0f, 2.0f, 0.0f, 2.0f, 1.0f, 0.0f};
    auto counts = host.runAutomated(
        6, [&](int block) { setParameter(host.processor, quality, qualities[block]); }, 1);

    // Each switch fades out, waits for kernels and for the host to take the latency, and fades in.
    for (const int mode : {SorvantaDSP::Natural, SorvantaDSP::Linear, SorvantaDSP::Minimum,
                           SorvantaDSP::Linear, SorvantaDSP::Natural, SorvantaDSP::Minimum})
    {
        const int latency = mode == SorvantaDSP::Natural ? 1024 : (mode == SorvantaDSP::Linear ? 9216 : 0);
        counts += host.runAutomated(
            1, [&](int) { setParameter(host.processor, phaseMode, (float)mode); }, 1);
        counts += host.runUntil(400, [&] { return host.processor.getAppliedLatencySamples() == latency; });
        EXPECT_EQ(host.processor.getAppliedLatencySamples(), latency) << "mode " << mode;
    }
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.releases, 0);
}

// Every parameter automated through its range, with the audio running in each phase mode: band types
// and slopes (filter sections changing order), routings, auditions, bypass, polarity, trim...
TEST(AudioThreadAllocation, AutomatingEveryParameterNeitherAllocatesNorFrees)
{
    for (const int mode : {SorvantaDSP::Minimum, SorvantaDSP::Natural, SorvantaDSP::Linear})
    {
        CountedHost host(mode);
        host.runUntilKernelsAreCurrent(200);
        AllocationCounts counts;
        for (const auto& entry : testhelpers::kParametersInHostOrder)
        {
            const juce::String id(entry.id);
            if (id == "phaseMode")
                continue; // switched in the test above
            auto* parameter = host.processor.apvts.getParameter(id);
            ASSERT_NE(parameter, nullptr) << entry.id;
            const auto& range = parameter->getNormalisableRange();
            const float original = range.convertFrom0to1(parameter->getValue());
            std::vector<float> values;
            if (parameter->isDiscrete() || parameter->isBoolean())
                for (float v = range.start; v <= range.end; v += 1.0f)
                    values.push_back(v);
            else
                values = {range.start, range.end, 0.5f * (range.start + range.end)};
            values.push_back(original);

            for (const float value : values)
                counts += host.runAutomated(
                    8,
                    [&](int block)
                    {
                        if (block == 0)
                            setParameter(host.processor, id, value);
                    },
                    1);
            EXPECT_EQ(counts.allocations, 0) << "mode " << mode << ", after " << entry.id;
            EXPECT_EQ(counts.releases, 0) << "mode " << mode << ", after " << entry.id;
        }
    }
}

// Whole-state changes run on the message thread while the audio keeps running: the callback only
// fades around them, and takes the new settings (and their kernels) without allocating.
TEST(AudioThreadAllocation, WholeStateChangesNeitherAllocateNorFree)
{
    for (const int mode : {SorvantaDSP::Minimum, SorvantaDSP::Natural, SorvantaDSP::Linear})
    {
        CountedHost host(mode);
        auto& processor = host.processor;
        host.runUntilKernelsAreCurrent(200);

        juce::MemoryBlock saved;
        setParameter(processor, SorvantaParams::bandGain(3), -6.0f);
        setParameter(processor, "quality", 2.0f);
        processor.getStateInformation(saved);

        AllocationCounts counts;
        const auto keys = FactoryPresetRegistry::getAllKeys();
        ASSERT_FALSE(keys.isEmpty());
        const auto presetText = FactoryPresetRegistry::getXmlForKey(keys[0]);
        ASSERT_TRUE(presetText.has_value());

        const std::function<void()> changes[] = {
            [&] { EXPECT_TRUE(processor.toggleABCompare()); },
            [&] { setParameter(processor, SorvantaParams::bandGain(5), 9.0f); },
            [&] { EXPECT_TRUE(processor.toggleABCompare()); },
            [&]
            {
                EXPECT_EQ(processor.presetManager.loadPreset(
                              *presetText, SorvantaPresets::PresetOrigin::factory, keys[0],
                              FactoryPresetRegistry::getDisplayNameForKey(keys[0])),
                          PresetManager::LoadResult::success);
            },
            [&] { processor.setStateInformation(saved.getData(), (int)saved.getSize()); },
        };
        for (const auto& change : changes)
        {
            change();
            counts += host.run(300, {}, 1);
        }
        EXPECT_EQ(counts.allocations, 0) << "mode " << mode;
        EXPECT_EQ(counts.releases, 0) << "mode " << mode;
    }
}
