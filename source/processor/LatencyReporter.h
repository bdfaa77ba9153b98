#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The latency the host is told about. The audio callback (a phase-mode commit, a quality change) and
// the preparation report the latency they computed; the message thread applies it to the host.
//
// Threading: report() runs on the audio thread and only stores atomics, so it never allocates, locks
// or waits; a timer on the message thread picks the change up. reportFromPreparation() runs on the
// thread that prepares the plug-in (never the audio thread) and also asks the message thread to
// apply the value at once. applyPending() and the timer run on the message thread; the readers are
// lock-free from any thread.
class LatencyReporter : private juce::Timer, private juce::AsyncUpdater
{
public:
    // How often the message thread looks for a latency the audio thread reported.
    static constexpr int kPollIntervalMs = 10;

    explicit LatencyReporter(juce::AudioProcessor& processorToReportFor);
    ~LatencyReporter() override;

    // Audio thread. A latency equal to the last one reported changes nothing.
    void report(int latency) noexcept;
    // Preparation: the same, with the delivery asked for at once.
    void reportFromPreparation(int latency);

    // A reported latency has not yet been applied to the host.
    bool isApplyPending() const noexcept
    {
        return reportSerial.load(std::memory_order_acquire) != appliedSerial.load(std::memory_order_acquire);
    }
    // The latency the host has been told about.
    int getApplied() const noexcept { return appliedLatency.load(std::memory_order_acquire); }
    // The last latency reported, -1 before the first report.
    int getReported() const noexcept { return reportedLatency.load(std::memory_order_relaxed); }

    // Message thread: applies a latency that is waiting, if any.
    void applyPending();

private:
    void timerCallback() override { applyPending(); }
    void handleAsyncUpdate() override { applyPending(); }

    juce::AudioProcessor& processor;
    std::atomic<int> reportedLatency{-1};
    // Counted up by every report and copied by every application: no report is lost when one arrives
    // while the message thread applies the previous one.
    std::atomic<unsigned int> reportSerial{0}, appliedSerial{0};
    std::atomic<int> appliedLatency{0};

    JUCE_DECLARE_NON_COPYABLE(LatencyReporter)
};
