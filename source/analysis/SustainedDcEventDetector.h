#pragma once

#include "analysis/MeterEventLog.h"

#include <cstdint>

namespace kestrano::dsp
{
// Raises a metering event when a sustained DC offset (a run of one sign that
// reached the minimum length) grows past an opening threshold, and ends it once
// the offset has stayed below a closing threshold for a minimum time.
//
// Threading: prepare() on a thread that is not feeding; the rest on the
// feeding (audio) thread.
class SustainedDcEventDetector
{
public:
    struct Settings
    {
        bool enabled = false;
        float openThreshold = 0.0f;  // linear
        float closeThreshold = 0.0f; // linear
        double minimumSeconds = 0.0; // below the closing threshold before the event ends
    };

    void prepare(const Settings& newSettings, double sampleRate);
    // Forgets an open event (the log itself belongs to the caller).
    void clear() noexcept;

    bool isEnabled() const noexcept { return settings.enabled; }
    bool isEventOpen() const noexcept { return open; }

    // One sample: `level` is the larger magnitude of the two filtered estimates,
    // `flaggedRunStart` the start of the earlier flagged run (-1 when no run is
    // flagged) and `position` this sample's, both in samples since the run began.
    // Returns true when an event opened.
    bool process(double level, std::int64_t flaggedRunStart, std::int64_t position,
                 MeterEventLog& log) noexcept;

private:
    Settings settings;
    double rate = 44100.0;
    std::int64_t closeAfter = 0;
    std::int64_t nearStartLength = 0;

    bool open = false;
    std::int64_t samplesBelow = 0;
    std::int64_t startPosition = 0;
    MeterEventLog::Handle openEvent;
};
} // namespace kestrano::dsp
