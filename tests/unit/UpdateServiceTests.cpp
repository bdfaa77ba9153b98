#include "editor/KestranoUpdateService.h"
#include "editor/UpdateManifest.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace
{
using KestranoUpdate::Service;

// ".invalid" never resolves; these tests hand the service its reply and make no request at all.
KestranoUpdate::ProductConfig testConfig()
{
    return {"sorvanta", "https://updates.invalid/updates/sorvanta.json",
            "https://updates.invalid/sorvanta-release-notes.html", "1.0.6"};
}

juce::MemoryBlock bytesOf(const std::string& text)
{
    return juce::MemoryBlock(text.data(), text.size());
}

std::string manifest(const std::string& latestStableJson, const std::string& extraKeys = {})
{
    return R"({"product": "sorvanta", "latestStable": )" + latestStableJson + extraKeys + "}";
}

// A manifest naming 1.2.0 whose ignored "notes" run past the size limit, so the cut lands inside them.
std::string oversizedManifest()
{
    return manifest(R"("1.2.0")", R"(, "notes": ")" + std::string(20000, 'a') + "\"");
}

// A manifest naming 1.2.0, then white space, then a two-byte character starting at byte
// `firstByteIndex`. The framework's parser ignores what follows a complete object, so when the size
// limit cuts the character in half only the text check stands between it and a result.
std::string manifestWithCharacterAt(size_t firstByteIndex)
{
    auto text = manifest(R"("1.2.0")");
    text += std::string(firstByteIndex - text.size(), ' ');
    return text + "\xc3\xa9";
}

struct CheckOutcome
{
    int state = -1;
    juce::String latestVersion;
    int fetches = 0;
};

// Runs one check to its end, the fetch yielding `reply`.
CheckOutcome runCheck(const std::optional<juce::MemoryBlock>& reply,
                      const KestranoUpdate::ProductConfig& config = testConfig())
{
    Service service(config);
    std::atomic<int> fetches{0};
    service.setFetchFunction(
        [&](const juce::String&, KestranoUpdate::ManifestDownload&)
        {
            ++fetches;
            return reply;
        });
    service.start();
    EXPECT_TRUE(service.waitForThreadToExit(10000));
    return {service.getState(),
            service.getState() == Service::newerVersionAvailable ? service.getLatestVersion()
                                                                 : juce::String(),
            fetches.load()};
}
} // namespace

TEST(UpdateService, ReadsTheManifestAndComparesVersions)
{
    const std::string deep(100000, '[');
    const struct
    {
        const char* name;
        std::string reply;
        int state;
        const char* latestVersion;
    } cases[] = {
        {"newer patch", manifest(R"("1.0.7")"), Service::newerVersionAvailable, "1.0.7"},
        {"newer minor", manifest(R"("1.1.0")"), Service::newerVersionAvailable, "1.1.0"},
        {"newer major", manifest(R"("2.0.0")"), Service::newerVersionAvailable, "2.0.0"},
        {"numbers compared, not text", manifest(R"("v1.0.10")"), Service::newerVersionAvailable, "1.0.10"},
        {"equal", manifest(R"("1.0.6")"), Service::upToDate, ""},
        {"older", manifest(R"("1.0.5")"), Service::upToDate, ""},
        {"older major, higher patch", manifest(R"("0.9.99")"), Service::upToDate, ""},
        {"unknown keys ignored", manifest(R"("1.2.0")", R"(, "channels": {"beta": ["2.0.0"]})"),
         Service::newerVersionAvailable, "1.2.0"},
        {"brackets inside strings are text", manifest(R"("1.2.0")", R"(, "notes": "[[[[[[[[[[{{{{{{{{{{")"),
         Service::newerVersionAvailable, "1.2.0"},
        {"version as a number", manifest("2"), Service::failed, ""},
        {"malformed version", manifest(R"("1.2")"), Service::failed, ""},
        {"product differs in case", R"({"product": "Sorvanta", "latestStable": "9.0.0"})", Service::failed,
         ""},
        {"other product", R"({"product": "other", "latestStable": "9.0.0"})", Service::failed, ""},
        {"missing key", R"({"product": "sorvanta"})", Service::failed, ""},
        {"array, not object", R"([{"product": "sorvanta", "latestStable": "9.0.0"}])", Service::failed, ""},
        {"not JSON", "<html><body>Not found</body></html>", Service::failed, ""},
        {"empty reply", "", Service::failed, ""},
        {"first byte zero", std::string("\0{}", 3), Service::failed, ""},
        {"nested deeper than a manifest", manifest(R"("1.2.0")", R"(, "x": [[[[[[[[1]]]]]]]])"),
         Service::failed, ""},
        {"nested far too deep", manifest(R"("1.2.0")", ", \"x\": " + deep), Service::failed, ""},
        // A double quote inside a single-quoted string must not hide the brackets after it.
        {"nesting behind a quoted quote", manifest(R"("1.2.0")", ", \"x\": ['\"', " + deep), Service::failed,
         ""},
        {"invalid UTF-8", manifest("\"1.2.0\"", ", \"notes\": \"\xff\xfe\""), Service::failed, ""},
        {"overlong UTF-8", manifest("\"1.2.0\"", ", \"notes\": \"\xc0\xaf\""), Service::failed, ""},
        {"oversized, cut at the limit", oversizedManifest(), Service::failed, ""},
        {"character cut at the limit", manifestWithCharacterAt(KestranoUpdate::maxManifestBytes - 1),
         Service::failed, ""},
        {"character just within the limit", manifestWithCharacterAt(KestranoUpdate::maxManifestBytes - 2),
         Service::newerVersionAvailable, "1.2.0"},
    };

    for (const auto& c : cases)
    {
        const auto outcome = runCheck(bytesOf(c.reply));
        EXPECT_EQ(outcome.state, c.state) << c.name;
        EXPECT_EQ(outcome.latestVersion, juce::String(c.latestVersion)) << c.name;
        EXPECT_EQ(outcome.fetches, 1) << c.name;
    }

    EXPECT_EQ(runCheck(std::nullopt).state, Service::failed) << "no reply at all";
}

TEST(UpdateService, ParsesVersions)
{
    using V = KestranoUpdate::Version;
    const std::pair<const char*, std::optional<V>> cases[] = {
        {" v1.2.3 ", V{1, 2, 3}},
        {"V10.0.0", V{10, 0, 0}},
        {"1.2.3\n", V{1, 2, 3}},
        {"0.0.0", V{0, 0, 0}},
        {"007.1.999999999", V{7, 1, 999999999}},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1..3", std::nullopt},
        {".1.2", std::nullopt},
        {"1.2.3.", std::nullopt},
        {"1.2.3-beta", std::nullopt},
        {"vv1.2.3", std::nullopt},
        {"1.2.1234567890", std::nullopt},
        {"1.-2.3", std::nullopt},
        {"1. 2.3", std::nullopt},
        {"v", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(KestranoUpdate::parseVersion(text), expected) << "'" << text << "'";

    EXPECT_EQ(KestranoUpdate::formatVersion({1, 0, 10}), "1.0.10");
}

TEST(UpdateService, IncompleteConfigurationFailsWithoutFetching)
{
    const auto newer = bytesOf(manifest(R"("9.0.0")"));
    for (auto field :
         {&KestranoUpdate::ProductConfig::productSlug, &KestranoUpdate::ProductConfig::manifestUrl,
          &KestranoUpdate::ProductConfig::releaseNotesUrl, &KestranoUpdate::ProductConfig::currentVersion})
    {
        auto config = testConfig();
        config.*field = {};
        const auto outcome = runCheck(newer, config);
        EXPECT_EQ(outcome.state, Service::failed);
        EXPECT_EQ(outcome.fetches, 0);
    }

    auto malformedCurrent = testConfig();
    malformedCurrent.currentVersion = "1.0";
    EXPECT_EQ(runCheck(newer, malformedCurrent).state, Service::failed);
}

TEST(UpdateService, ChecksOnceAndTheRegistryHoldsOneServicePerProduct)
{
    auto& service = KestranoUpdate::serviceFor(testConfig());
    auto other = testConfig();
    other.manifestUrl = {};
    EXPECT_EQ(&KestranoUpdate::serviceFor(other), &service) << "a later configuration of the slug is ignored";
    EXPECT_EQ(service.getThreadName(), "KestranoUpdateCheck:sorvanta");

    other.productSlug = "otherproduct";
    EXPECT_NE(&KestranoUpdate::serviceFor(other), &service);

    std::atomic<int> fetches{0};
    service.setFetchFunction(
        [&](const juce::String& address, KestranoUpdate::ManifestDownload&)
        {
            EXPECT_EQ(address, testConfig().manifestUrl);
            ++fetches;
            return std::optional<juce::MemoryBlock>(bytesOf(manifest(R"("1.2.0")")));
        });
    EXPECT_EQ(service.getState(), Service::idle);
    EXPECT_TRUE(service.start());
    EXPECT_FALSE(service.start()) << "a running check is not started again";
    ASSERT_TRUE(service.waitForThreadToExit(10000));
    EXPECT_FALSE(service.start()) << "nor is a finished one";
    EXPECT_EQ(fetches.load(), 1);
    EXPECT_EQ(service.getState(), Service::newerVersionAvailable);

    KestranoUpdate::stopAllServices();
    EXPECT_EQ(KestranoUpdate::serviceFor(testConfig()).getState(), Service::idle)
        << "after the last instance has gone, a new one checks afresh";
    KestranoUpdate::stopAllServices();
}

namespace
{
// A fetch held until the test lets it go, whatever the download's cancel says.
struct HeldFetch
{
    juce::WaitableEvent entered, letGo, returned, threadEnded;
};

// Signals when the thread it lives on has ended: thread-local objects are destroyed as the thread
// exits, after everything it ran has returned.
struct SignalWhenTheThreadEnds
{
    std::shared_ptr<HeldFetch> fetch;
    ~SignalWhenTheThreadEnds()
    {
        if (fetch != nullptr)
            fetch->threadEnded.signal();
    }
};
} // namespace

// A fetch that does not answer the cancel (a network call the platform cannot interrupt): stopping
// comes back after the bounded wait instead of waiting for the fetch, and the check, left to end by
// itself once the service is gone, ends later in memory that is still there and reports nothing.
TEST(UpdateService, StoppingWaitsABoundedTimeForAFetchThatDoesNotAnswerTheCancel)
{
    const auto held = std::make_shared<HeldFetch>();
    auto service = std::make_unique<Service>(testConfig());
    service->setFetchFunction(
        [held](const juce::String&, KestranoUpdate::ManifestDownload&)
        {
            thread_local SignalWhenTheThreadEnds atExit;
            atExit.fetch = held;
            held->entered.signal();
            held->letGo.wait(testhelpers::patientWaitMilliseconds);
            held->returned.signal();
            return std::optional<juce::MemoryBlock>(bytesOf(manifest(R"("9.0.0")")));
        });
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(held->entered.wait(testhelpers::patientWaitMilliseconds));

    EXPECT_FALSE(service->stop()) << "the check could not have ended";
    EXPECT_FALSE(held->returned.wait(0)) << "the stop came back without waiting for the fetch";
    EXPECT_EQ(service->getState(), Service::running) << "a stopped check reports nothing";
    service.reset();
    EXPECT_FALSE(held->threadEnded.wait(0));

    held->letGo.signal();
    EXPECT_TRUE(held->threadEnded.wait(testhelpers::patientWaitMilliseconds)) << "the check ran to its end";
}
