#pragma once

#include <juce_core/juce_core.h>

// The maker's website. Its host is a setting of the build; a build that names none has no pages to
// open and no update check. Every address the editor opens or fetches is made here, from the build's
// host and a fixed path.
namespace SorvantaWebsite
{
// The build's host name, possibly with a port; empty when the build names none.
juce::String host();

// "https://" + host + path; empty when the host is empty.
juce::String addressOn(const juce::String& hostName, const juce::String& path);

// The address of `path` on the build's host.
juce::String pageAddress(const juce::String& path);
} // namespace SorvantaWebsite
