/*
 * Asks the operating system for the account name and converts it to a juce::String. On Apple
 * platforms it reads NSUserName's string; elsewhere, the password entry of the effective user id.
 * Any failure gives an empty string.
 */
#include "presets/LoginName.h"

#if defined(__APPLE__)
#include <CoreFoundation/CoreFoundation.h>

// Foundation's NSUserName returns an NSString, which is toll-free bridged to CFString, so a plain C
// declaration lets this file stay C++.
extern "C" CFStringRef NSUserName(void);
#else
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace SorvantaPresets
{
#if defined(__APPLE__)
juce::String currentLoginName()
{
    const auto name = NSUserName();
    if (name == nullptr)
        return {};
    // The worst-case UTF-8 size of the string, plus one byte for the terminating zero.
    const auto maxBytes =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(name), kCFStringEncodingUTF8) + 1;
    // Zero-filled, so the buffer holds a terminated string even before CFStringGetCString writes
    // it.
    juce::HeapBlock<char> buffer((size_t)maxBytes, true);
    if (!CFStringGetCString(name, buffer.get(), maxBytes, kCFStringEncodingUTF8))
        return {};
    return juce::String::fromUTF8(buffer.get());
}
#else
juce::String currentLoginName()
{
    // sysconf can report no limit as -1, so 16384 bytes is used when it gives no positive size.
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer((size_t)(suggested > 0 ? suggested : 16384));
    struct passwd entry
    {
    };
    struct passwd* found = nullptr;
    // getpwuid_r returns 0 with found left null when there is no entry for the user, so both are
    // checked.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr)
        return {};
    return juce::String::fromUTF8(found->pw_name);
}
#endif
} // namespace SorvantaPresets
