#pragma once

#include "presets/PresetFormat.h"

#include <juce_core/juce_core.h>

namespace SorvantaPresets
{
// A file name holds at most 255 bytes on the file systems we meet.
inline constexpr int kMaxFileNameBytes = 255;
// The longest preset name, in bytes of UTF-8: a saved preset's file name holds the name, the longest
// number suffix and the extension.
inline constexpr int kMaxNameBytes =
    kMaxFileNameBytes - kLongestNumberSuffixBytes - ((int)sizeof(kFileExtensionText) - 1);
// The longest preset description shown (as a tooltip).
inline constexpr int kMaxDescriptionBytes = 1024;

// Text read from a preset file or a host project, made fit to show: bytes that are not valid UTF-8
// become U+FFFD, control characters (line breaks and tabs included) become spaces, and text longer
// than maxBytes is cut at a character boundary and ends in "...". Such text comes from outside the
// program: a name of a million characters would otherwise take the editor minutes to measure.
juce::String displayableText(const juce::String& text, int maxBytes);

inline juce::String displayableName(const juce::String& name)
{
    return displayableText(name, kMaxNameBytes);
}
inline juce::String displayableDescription(const juce::String& description)
{
    return displayableText(description, kMaxDescriptionBytes);
}
} // namespace SorvantaPresets
