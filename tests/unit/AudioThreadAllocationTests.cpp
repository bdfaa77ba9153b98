// Counts heap allocations made inside the audio callback. The replacement operators below serve the
// whole test program; they only count while the calling thread has switched counting on.

#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"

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
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        AllocationCounts counts;
        for (int block = 0; block < blocks; ++block)
        {
            if (beforeBlock)
                beforeBlock(block);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(c, i, noise(generator));

            allocations = 0;
            releases = 0;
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
        host.run(300, {}, 1); // kernels designed and installed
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
        host.run(200, {}, 1);
        auto counts = host.run(
            400,
            [&](int block)
            { setParameter(host.processor, SorvantaParams::bandFreq(3), 300.0f + 10.0f * (float)block); },
            1);
        const auto settling = host.run(300, {}, 1);
        counts.allocations += settling.allocations;
        counts.releases += settling.releases;
        EXPECT_EQ(counts.allocations, 0) << "mode " << mode;
        EXPECT_EQ(counts.releases, 0) << "mode " << mode;
        EXPECT_TRUE(host.processor.isFirResponseCurrent())
            << "mode " << mode << ": no kernel set for the final setting was installed";
    }
}
