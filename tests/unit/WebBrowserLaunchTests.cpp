// The real launcher behind the About card's links and the update badge, with a stand-in browser found
// first on PATH: the page reaches it, and the process that runs it is started without copying the
// address space of the host that loaded the plug-in. The process starts are counted on Linux only.
#include "editor/WebBrowser.h"

#if JUCE_LINUX
#include "support/AudioTestHelpers.h"
#include "support/ProcessStarts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
// Puts `folder` first on PATH for as long as it lives.
class ScopedSearchPathFirst
{
public:
    explicit ScopedSearchPathFirst(const juce::File& folder)
    {
        const char* path = std::getenv("PATH");
        hadPath = path != nullptr;
        previous = hadPath ? path : "";
        const auto first = folder.getFullPathName() + (hadPath ? ":" + previous : juce::String());
        setenv("PATH", first.toRawUTF8(), 1);
    }

    ~ScopedSearchPathFirst()
    {
        if (hadPath)
            setenv("PATH", previous.toRawUTF8(), 1);
        else
            unsetenv("PATH");
    }

private:
    bool hadPath = false;
    juce::String previous;
};
} // namespace

TEST(WebBrowserLaunch, OpensThePageWithoutCopyingTheProcess)
{
    ASSERT_TRUE(testhelpers::processStartsAreCounted());

    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const juce::ScopeGuard removeFolder{[folder]
                                        {
                                            folder.deleteRecursively();
                                        }};
    // Writes its arguments to a file of its own and then renames it, so the test never reads it half
    // written.
    const auto browser = folder.getChildFile("xdg-open");
    const auto opened = folder.getChildFile("opened");
    ASSERT_TRUE(browser.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + opened.getFullPathName() +
                                            ".part\" && mv \"" + opened.getFullPathName() + ".part\" \"" +
                                            opened.getFullPathName() + "\"\n",
                                        false, false, "\n"));
    ASSERT_TRUE(browser.setExecutePermission(true));

    const auto previousHandler = WebBrowser::setHandlerForTesting({}); // the real launcher
    const auto before = testhelpers::processStartsSoFar();
    {
        const ScopedSearchPathFirst path(folder);
        WebBrowser::open("https://sorvanta.invalid/sorvanta-user-guide.html");
    }
    const auto after = testhelpers::processStartsSoFar();
    WebBrowser::setHandlerForTesting(previousHandler);

    // The shell and the stand-in may start late on a loaded machine.
    ASSERT_TRUE(testhelpers::repeatUntil([] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); },
                                         [&opened] { return opened.existsAsFile(); }))
        << "the stand-in browser never ran";
    EXPECT_EQ(opened.loadFileAsString().trim(), "https://sorvanta.invalid/sorvanta-user-guide.html");
    EXPECT_EQ(after.copying, before.copying)
        << "started by copying the process, from " << testhelpers::copyingStartCallers().front();
    EXPECT_GT(after.sharing, before.sharing);
}
#endif
