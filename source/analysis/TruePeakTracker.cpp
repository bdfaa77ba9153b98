/*
 * Connects either an inline scanner or an asynchronous runner to a TruePeakResultQueue, and turns
 * the queue's output into merged results, statistics and a held peak. On the feeding thread,
 * process() supplies samples, and consume() takes results whose positions are offset by
 * generationStart so that they count from the last reset. Each reset or overflow starts a new
 * generation, and the runner and the queue agree on its number, so stale results are dropped.
 * samplesFed, generationStart and takenThisGeneration let consume() work out how many intervals
 * were lost. prepare() releases first, so calling it again rebuilds everything.
 */
#include "analysis/TruePeakTracker.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace kestrano::dsp
{
namespace
{
// The held value falls by 24 dB per second of results, like the sample peaks.
constexpr double kHeldFallPerSecond = 0.06309573444801933;
constexpr double kHoldTolerance = 0.999;
} // namespace

TruePeakTracker::TruePeakTracker() = default;

TruePeakTracker::~TruePeakTracker()
{
    release();
}

void TruePeakTracker::prepare(double newSampleRate, int newMaxBlock, bool shouldBeEnabled,
                              bool shouldRunInline)
{
    release();
    sampleRate = newSampleRate;
    maxBlock = std::max(newMaxBlock, 1);
    enabled = shouldBeEnabled;
    inlineMode = shouldRunInline;
    // Cleared even when disabled, so getHeldTruePeak() then reads 0.
    heldTruePeak.store(0.0f, std::memory_order_relaxed);
    if (!enabled)
        return;

    if (inlineMode)
    {
        // Example: maxBlock 512 gives 4 * 512 + 128 = 2176 results per channel.
        results.prepare(kInlineResultBlocks * maxBlock + kInlineResultExtra);
        scanner = std::make_unique<InlineTruePeakScanner>();
        scanner->prepare(maxBlock);
        // The scanner is handed the queue's generation on each process(), so restarting here fixes
        // the generation and arms the start-up skip from the first block.
        results.restart(1);
    }
    else
    {
        try
        {
            runner = std::make_unique<AsyncAnalysisRunner>(sampleRate, kChannels,
                                                           kWorkerRingBlocks * maxBlock, sink);
        }
        catch (const std::system_error&)
        {
            return; // no threads to be had: the tracker stays off rather than failing the preparation
        }
        // Prepared only after the runner exists, so refused threads leave the queue unprepared and
        // ready false.
        results.prepare(kWorkerResultBlocks * maxBlock);
        results.restart(runner->getGeneration());
        // The release store makes the prepared queue visible to a worker whose acquire load sees
        // this pointer.
        sink.runner.store(runner.get(), std::memory_order_release);
    }
    ready = true;
}

void TruePeakTracker::release()
{
    // The sink lets go of the runner first; a worker still inside onResult keeps
    // using it safely, as the runner's destructor joins the workers before its
    // members go.
    sink.runner.store(nullptr, std::memory_order_release);
    runner.reset();
    scanner.reset();
    results.release();
    ready = false;
    samplesFed = generationStart = takenThisGeneration = 0;
    statistics = {};
}

void TruePeakTracker::Sink::onResult(const TruePeakSnapshot& snapshot)
{
    const AsyncAnalysisRunner* owner = runner.load(std::memory_order_acquire);
    // Before prepare() and during release() the pointer is null. The generation check compares
    // against the runner's current generation before the queue applies its own.
    if (owner == nullptr || !results.isPrepared() || snapshot.channel < 0 || snapshot.channel >= kChannels ||
        snapshot.generation != owner->getGeneration())
        return;
    results.push(snapshot.channel, {snapshot.value, snapshot.position, snapshot.valid, snapshot.generation});
}

void TruePeakTracker::reset() noexcept
{
    heldTruePeak.store(0.0f, std::memory_order_relaxed);
    if (!ready)
        return;
    if (scanner != nullptr)
        scanner->reset();
    startNewGeneration();
    // startNewGeneration() set generationStart to the old samplesFed, so both are zeroed here and
    // positions restart at 0.
    samplesFed = generationStart = 0;
    statistics = {};
}

void TruePeakTracker::startNewGeneration() noexcept
{
    if (runner != nullptr)
    {
        runner->startNewGeneration();
        results.restart(runner->getGeneration());
    }
    else
    {
        // In inline mode the queue alone counts generations, one up per restart.
        results.restart(results.getGeneration() + 1);
    }
    generationStart = samplesFed;
    takenThisGeneration = 0;
}

void TruePeakTracker::process(const float* left, const float* right, int numSamples) noexcept
{
    if (!ready || numSamples <= 0)
        return;
    if (runner != nullptr)
    {
        runner->write(0, left, numSamples);
        runner->write(1, right, numSamples);
    }
    else
    {
        scanner->process(left, right, numSamples, results, results.getGeneration());
    }
    samplesFed += numSamples;
    statistics.samplesProcessed += numSamples;
}

int TruePeakTracker::consume(double* values, double* positions, int capacity, int& consumed,
                             long long& dropped) noexcept
{
    consumed = 0;
    dropped = 0;
    if (capacity <= 0 || values == nullptr || !ready)
        return 0;

    if (runner != nullptr && runner->isGenerationDropped())
    {
        // Every interval of this generation that was not taken yet is lost: the
        // dropped chunk's and those still in the rings.
        const std::int64_t taken = results.getSkippedAtStart() + takenThisGeneration;
        // Example: samplesFed 10000, generationStart 2000, 47 skipped and 5000 taken give 2953
        // intervals dropped.
        dropped = (long long)std::max<std::int64_t>(0, samplesFed - generationStart - taken);
        statistics.resultsDropped += dropped;
        startNewGeneration();
        return 0;
    }

    const int written = results.consume(values, positions, capacity, (double)generationStart, consumed);
    takenThisGeneration += consumed;
    statistics.resultsConsumed += consumed;
    // A call that takes only invalid pairs passes 0, which lets the held value fall.
    if (consumed > 0)
        updateHeld(consumed, written > 0 ? *std::max_element(values, values + written) : 0.0);
    return written;
}

void TruePeakTracker::updateHeld(int consumedPairs, double largest) noexcept
{
    const float held = heldTruePeak.load(std::memory_order_relaxed);
    float next = held;
    // A result that reaches 0.999 of the held value raises the held value to it or keeps it.
    // Anything lower lets the held value decay by pow(fall, pairs / rate), so 48000 pairs at 48000
    // Hz apply one second's fall. A held value of 0 always takes the largest.
    if (largest >= kHoldTolerance * held)
        next = std::max(held, (float)largest);
    else
        next = held * (float)std::pow(kHeldFallPerSecond, (double)consumedPairs / std::max(sampleRate, 1.0));
    heldTruePeak.store(next, std::memory_order_relaxed);
}
} // namespace kestrano::dsp
