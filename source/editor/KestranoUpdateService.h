#pragma once

#include "editor/ManifestDownload.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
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
// Threads: the message thread starts it and polls its state. Its own thread fetches the manifest
// once, compares versions, stores the latest version and only then the state, and ends; so a reader
// that sees newerVersionAvailable reads a complete version. Stopping signals the thread and cancels a
// fetch under way before waiting, so the wait is short and never ends in a forced kill of the thread.
class Service : public juce::Thread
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

    // Yields the manifest's bytes or none, on the service's thread, in place of the network fetch.
    // It is handed the service's own download, which stopping the service cancels.
    using FetchFunction =
        std::function<std::optional<juce::MemoryBlock>(const juce::String& manifestUrl, ManifestDownload&)>;

    explicit Service(const ProductConfig& config);
    ~Service() override;

    // Message thread. From idle only: to running with the thread started when every configuration
    // string is set, otherwise to failed. A service that has left idle is never started again, so the
    // check runs at most once. True when this call started the thread.
    bool start();

    // Any thread but the service's own: ends the check without changing its state. Idempotent.
    void stop();

    int getState() const noexcept { return state.load(); }
    // Meaningful once getState() has returned newerVersionAvailable.
    juce::String getLatestVersion() const { return latestVersion; }
    const juce::String& getReleaseNotesUrl() const noexcept { return releaseNotesUrl; }

    void setFetchFunction(FetchFunction function);

private:
    void run() override;
    std::optional<juce::MemoryBlock> fetchManifest();

    const juce::String productSlug, manifestUrl, releaseNotesUrl, currentVersion;
    std::atomic<int> state{idle};
    juce::String latestVersion; // written by the thread before it stores newerVersionAvailable
    juce::CriticalSection fetchFunctionLock;
    FetchFunction fetchFunction; // guarded by fetchFunctionLock
    ManifestDownload download;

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
