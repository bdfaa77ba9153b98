/*
 * Builds website addresses from a host set when building, which defaults to empty so that every
 * address is empty when the build names no host.
 */
#include "editor/SorvantaWebsite.h"

#ifndef SORVANTA_WEBSITE_HOST
#define SORVANTA_WEBSITE_HOST ""
#endif

namespace SorvantaWebsite
{
juce::String host()
{
    return SORVANTA_WEBSITE_HOST;
}

juce::String addressOn(const juce::String& hostName, const juce::String& path)
{
    return hostName.isEmpty() ? juce::String() : "https://" + hostName + path;
}

juce::String pageAddress(const juce::String& path)
{
    return addressOn(host(), path);
}
} // namespace SorvantaWebsite
