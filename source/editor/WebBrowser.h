#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The one place where the editor hands a web address to the system's default browser.
// Message thread.
namespace WebBrowser
{
// Opens an https address; does nothing for an empty address or any other kind, so no other scheme
// (a local file, a program) can ever reach the system's launcher.
void open(const juce::String& address);

// Tests receive the addresses here instead of a browser starting. Returns the previous handler; an
// empty one restores the real launcher.
using Handler = std::function<void(const juce::String& address)>;
Handler setHandlerForTesting(Handler handler);
} // namespace WebBrowser
