#pragma once

#include <cstdint>

namespace kestrano::dsp
{
// One metering event: a run of near-full-scale samples (the only kind this
// product raises), a true-peak over or a sustained DC offset.
struct MeterEvent
{
    enum Kind
    {
        nearFullScale = 0,
        truePeakOver = 1,
        sustainedDc = 2
    };

    int kind = nearFullScale;
    double startSeconds = 0.0;    // from the start of the whole run
    double timelineSeconds = 0.0; // on the host timeline, when known
    bool timelineKnown = false;
    bool nearStart = false; // began within the first 10 ms of the run or of the current pass
    double durationSeconds = 0.0;
    float value = 0.0f;
    bool closed = false;
};

// The latest 512 events, overwriting the oldest, with a total count that never
// wraps.
class MeterEventLog
{
public:
    static constexpr int kCapacity = 512;

    void clear() noexcept;

    // Returns the slot the event was written to, so an open event can be closed
    // later.
    int add(const MeterEvent& event) noexcept;
    MeterEvent& at(int slot) noexcept { return events[slot]; }
    const MeterEvent& at(int slot) const noexcept { return events[slot]; }

    // Events in order of arrival: 0 is the oldest still held.
    int size() const noexcept { return totalCount < kCapacity ? (int)totalCount : kCapacity; }
    const MeterEvent& fromOldest(int index) const noexcept;
    std::int64_t getTotalCount() const noexcept { return totalCount; }

private:
    MeterEvent events[kCapacity]{};
    int writeIndex = 0;
    std::int64_t totalCount = 0;
};
} // namespace kestrano::dsp
