#include "editor/KestranoUpdateService.h"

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
// goes away: a check still under way is stopped then, not left running into the unloading of the code.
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

Service::Service(const ProductConfig& config)
    : juce::Thread("KestranoUpdateCheck:" + config.productSlug, checkThreadStackBytes),
      productSlug(config.productSlug), manifestUrl(config.manifestUrl),
      releaseNotesUrl(config.releaseNotesUrl), currentVersion(config.currentVersion)
{
}

Service::~Service()
{
    stop();
}

bool Service::start()
{
    int expected = idle;
    const bool configured = productSlug.isNotEmpty() && manifestUrl.isNotEmpty() &&
                            releaseNotesUrl.isNotEmpty() && currentVersion.isNotEmpty();
    if (!configured)
    {
        state.compare_exchange_strong(expected, failed);
        return false;
    }
    if (!state.compare_exchange_strong(expected, running))
        return false;

    if (!startThread(juce::Thread::Priority::low))
    {
        state.store(failed);
        return false;
    }
    return true;
}

void Service::stop()
{
    signalThreadShouldExit();
    // Ends a blocked host look-up, connect or read within a moment, so the thread always comes back by
    // itself; the framework's forced kill of a thread can abort the whole process. (On Linux a look-up
    // that does not answer is left to finish on libcurl's own thread; see scripts/juce-patches.)
    download.cancel();
    waitForThreadToExit(-1);
}

void Service::setFetchFunction(FetchFunction function)
{
    const juce::ScopedLock lock(fetchFunctionLock);
    fetchFunction = std::move(function);
}

void Service::run()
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

std::optional<juce::MemoryBlock> Service::fetchManifest()
{
    // Only an encrypted, authenticated request is made; the download follows no redirects either.
    if (!manifestUrl.startsWithIgnoreCase("https://"))
        return std::nullopt;
    return download.fetch(juce::URL(manifestUrl));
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
