#include "editor/ManifestDownload.h"

#include "editor/UpdateManifest.h"

#include <array>

namespace KestranoUpdate
{
// Cancels the download's stream once its time runs out. It lives on a thread of its own because the
// fetching thread may be blocked in the very read that has to be ended.
class ManifestDownload::Deadline : private juce::Thread
{
public:
    Deadline(ManifestDownload& downloadToWatch, int timeoutMs)
        : juce::Thread("KestranoUpdateDeadline"), download(downloadToWatch)
    {
        restart(timeoutMs);
        startThread(juce::Thread::Priority::low);
    }

    ~Deadline() override
    {
        // The thread only waits or cancels a stream, both short: waiting for it never needs a forced kill.
        signalThreadShouldExit();
        notify();
        waitForThreadToExit(-1);
    }

    // A fresh limit counted from now.
    void restart(int timeoutMs) { expiresAtMs.store(juce::Time::getMillisecondCounterHiRes() + timeoutMs); }

    bool hasExpired() const noexcept { return expired.load(); }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            const auto remainingMs = expiresAtMs.load() - juce::Time::getMillisecondCounterHiRes();
            if (remainingMs <= 0.0)
            {
                expired.store(true);
                download.cancelStreamUnderWay();
                return;
            }
            wait((int)std::ceil(remainingMs));
        }
    }

    ManifestDownload& download;
    std::atomic<double> expiresAtMs{0.0};
    std::atomic<bool> expired{false};
};

ManifestDownload::ManifestDownload(int timeoutMsForEachPhase) : timeoutMs(timeoutMsForEachPhase) {}

ManifestDownload::~ManifestDownload() = default;

std::optional<juce::MemoryBlock> ManifestDownload::fetch(const juce::URL& address)
{
    juce::WebInputStream stream(address, false);
    stream.withConnectionTimeout(timeoutMs).withNumRedirectsToFollow(0);

    if (!publishStream(&stream))
        return std::nullopt;
    const juce::ScopeGuard unpublish{[this]
                                     {
                                         publishStream(nullptr);
                                     }};

    Deadline deadline(*this, timeoutMs);
    if (!stream.connect(nullptr) || deadline.hasExpired() || stream.getStatusCode() != 200)
        return std::nullopt;

    deadline.restart(timeoutMs);
    auto body = readBody(stream);
    if (deadline.hasExpired() || isCancelled())
        return std::nullopt;
    return body;
}

std::optional<juce::MemoryBlock> ManifestDownload::readBody(juce::WebInputStream& stream)
{
    juce::MemoryBlock body;
    std::array<char, chunkBytes> chunk;
    while (body.getSize() < maxManifestBytes)
    {
        const auto wanted = (int)juce::jmin(maxManifestBytes - body.getSize(), chunk.size());
        const int got = stream.read(chunk.data(), wanted);
        if (got <= 0)
            break;
        body.append(chunk.data(), (size_t)got);
    }

    // A transfer that broke off part-way is a failure, not a shorter manifest.
    if (body.isEmpty() || stream.isError())
        return std::nullopt;
    return body;
}

void ManifestDownload::cancel()
{
    cancelled.store(true);
    cancelStreamUnderWay();
}

bool ManifestDownload::publishStream(juce::WebInputStream* stream)
{
    const juce::ScopedLock lock(streamLock);
    // Checked under the lock that cancel() takes after setting the flag: either the cancel sees this
    // stream or this sees the cancel.
    if (stream != nullptr && isCancelled())
        return false;
    streamUnderWay = stream;
    return true;
}

void ManifestDownload::cancelStreamUnderWay()
{
    const juce::ScopedLock lock(streamLock);
    if (streamUnderWay != nullptr)
        streamUnderWay->cancel();
}
} // namespace KestranoUpdate
