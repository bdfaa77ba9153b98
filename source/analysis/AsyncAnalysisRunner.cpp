#include "analysis/AsyncAnalysisRunner.h"

#include "analysis/CanonicalTruePeakObserver.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kestrano::dsp
{
namespace
{
// An idle worker first yields, then naps briefly, then (after about a second
// without work) sleeps longer: quick to pick up a new block while audio runs,
// cheap while it does not.
constexpr int kYieldingPolls = 32;
constexpr int kShortSleepPolls = 10000;
constexpr auto kShortSleep = std::chrono::microseconds(100);
constexpr auto kLongSleep = std::chrono::milliseconds(5);
} // namespace

struct AsyncAnalysisRunner::Channel
{
    // Positions count samples since construction and never wrap; a sample's slot
    // is its position modulo the capacity. The feeding thread owns the write
    // position and the skip mark, the worker the read position.
    std::unique_ptr<float[]> ring;
    std::atomic<std::int64_t> writePosition{0}, readPosition{0}, skipTo{0};

    std::atomic<std::int64_t> samplesOffered{0}, samplesWritten{0}, overflows{0};
    std::atomic<std::int64_t> samplesProcessed{0}, samplesSkipped{0};

    SeqLockedSnapshot<TruePeakSnapshot, kRecordReadAttempts> latest, largest;
    std::thread worker;
};

AsyncAnalysisRunner::AsyncAnalysisRunner(double newSampleRate, int newNumChannels, int newRingCapacity,
                                         ResultSink& resultSink)
    : AsyncAnalysisRunner(newSampleRate, newNumChannels, newRingCapacity, resultSink, Configuration())
{
}

AsyncAnalysisRunner::AsyncAnalysisRunner(double newSampleRate, int newNumChannels, int newRingCapacity,
                                         ResultSink& resultSink, Configuration newConfiguration)
    : sampleRate(newSampleRate), numChannels(std::clamp(newNumChannels, 1, kMaxChannels)),
      ringCapacity(std::max(newRingCapacity, 1)), sink(resultSink), configuration(newConfiguration),
      channels(std::make_unique<Channel[]>((size_t)numChannels))
{
    for (int c = 0; c < numChannels; ++c)
        channels[c].ring = std::make_unique<float[]>((size_t)ringCapacity);
    try
    {
        for (int c = 0; c < numChannels; ++c)
            channels[c].worker = std::thread([this, c] { runWorker(c); });
    }
    catch (...)
    {
        // A thread the system refused: the ones already running must not outlive
        // the half-built runner.
        stopWorkers();
        throw;
    }
}

AsyncAnalysisRunner::~AsyncAnalysisRunner()
{
    stopWorkers();
}

void AsyncAnalysisRunner::stopWorkers() noexcept
{
    stopping.store(true, std::memory_order_release);
    for (int c = 0; c < numChannels; ++c)
        if (channels[c].worker.joinable())
            channels[c].worker.join();
}

bool AsyncAnalysisRunner::write(int channel, const float* samples, int numSamples) noexcept
{
    if (channel < 0 || channel >= numChannels || numSamples <= 0)
        return true;
    auto& c = channels[channel];
    c.samplesOffered.fetch_add(numSamples, std::memory_order_relaxed);

    const std::int64_t write = c.writePosition.load(std::memory_order_relaxed);
    const std::int64_t read = c.readPosition.load(std::memory_order_acquire);
    if ((std::int64_t)ringCapacity < numSamples + write - read)
    {
        c.overflows.fetch_add(1, std::memory_order_relaxed);
        droppedGeneration.store(generation.load(std::memory_order_relaxed), std::memory_order_release);
        return false;
    }

    const int slot = (int)(write % ringCapacity);
    const int firstPart = std::min(numSamples, ringCapacity - slot);
    std::memcpy(c.ring.get() + slot, samples, (size_t)firstPart * sizeof(float));
    std::memcpy(c.ring.get(), samples + firstPart, (size_t)(numSamples - firstPart) * sizeof(float));
    c.writePosition.store(write + numSamples, std::memory_order_release);
    c.samplesWritten.fetch_add(numSamples, std::memory_order_relaxed);
    return true;
}

void AsyncAnalysisRunner::startNewGeneration() noexcept
{
    // The skip marks are stored before the generation moves on, so a worker that
    // sees the new generation also sees where the new samples begin.
    for (int c = 0; c < numChannels; ++c)
        channels[c].skipTo.store(channels[c].writePosition.load(std::memory_order_relaxed),
                                 std::memory_order_release);
    generation.fetch_add(1, std::memory_order_acq_rel);
}

void AsyncAnalysisRunner::runWorker(int channel) noexcept
{
    // Named, so a profiler or a thread listing tells the true-peak workers apart.
    juce::Thread::setCurrentThreadName(kWorkerThreadName);
    auto& c = channels[channel];
    CanonicalTruePeakObserver observer;
    std::uint64_t seenGeneration = 0, sequence = 0;
    TruePeakSnapshot largest;
    float pass[kSamplesPerPass];
    int emptyPolls = 0;

    while (!stopping.load(std::memory_order_acquire))
    {
        const std::uint64_t passGeneration = generation.load(std::memory_order_acquire);
        if (passGeneration != seenGeneration)
        {
            observer.clear();
            sequence = 0;
            seenGeneration = passGeneration;
        }

        std::int64_t read = c.readPosition.load(std::memory_order_relaxed);
        const std::int64_t skipTo = c.skipTo.load(std::memory_order_acquire);
        const std::int64_t write = c.writePosition.load(std::memory_order_acquire);
        if (read < skipTo)
        {
            const std::int64_t target = std::min(skipTo, write);
            c.samplesSkipped.fetch_add(target - read, std::memory_order_relaxed);
            read = target;
            c.readPosition.store(read, std::memory_order_release);
        }

        const int count = (int)std::min<std::int64_t>(write - read, kSamplesPerPass);
        if (count <= 0)
        {
            idle(emptyPolls);
            emptyPolls = std::min(emptyPolls + 1, kYieldingPolls + kShortSleepPolls);
            continue;
        }
        emptyPolls = 0;

        const int slot = (int)(read % ringCapacity);
        const int firstPart = std::min(count, ringCapacity - slot);
        std::memcpy(pass, c.ring.get() + slot, (size_t)firstPart * sizeof(float));
        std::memcpy(pass + firstPart, c.ring.get(), (size_t)(count - firstPart) * sizeof(float));

        // A new generation that began while the samples were copied may have
        // skipped them or followed them with its own: leave them in the ring and
        // look again under the new generation, so no sample of it is analysed
        // as part of the old one.
        if (generation.load(std::memory_order_acquire) != passGeneration)
            continue;
        c.readPosition.store(read + count, std::memory_order_release);

        for (int i = 0; i < count; ++i)
        {
            observer.pushSample((double)pass[i]);
            TruePeakSnapshot result;
            double mu = 0.0;
            observer.searchBestMu(mu, result.value);
            result.position = observer.positionOf(mu);
            result.valid = observer.isWindowFull();
            result.generation = passGeneration;
            result.channel = channel;
            result.sequence = sequence++;

            sink.onResult(result);
            c.latest.publish(result);
            if (isLargestCandidate(channel, result, largest))
            {
                largest = result;
                c.largest.publish(largest);
            }
        }
        c.samplesProcessed.fetch_add(count, std::memory_order_relaxed);
    }
}

bool AsyncAnalysisRunner::isLargestCandidate(int channel, const TruePeakSnapshot& result,
                                             const TruePeakSnapshot& largest) const noexcept
{
    const std::uint64_t current = generation.load(std::memory_order_acquire);
    if (!result.valid || result.generation != current || isGenerationDropped() ||
        result.position < configuration.positionThreshold[channel])
        return false;
    // A record of an earlier generation no longer counts.
    return !largest.valid || largest.generation != current || result.value > largest.value;
}

void AsyncAnalysisRunner::idle(int emptyPolls) const noexcept
{
    if (emptyPolls < kYieldingPolls)
        std::this_thread::yield();
    else if (emptyPolls < kYieldingPolls + kShortSleepPolls)
        std::this_thread::sleep_for(kShortSleep);
    else
        std::this_thread::sleep_for(kLongSleep);
}

AsyncAnalysisRunner::Statistics AsyncAnalysisRunner::getStatistics(int channel) const noexcept
{
    Statistics statistics;
    if (channel < 0 || channel >= numChannels)
        return statistics;
    const auto& c = channels[channel];
    statistics.samplesOffered = c.samplesOffered.load(std::memory_order_relaxed);
    statistics.samplesWritten = c.samplesWritten.load(std::memory_order_relaxed);
    statistics.samplesProcessed = c.samplesProcessed.load(std::memory_order_relaxed);
    statistics.samplesSkipped = c.samplesSkipped.load(std::memory_order_relaxed);
    statistics.overflows = c.overflows.load(std::memory_order_relaxed);
    return statistics;
}

bool AsyncAnalysisRunner::readLatest(int channel, TruePeakSnapshot& destination) const noexcept
{
    return channel >= 0 && channel < numChannels && channels[channel].latest.read(destination);
}

bool AsyncAnalysisRunner::readLargest(int channel, TruePeakSnapshot& destination) const noexcept
{
    return channel >= 0 && channel < numChannels && channels[channel].largest.read(destination);
}
} // namespace kestrano::dsp
