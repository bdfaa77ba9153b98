#pragma once

#include <juce_core/juce_core.h>

namespace SorvantaPresets
{
// The longest preset name, in bytes of UTF-8: a saved preset's file name holds the name, a " (999)"
// number and the extension within the 255 bytes a file name may have.
inline constexpr int kMaxNameBytes = 255 - 6 - 15;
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
