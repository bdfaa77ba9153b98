#include "editor/WebBrowser.h"

#include <utility>

namespace WebBrowser
{
namespace
{
Handler& testHandler()
{
    static Handler handler;
    return handler;
}
} // namespace

void open(const juce::String& address)
{
    if (!address.startsWithIgnoreCase("https://"))
        return;
    if (auto& handler = testHandler())
        handler(address);
    else
        juce::URL(address).launchInDefaultBrowser();
}

Handler setHandlerForTesting(Handler handler)
{
    return std::exchange(testHandler(), std::move(handler));
}
} // namespace WebBrowser
