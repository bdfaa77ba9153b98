#include "editor/KestranoUpdateService.h"
#include "editor/ManifestDownload.h"
#include "editor/UpdateManifest.h"
#include "support/AudioTestHelpers.h"
#include "support/LoopbackHttpServer.h"
#if JUCE_LINUX
#include "support/StalledHostLookup.h"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

// Every request in these tests goes to a server on 127.0.0.1 that the test itself runs, or to a
// ".invalid" host whose look-up the test holds.
namespace
{
using KestranoUpdate::ManifestDownload;
using KestranoUpdate::Service;
using testhelpers::LoopbackHttpServer;
using testhelpers::patientWaitMilliseconds;

constexpr const char* manifestPath = "/updates/sorvanta.json";

using ServerTable = std::vector<std::pair<const char*, LoopbackHttpServer::Responder>>;

// Servers that would hold a read open for a minute, far past any time limit.
ServerTable slowServers()
{
    return {
        {"no reply",
         [](LoopbackHttpServer::Connection& connection)
         {
             connection.holdOpen();
         }},
        {"headers, then nothing",
         [](LoopbackHttpServer::Connection& connection)
         {
             if (connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"prod"))
                 connection.holdOpen();
         }},
        // About 65 bytes a second: a 4096-byte read would take a minute.
        {"trickling", LoopbackHttpServer::trickle(4000, 15)},
    };
}
} // namespace

TEST(UpdateDownload, KeepsOnlyAWholeReplyWithStatus200)
{
    const juce::String body = R"({"product": "sorvanta", "latestStable": "1.2.0"})";
    const juce::String big(juce::String::repeatedString("0123456789", 2000));
    const struct
    {
        const char* name;
        LoopbackHttpServer::Responder responder;
        std::optional<juce::String> expected;
    } cases[] = {
        {"200", LoopbackHttpServer::reply(200, body), body},
        {"404", LoopbackHttpServer::reply(404, body), std::nullopt},
        {"500", LoopbackHttpServer::reply(500, body), std::nullopt},
        {"empty 200", LoopbackHttpServer::reply(200, {}), std::nullopt},
        {"longer than the limit", LoopbackHttpServer::reply(200, big),
         big.substring(0, (int)KestranoUpdate::maxManifestBytes)},
        {"broken off part-way",
         [](LoopbackHttpServer::Connection& connection) {
             connection.send(
                 "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"product\"");
         },
         std::nullopt},
    };

    for (const auto& c : cases)
    {
        LoopbackHttpServer server(c.responder);
        ASSERT_TRUE(server.isListening());
        ManifestDownload download;
        const auto reply = download.fetch(juce::URL(server.addressOf(manifestPath)));
        ASSERT_EQ(reply.has_value(), c.expected.has_value()) << c.name;
        if (reply)
            EXPECT_EQ(reply->toString(), *c.expected) << c.name;
        EXPECT_EQ(server.paths(), juce::StringArray(manifestPath)) << c.name;
    }
}

TEST(UpdateDownload, FollowsNoRedirect)
{
    LoopbackHttpServer server(
        [](LoopbackHttpServer::Connection& connection)
        {
            if (connection.path == manifestPath)
                LoopbackHttpServer::reply(301, {}, "Location: /moved.json\r\n")(connection);
            else
                LoopbackHttpServer::reply(200,
                                          R"({"product": "sorvanta", "latestStable": "9.0.0"})")(connection);
        });
    ManifestDownload download;
    EXPECT_FALSE(download.fetch(juce::URL(server.addressOf(manifestPath))).has_value());
    EXPECT_EQ(server.paths(), juce::StringArray(manifestPath)) << "the new address is never asked for";
}

TEST(UpdateDownload, GivesUpQuietlyWhenNothingAnswers)
{
    juce::String closedAddress;
    {
        LoopbackHttpServer gone(LoopbackHttpServer::reply(200, "{}"));
        closedAddress = gone.addressOf(manifestPath);
    }
    ManifestDownload download;
    EXPECT_FALSE(download.fetch(juce::URL(closedAddress)).has_value());
}

TEST(UpdateDownload, TimeLimitsCancelASlowServerInsteadOfWaitingForTheRead)
{
    for (const auto& [name, responder] : slowServers())
    {
        LoopbackHttpServer server(responder);
        ManifestDownload download(300);
        EXPECT_FALSE(download.fetch(juce::URL(server.addressOf(manifestPath))).has_value()) << name;
        // The download hung up by itself while the server still held the read.
        EXPECT_TRUE(server.waitForAClientToLeave(patientWaitMilliseconds)) << name;
    }
}

// With time limits far beyond the test's waits, only the cancel can end the fetch.
TEST(UpdateDownload, ACancelFromAnotherThreadEndsABlockedFetch)
{
    for (const auto& [name, responder] : slowServers())
    {
        LoopbackHttpServer server(responder);
        ManifestDownload download(10 * patientWaitMilliseconds);
        auto fetched = std::async(std::launch::async, [&download, address = server.addressOf(manifestPath)]
                                  { return download.fetch(juce::URL(address)); });
        ASSERT_TRUE(server.waitForRequest(patientWaitMilliseconds)) << name;
        download.cancel();
        ASSERT_EQ(fetched.wait_for(std::chrono::milliseconds(patientWaitMilliseconds)),
                  std::future_status::ready)
            << name;
        EXPECT_FALSE(fetched.get().has_value()) << name;
        EXPECT_TRUE(server.waitForAClientToLeave(patientWaitMilliseconds)) << name;
    }
}

TEST(UpdateDownload, ACancelledDownloadMakesNoRequest)
{
    LoopbackHttpServer server(LoopbackHttpServer::reply(200, "{}"));
    ManifestDownload download;
    download.cancel();
    EXPECT_FALSE(download.fetch(juce::URL(server.addressOf(manifestPath))).has_value());
    juce::Thread::sleep(100);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(UpdateDownload, TheServiceFetchesOnlyHttpsAddresses)
{
    LoopbackHttpServer server(
        LoopbackHttpServer::reply(200, R"({"product": "sorvanta", "latestStable": "9.0.0"})"));
    Service service(
        {"sorvanta", server.addressOf(manifestPath), "https://updates.invalid/notes.html", "1.0.6"});
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(service.waitForThreadToExit(patientWaitMilliseconds));
    EXPECT_EQ(service.getState(), Service::failed);
    EXPECT_EQ(server.requestCount(), 0);
}

namespace
{
// How the check's fetch ended: it came back by itself rather than its thread being killed, and its
// download had been cancelled by then. (That a cancel ends a blocked fetch at once, rather than at the
// download's own time limits, is shown above.) Shared with the check's thread, which a stop that stops
// waiting leaves to end by itself, after the test's own frame may have gone.
struct FetchEnd
{
    std::atomic<bool> returned{false};
    std::atomic<bool> cancelled{false};

    // On a loaded machine the thread may come back only after the stop's bounded wait.
    bool waitForReturn() const
    {
        return testhelpers::repeatUntil([] { juce::Thread::sleep(1); }, [this] { return returned.load(); });
    }
};

// Starts `service` against a server that answers with `responder`, and returns once the server has
// the request, so the check's thread is in its connect or read.
void startBlockedCheck(Service& service, LoopbackHttpServer& server, const std::shared_ptr<FetchEnd>& end)
{
    const auto address = server.addressOf(manifestPath);
    service.setFetchFunction(
        [end, address](const juce::String&, ManifestDownload& download)
        {
            auto reply = download.fetch(juce::URL(address));
            end->cancelled = download.isCancelled();
            end->returned = true;
            return reply;
        });
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(server.waitForRequest(patientWaitMilliseconds));
}

const KestranoUpdate::ProductConfig blockedConfig{"sorvanta", "https://updates.invalid/updates/sorvanta.json",
                                                  "https://updates.invalid/notes.html", "1.0.6"};
} // namespace

TEST(UpdateDownload, StoppingEndsABlockedCheckPromptlyAndWithoutAForcedKill)
{
    for (const auto& [name, responder] : slowServers())
    {
        LoopbackHttpServer server(responder);
        Service service(blockedConfig);
        const auto end = std::make_shared<FetchEnd>();
        startBlockedCheck(service, server, end);

        service.stop();
        // The fetch came back by itself: the thread ran to its end rather than being killed.
        EXPECT_TRUE(end->waitForReturn()) << name;
        EXPECT_TRUE(end->cancelled.load()) << name << ": the stop cancels the check's download";
        EXPECT_TRUE(server.waitForAClientToLeave(patientWaitMilliseconds)) << name;
        EXPECT_EQ(service.getState(), Service::running) << name << ": a stopped check reports nothing";
    }
}

// What happens when the last plug-in instance goes away while the check waits on a server.
TEST(UpdateDownload, TheLastInstanceGoingAwayStopsABlockedCheck)
{
    // A service an earlier test of this process left in the registry has had its one check already.
    KestranoUpdate::stopAllServices();
    LoopbackHttpServer server(slowServers()[1].second);
    const auto end = std::make_shared<FetchEnd>();
    startBlockedCheck(KestranoUpdate::serviceFor(blockedConfig), server, end);

    KestranoUpdate::stopAllServices();
    EXPECT_TRUE(end->waitForReturn());
    EXPECT_TRUE(end->cancelled.load());
}

#if JUCE_LINUX
// A network whose name server never answers: the last instance goes away while the check, on the
// product's own fetch path, is still looking up the website's host. The look-up is held until the test
// lets it go, so the stop has to come back while it is still held, the look-up left to fail by itself.
TEST(UpdateDownload, TheLastInstanceGoingAwayDoesNotWaitForAHostLookup)
{
    KestranoUpdate::stopAllServices(); // as above
    testhelpers::StalledHostLookup lookup("stalled-lookup.invalid");
    // On an early return too, and first letting the look-up go in case the stop would wait for it.
    const juce::ScopeGuard stopAnyway{[&lookup]
                                      {
                                          lookup.release();
                                          KestranoUpdate::stopAllServices();
                                      }};
    auto& service =
        KestranoUpdate::serviceFor({"sorvanta", "https://stalled-lookup.invalid/updates/sorvanta.json",
                                    "https://stalled-lookup.invalid/notes.html", "1.0.6"});
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(lookup.waitUntilALookupIsHeld(patientWaitMilliseconds));

    // A stop that waited for the look-up would wait for ever: after a while the look-up is let go, so
    // such a stop fails the test instead of hanging it.
    juce::WaitableEvent stopped;
    std::thread watchdog(
        [&]
        {
            if (!stopped.wait(patientWaitMilliseconds))
                lookup.release();
        });
    KestranoUpdate::stopAllServices();
    const auto stillHeld = lookup.heldLookups();
    stopped.signal();
    watchdog.join();

    EXPECT_EQ(stillHeld, 1) << "the stop waited for the look-up";
    // The look-up left behind returns once the name server gives up, into code that is still there.
    lookup.release();
    EXPECT_TRUE(lookup.waitUntilNoLookupIsHeld(patientWaitMilliseconds));
}
#endif
