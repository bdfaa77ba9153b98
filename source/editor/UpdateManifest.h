#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <optional>

namespace KestranoUpdate
{
// A release number: major, minor and patch, compared in that order.
using Version = std::array<int, 3>;

// The most of a manifest reply that is kept and read; anything after it is cut off.
constexpr size_t maxManifestBytes = 16384;

// "1.2.3", with white space around it and one leading "v" or "V" allowed; each number 1 to 9 digits.
// None for anything else.
std::optional<Version> parseVersion(const juce::String& text);

// "major.minor.patch".
juce::String formatVersion(const Version& version);

// The newest stable version that a manifest reply names for `productSlug`: a JSON object whose
// "product" is the slug and whose "latestStable" is a version string. None when the reply is anything
// else, including text that is not valid UTF-8 (a character cut by the size limit among it) and JSON
// nested deeper than a manifest ever is, which is refused before it reaches the recursive parser.
// Pure; any thread.
std::optional<Version> readLatestStable(const juce::MemoryBlock& reply, const juce::String& productSlug);
} // namespace KestranoUpdate
