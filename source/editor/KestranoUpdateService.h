#pragma once

#include "editor/ManifestDownload.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace KestranoUpdate
{
// What a product tells the update check about itself. Both addresses come from the build, never from
// a manifest.
struct ProductConfig
{
    juce::String productSlug;
    juce::String manifestUrl;
    juce::String releaseNotesUrl;
    juce::String currentVersion;
};

// The one update check of a product in this process, shared by every editor of every instance.
//
// Threads: the message thread starts it and polls its state. The check's own thread fetches the
// manifest once, compares versions, stores the latest version and only then the state, and ends; so
// a reader that sees newerVersionAvailable reads a complete version. Stopping signals the thread and
// cancels a fetch under way, then waits for the thread a bounded time (never ending it by force). A
// thread that has not ended by then is left to end by itself: everything it uses, the code it runs
// included, stays in place for the rest of the process, and what it finds is never reported.
class Service
{
public:
    enum State
    {
        idle = 0,
        running = 1,
        upToDate = 2,
        newerVersionAvailable = 3,
        failed = 4, // the check failed, or the configuration is incomplete
    };

    // Yields the manifest's bytes or none, on the check's thread, in place of the network fetch.
    // It is handed the service's own download, which stopping the service cancels.
    using FetchFunction =
        std::function<std::optional<juce::MemoryBlock>(const juce::String& manifestUrl, ManifestDownload&)>;

    // How long stopping waits for the check's thread to come back.
    static constexpr int stopTimeoutMs = 1000;

    explicit Service(const ProductConfig& config);
    ~Service(); // stops the check

    // Message thread. From idle only: to running with the thread started when every configuration
    // string is set, otherwise to failed. A service that has left idle is never started again, so the
    // check runs at most once. True when this call started the thread.
    bool start();

    // Any thread but the check's own: ends the check without changing its state, waiting at most
    // stopTimeoutMs. True when the check's thread has ended. Idempotent: once a stop has given up on
    // the thread, later calls only tell whether it has ended since, without waiting again.
    bool stop();

    int getState() const noexcept;
    // Meaningful once getState() has returned newerVersionAvailable.
    juce::String getLatestVersion() const;
    const juce::String& getReleaseNotesUrl() const noexcept;

    void setFetchFunction(FetchFunction function);

    // The check's thread, for callers that want to wait for its result.
    juce::String getThreadName() const;
    bool waitForThreadToExit(int timeoutMs) const;

private:
    class Check;
    std::unique_ptr<Check> check;
    std::atomic<bool> checkAbandoned{false}; // a stop gave up waiting for the check's thread

    JUCE_DECLARE_NON_COPYABLE(Service)
};

// Message thread. The service registered for config.productSlug, created (not started) on first use;
// later calls with the same slug return it and ignore the rest of their configuration.
Service& serviceFor(const ProductConfig& config);

// Stops and forgets every service, so the next serviceFor() begins afresh. Runs by itself when the
// last plug-in instance of the process goes away (with the framework's shutdown), while the plug-in's
// code is certainly still loaded. No reference from serviceFor() may be used after it.
void stopAllServices();
} // namespace KestranoUpdate
