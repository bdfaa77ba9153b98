/*
 * Turns a per-sample DC level and flagged-run start into sustained-DC events in the log. An event
 * opens when a flagged level reaches the opening threshold, and closes after the level stays
 * unflagged or below the closing threshold for the minimum time; prepare() must come first.
 */
#include "analysis/SustainedDcEventDetector.h"

#include <algorithm>

namespace kestrano::dsp
{
void SustainedDcEventDetector::prepare(const Settings& newSettings, double sampleRate)
{
    settings = newSettings;
    // Clamped to at least 1 so dividing by rate never divides by zero.
    rate = std::max(sampleRate, 1.0);
    closeAfter = (std::int64_t)(settings.minimumSeconds * rate);
    // Runs starting within the first 10 ms, 480 samples at 48 kHz, are marked near the start.
    nearStartLength = (std::int64_t)(0.01 * rate);
    clear();
}

void SustainedDcEventDetector::clear() noexcept
{
    open = false;
    samplesBelow = 0;
}

bool SustainedDcEventDetector::process(double level, std::int64_t flaggedRunStart, std::int64_t position,
                                       MeterEventLog& log) noexcept
{
    const bool flagged = flaggedRunStart >= 0;
    // A negative run start means unflagged.
    if (flagged && level >= settings.closeThreshold)
        samplesBelow = 0;
    else
        ++samplesBelow;

    if (open)
    {
        if (samplesBelow >= closeAfter)
        {
            // The record says when the offset last stood above the closing
            // threshold, like the other kinds of event.
            if (auto* event = log.find(openEvent))
            {
                // Subtracting samplesBelow ends the event at its last strong sample: position
                // 30000, 24000 below and start 1000 give 5000 samples.
                event->durationSeconds =
                    std::max(0.0, (double)(position - samplesBelow - startPosition) / rate);
                event->closed = true;
            }
            open = false;
        }
        return false;
    }
    if (!flagged || level < settings.openThreshold)
        return false;

    MeterEvent event;
    event.kind = MeterEvent::sustainedDc;
    event.startSeconds = (double)flaggedRunStart / rate;
    event.nearStart = flaggedRunStart < nearStartLength;
    event.value = (float)level;
    openEvent = log.add(event);
    startPosition = flaggedRunStart;
    open = true;
    samplesBelow = 0;
    return true;
}
} // namespace kestrano::dsp
