/*
 * Carries a latency value from the thread that computes it to the host. report() stores the value
 * and counts up a serial. applyPending() on the message thread applies the value whenever that
 * serial differs from the one last applied. The timer started here and the async update both call
 * applyPending().
 */
#include "processor/LatencyReporter.h"

LatencyReporter::LatencyReporter(juce::AudioProcessor& processorToReportFor) : processor(processorToReportFor)
{
    startTimer(kPollIntervalMs);
}

LatencyReporter::~LatencyReporter()
{
    stopTimer();
    // Both delivery paths are stopped, so neither calls applyPending() during teardown.
    cancelPendingUpdate();
}

void LatencyReporter::report(int latency) noexcept
{
    if (latency == reportedLatency.load(std::memory_order_relaxed))
        return;
    reportedLatency.store(latency, std::memory_order_release);
    reportSerial.fetch_add(1, std::memory_order_acq_rel);
}

void LatencyReporter::reportFromPreparation(int latency)
{
    report(latency);
    // An async update is asked for only when report() actually changed the value.
    if (isApplyPending())
        triggerAsyncUpdate();
}

void LatencyReporter::applyPending()
{
    const auto serial = reportSerial.load(std::memory_order_acquire);
    if (serial == appliedSerial.load(std::memory_order_acquire))
        return;

    // At least as new as `serial`: a newer value is applied now and again (unchanged) on the next poll.
    const int latency = reportedLatency.load(std::memory_order_acquire);
    // The host is told only when its latency actually differs.
    if (processor.getLatencySamples() != latency)
        processor.setLatencySamples(latency);
    appliedLatency.store(latency, std::memory_order_release);
    appliedSerial.store(serial, std::memory_order_release);
}
