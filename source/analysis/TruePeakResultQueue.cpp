/*
 * Holds two single-producer, single-consumer rings indexed by ever-rising write and read counts
 * taken modulo the capacity, so their difference is the fill level. A producer fills a slot and
 * then publishes it with a release store of the write count, which the consumer acquires before
 * reading. The consumer frees slots with a release store of the read count, which the producer
 * acquires before reusing them. consume() pairs the two rings' fronts through currentFront(),
 * which discards results of other generations, and only then applies the start-up skip. prepare()
 * must run before push() or consume(), which do nothing while the capacity is 0.
 */
#include "analysis/TruePeakResultQueue.h"

#include <algorithm>

namespace kestrano::dsp
{
TruePeakResultQueue::TruePeakResultQueue() = default;
TruePeakResultQueue::~TruePeakResultQueue() = default;

void TruePeakResultQueue::prepare(int capacityPerChannel)
{
    // At least 1, so the modulo never divides by zero and 0 keeps meaning not prepared.
    capacity = std::max(capacityPerChannel, 1);
    for (auto& ring : rings)
    {
        ring.slots = std::make_unique<Result[]>((size_t)capacity);
        ring.writeCount.store(0, std::memory_order_relaxed);
        ring.readCount.store(0, std::memory_order_relaxed);
    }
    skippedAtStart = 0;
}

void TruePeakResultQueue::release()
{
    for (auto& ring : rings)
    {
        ring.slots.reset();
        ring.writeCount.store(0, std::memory_order_relaxed);
        ring.readCount.store(0, std::memory_order_relaxed);
    }
    capacity = 0;
    skippedAtStart = 0;
}

bool TruePeakResultQueue::push(int channel, const Result& result) noexcept
{
    if (channel < 0 || channel >= kChannels || capacity == 0)
        return false;
    auto& ring = rings[channel];
    const std::int64_t write = ring.writeCount.load(std::memory_order_relaxed);
    // Full when the unread count reaches the capacity. Example: capacity 4, write 9, read 5 leaves
    // 4 unread, so this result is dropped.
    if (write - ring.readCount.load(std::memory_order_acquire) >= capacity)
        return false;
    ring.slots[(size_t)(write % capacity)] = result;
    ring.writeCount.store(write + 1, std::memory_order_release);
    return true;
}

void TruePeakResultQueue::restart(std::uint64_t newGeneration) noexcept
{
    generation = newGeneration;
    skippedAtStart = 0;
    // Only the read side moves: the write count belongs to the producer, which
    // may be about to add one more (late) result.
    for (auto& ring : rings)
        ring.readCount.store(ring.writeCount.load(std::memory_order_acquire), std::memory_order_release);
}

const TruePeakResultQueue::Result* TruePeakResultQueue::currentFront(Ring& ring) noexcept
{
    for (;;)
    {
        const std::int64_t read = ring.readCount.load(std::memory_order_relaxed);
        if (read == ring.writeCount.load(std::memory_order_acquire))
            return nullptr;
        // The slot stays untouched by the producer until the read count moves past it, so the
        // reference holds until pop().
        const Result& front = ring.slots[(size_t)(read % capacity)];
        if (front.generation == generation)
            return &front;
        // Popping frees the slot, and the loop continues until a result of the current generation
        // is at the front or the ring is empty.
        pop(ring); // late result of an earlier generation
    }
}

void TruePeakResultQueue::pop(Ring& ring) noexcept
{
    ring.readCount.store(ring.readCount.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

int TruePeakResultQueue::consume(double* values, double* positions, int maximumValues, double positionOffset,
                                 int& consumedPairs) noexcept
{
    consumedPairs = 0;
    if (capacity == 0)
        return 0;

    int written = 0;
    while (written < maximumValues)
    {
        const Result* first = currentFront(rings[0]);
        const Result* second = currentFront(rings[1]);
        // A pair needs a result from both channels. When one ring lags, the other's front stays in
        // place for a later call.
        if (first == nullptr || second == nullptr)
            break;

        const bool valid = first->valid || second->valid;
        // Ties go to channel 0.
        const Result& louder =
            second->valid && (!first->valid || second->value > first->value) ? *second : *first;
        const double value = louder.value, position = louder.position;
        pop(rings[0]);
        pop(rings[1]);

        // Skipped pairs are popped, so they free their slots, but they count neither in
        // consumedPairs nor in the output.
        if (skippedAtStart < kStartupResults)
        {
            ++skippedAtStart;
            continue;
        }
        ++consumedPairs;
        if (valid)
        {
            values[written] = value;
            if (positions != nullptr)
                positions[written] = position + positionOffset;
            ++written;
        }
    }
    return written;
}

std::int64_t TruePeakResultQueue::getFreeSlots(int channel) const noexcept
{
    if (channel < 0 || channel >= kChannels || capacity == 0)
        return 0;
    const auto& ring = rings[channel];
    // The write count is the caller's own, and the read count only rises, so the free count can
    // only grow after this load until the caller pushes again.
    return capacity -
           (ring.writeCount.load(std::memory_order_relaxed) - ring.readCount.load(std::memory_order_acquire));
}
} // namespace kestrano::dsp
