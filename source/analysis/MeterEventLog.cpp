#include "analysis/MeterEventLog.h"

namespace kestrano::dsp
{
void MeterEventLog::clear() noexcept
{
    writeIndex = 0;
    totalCount = 0;
}

int MeterEventLog::add(const MeterEvent& event) noexcept
{
    const int slot = writeIndex;
    events[slot] = event;
    writeIndex = (writeIndex + 1) % kCapacity;
    ++totalCount;
    return slot;
}

const MeterEvent& MeterEventLog::fromOldest(int index) const noexcept
{
    const int oldest = totalCount < kCapacity ? 0 : writeIndex;
    return events[(oldest + index) % kCapacity];
}
} // namespace kestrano::dsp
