#include "analysis/MeterEventLog.h"

namespace kestrano::dsp
{
void MeterEventLog::clear() noexcept
{
    writeIndex = 0;
    totalCount = 0;
}

MeterEventLog::Handle MeterEventLog::add(const MeterEvent& event) noexcept
{
    const Handle handle{writeIndex, nextSequence++};
    events[handle.slot] = event;
    writeIndex = (writeIndex + 1) % kCapacity;
    ++totalCount;
    return handle;
}

MeterEvent* MeterEventLog::find(Handle handle) noexcept
{
    // Events since the last clear fill the slots in order, so the log holds
    // exactly the latest size() of them.
    const bool held = handle.sequence >= nextSequence - size() && handle.sequence < nextSequence;
    return held ? &events[handle.slot] : nullptr;
}

const MeterEvent& MeterEventLog::fromOldest(int index) const noexcept
{
    const int oldest = totalCount < kCapacity ? 0 : writeIndex;
    return events[(oldest + index) % kCapacity];
}
} // namespace kestrano::dsp
