#include "editor/KestranoUpdateService.h"

#include "editor/KeepModuleLoaded.h"
#include "editor/UpdateManifest.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>

namespace KestranoUpdate
{
namespace
{
// The stack macOS gives a secondary thread by default, used on every platform so the check behaves
// the same everywhere; the manifest reader refuses input that would recurse deeply enough to need more.
constexpr size_t checkThreadStackBytes = 512 * 1024;

// Deleted with the framework's shutdown, which the plug-in wrappers run when their last instance
// goes away: a check still under way is stopped then, not left running into the unloading of the code
// (one that does not stop within the bounded wait keeps the code loaded instead).
class ServiceRegistry : private juce::DeletedAtShutdown
{
public:
    ServiceRegistry() = default;
    ~ServiceRegistry() override { clearSingletonInstance(); }

    Service& serviceFor(const ProductConfig& config)
    {
        const juce::ScopedLock lock(servicesLock);
        auto& service = services[config.productSlug];
        if (service == nullptr)
            service = std::make_unique<Service>(config);
        return *service;
    }

    JUCE_DECLARE_SINGLETON_INLINE(ServiceRegistry, false)

private:
    juce::CriticalSection servicesLock;
    std::map<juce::String, std::unique_ptr<Service>> services;
};
} // namespace

// The check itself: a thread that holds everything it uses, so that a service that stops waiting
// for it can leave it to end by itself.
class Service::Check : public juce::Thread
{
public:
    explicit Check(const ProductConfig& config)
        : juce::Thread("KestranoUpdateCheck:" + config.productSlug, checkThreadStackBytes),
          productSlug(config.productSlug), manifestUrl(config.manifestUrl),
          releaseNotesUrl(config.releaseNotesUrl), currentVersion(config.currentVersion)
    {
    }

    void run() override;

    const juce::String productSlug, manifestUrl, releaseNotesUrl, currentVersion;
    std::atomic<int> state{idle};
    juce::String latestVersion; // written by the thread before it stores newerVersionAvailable
    juce::CriticalSection fetchFunctionLock;
    FetchFunction fetchFunction; // guarded by fetchFunctionLock
    ManifestDownload download;

private:
    std::optional<juce::MemoryBlock> fetchManifest();
};

void Service::Check::run()
{
    FetchFunction fetch;
    {
        const juce::ScopedLock lock(fetchFunctionLock);
        fetch = fetchFunction;
    }

    const auto reply = fetch ? fetch(manifestUrl, download) : fetchManifest();
    if (threadShouldExit())
        return;

    const auto latest = reply ? readLatestStable(*reply, productSlug) : std::nullopt;
    const auto current = parseVersion(currentVersion);
    if (!latest || !current)
    {
        state.store(failed);
        return;
    }
    if (*latest > *current)
    {
        latestVersion = formatVersion(*latest);
        state.store(newerVersionAvailable);
    }
    else
    {
        state.store(upToDate);
    }
}

std::optional<juce::MemoryBlock> Service::Check::fetchManifest()
{
    // Only an encrypted, authenticated request is made; the download follows no redirects either.
    if (!manifestUrl.startsWithIgnoreCase("https://"))
        return std::nullopt;
    return download.fetch(juce::URL(manifestUrl));
}

//==============================================================================
Service::Service(const ProductConfig& config) : check(std::make_unique<Check>(config)) {}

Service::~Service()
{
    // A check still under way after the bounded wait keeps running in memory that is never freed.
    if (!stop())
        check.release();
}

bool Service::start()
{
    int expected = idle;
    const bool configured = check->productSlug.isNotEmpty() && check->manifestUrl.isNotEmpty() &&
                            check->releaseNotesUrl.isNotEmpty() && check->currentVersion.isNotEmpty();
    if (!configured)
    {
        check->state.compare_exchange_strong(expected, failed);
        return false;
    }
    if (!check->state.compare_exchange_strong(expected, running))
        return false;

    if (!check->startThread(juce::Thread::Priority::low))
    {
        check->state.store(failed);
        return false;
    }
    return true;
}

bool Service::stop()
{
    // The thread has had its signal and its cancel, and the code is kept loaded for it already.
    if (checkAbandoned.load())
        return !check->isThreadRunning();

    check->signalThreadShouldExit();
    // Ends a blocked host look-up, connect or read within a moment, so the thread normally comes back
    // by itself at once. (On Linux a look-up that does not answer is left to finish on libcurl's own
    // thread; see scripts/juce-patches.) The framework's forced kill of a thread is never used: it can
    // abort the whole process.
    check->download.cancel();
    if (check->waitForThreadToExit(stopTimeoutMs))
        return true;

    // Something that does not answer the cancel holds the thread: the host unloading the plug-in
    // must not take the code away under it.
    keepThisModuleLoaded();
    checkAbandoned.store(true);
    return false;
}

int Service::getState() const noexcept
{
    return check->state.load();
}

juce::String Service::getLatestVersion() const
{
    return check->latestVersion;
}

const juce::String& Service::getReleaseNotesUrl() const noexcept
{
    return check->releaseNotesUrl;
}

void Service::setFetchFunction(FetchFunction function)
{
    const juce::ScopedLock lock(check->fetchFunctionLock);
    check->fetchFunction = std::move(function);
}

juce::String Service::getThreadName() const
{
    return check->getThreadName();
}

bool Service::waitForThreadToExit(int timeoutMs) const
{
    return check->waitForThreadToExit(timeoutMs);
}

Service& serviceFor(const ProductConfig& config)
{
    return ServiceRegistry::getInstance()->serviceFor(config);
}

void stopAllServices()
{
    ServiceRegistry::deleteInstance();
}
} // namespace KestranoUpdate
