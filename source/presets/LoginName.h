#pragma once

#include <juce_core/juce_core.h>

namespace SorvantaPresets
{
// The name of the account the plug-in runs under, as the operating system reports it: the login
// name on macOS, the effective user's account name elsewhere. Empty when it can't be found.
juce::String currentLoginName();
} // namespace SorvantaPresets
