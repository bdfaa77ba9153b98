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
//
// Threading: one thread owns it, the writer that adds and closes events; it is
// read on that same thread, so nothing in it is shared and nothing locks.
class MeterEventLog
{
public:
    static constexpr int kCapacity = 512;

    // Names one added event, so an open event can be closed later. The slot alone
    // would not do: 512 events arriving while one stays open take its slot over.
    struct Handle
    {
        int slot = 0;
        std::int64_t sequence = -1; // counts every event ever added, across clears
    };

    void clear() noexcept;

    Handle add(const MeterEvent& event) noexcept;
    // The event while the log still holds it; nullptr once newer events have
    // overwritten it or the log was cleared, so a late close changes nothing.
    MeterEvent* find(Handle handle) noexcept;

    // Events in order of arrival: 0 is the oldest still held.
    int size() const noexcept { return totalCount < kCapacity ? (int)totalCount : kCapacity; }
    const MeterEvent& fromOldest(int index) const noexcept;
    std::int64_t getTotalCount() const noexcept { return totalCount; }

private:
    MeterEvent events[kCapacity]{};
    int writeIndex = 0;
    std::int64_t totalCount = 0;
    std::int64_t nextSequence = 0;
};
} // namespace kestrano::dsp
