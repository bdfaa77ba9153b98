/*
 * Groups flagged samples into events in two steps per chunk: markFlags, or a caller through
 * flagsFor, fills one flag per sample. detectEvents then walks those flags, opening an event in
 * the caller's log and closing it after holdLength unflagged samples. The open handle and the hold
 * countdown carry across chunks.
 */
#include "analysis/NearFullScaleDetector.h"

#include <algorithm>
#include <cmath>

namespace kestrano::dsp
{
void NearFullScaleDetector::prepare(double sampleRate, int maxChunkLength)
{
    rate = std::max(sampleRate, 1.0);
    // At 48000 Hz the hold is 480 samples (10 ms); nearStartLength is 0 below 100 Hz, so no event
    // is then near the start.
    holdLength = std::max<std::int64_t>(1, (std::int64_t)(0.01 * rate));
    nearStartLength = (std::int64_t)(0.01 * rate);
    flags.assign((size_t)std::max(maxChunkLength, 1), 0);
    closeWithoutRecord();
}

void NearFullScaleDetector::closeWithoutRecord() noexcept
{
    open = false;
    holdRemaining = 0;
    startPosition = 0;
}

void NearFullScaleDetector::markFlags(const float* left, const float* right, int numSamples,
                                      Counts& counts) noexcept
{
    const int length = std::min(numSamples, (int)flags.size());
    for (int i = 0; i < length; ++i)
    {
        const bool flagged = isNearFullScale(left[i], right[i]);
        flags[(size_t)i] = flagged ? 1 : 0;
        counts.flaggedSamples += flagged ? 1 : 0;
    }
}

void NearFullScaleDetector::detectEvents(int numSamples, Position start, MeterEventLog& log,
                                         Counts& counts) noexcept
{
    const int length = std::min(numSamples, (int)flags.size());
    // With no event open and nothing flagged, no sample of this chunk can change anything.
    if (!open && std::find(flags.begin(), flags.begin() + length, (std::uint8_t)1) == flags.begin() + length)
        return;
    for (int i = 0; i < length; ++i)
    {
        const std::int64_t position = start.run + i;
        if (flags[(size_t)i] != 0)
        {
            holdRemaining = holdLength;
            ++counts.samplesInEvents;
            if (open)
                continue;

            MeterEvent event;
            event.kind = MeterEvent::nearFullScale;
            event.startSeconds = (double)position / rate;
            event.nearStart = position < nearStartLength || start.pass + i < nearStartLength;
            event.value = 1.0f;
            openEvent = log.add(event);
            open = true;
            startPosition = position;
            ++counts.events;
        }
        else if (open)
        {
            // Post-decrement: with a hold of 480 the first 479 unflagged samples keep the event
            // open and the 480th closes it, so subtracting holdLength measures up to the last
            // flagged sample, and a lone flagged sample lasts 0.
            if (holdRemaining-- > 1)
                continue;
            // The event ended where its last flagged sample was, one hold length ago.
            if (auto* event = log.find(openEvent))
            {
                event->durationSeconds =
                    std::max(0.0, (double)(position - holdLength - startPosition) / rate);
                event->value = 1.0f;
                event->closed = true;
            }
            open = false;
        }
    }
}
} // namespace kestrano::dsp
