#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>

namespace KestranoUpdate
{
// One bounded HTTP GET of a small document: no redirects followed, only status 200 accepted, at most
// maxManifestBytes kept, read in chunks of at most chunkBytes. The connection and the body each have a
// time limit that cancels the stream when it runs out, because a read blocks until its chunk is full
// and a server trickling a few bytes a second would hold it far past any limit checked between reads.
//
// Threads: fetch() runs on one thread at a time (the update check's). cancel() may come from any
// thread; it ends the fetch under way and turns every later one away, so that a thread blocked in a
// host look-up, a connect or a read can always be stopped promptly.
class ManifestDownload
{
public:
    static constexpr int defaultTimeoutMs = 4000;
    static constexpr int chunkBytes = 4096;

    explicit ManifestDownload(int timeoutMsForEachPhase = defaultTimeoutMs);
    ~ManifestDownload();

    // The body, or none when the address cannot be reached, the status is not 200, nothing arrives,
    // the transfer fails, a time limit runs out or the download is cancelled.
    std::optional<juce::MemoryBlock> fetch(const juce::URL& address);

    void cancel();
    bool isCancelled() const noexcept { return cancelled.load(); }

private:
    class Deadline;

    bool publishStream(juce::WebInputStream* stream);
    void cancelStreamUnderWay();
    std::optional<juce::MemoryBlock> readBody(juce::WebInputStream& stream);

    const int timeoutMs;
    std::atomic<bool> cancelled{false};
    juce::CriticalSection streamLock;
    // Reachable from other threads for as long as it exists, so cancel() can end a blocked read.
    juce::WebInputStream* streamUnderWay = nullptr; // guarded by streamLock

    JUCE_DECLARE_NON_COPYABLE(ManifestDownload)
};
} // namespace KestranoUpdate
