#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <optional>

namespace SorvantaPresets
{
// Guarded front end to the framework's XML parser for every document that comes from outside the
// program: preset files and host state blobs. The framework's parser expands DTD entities (a few
// nested definitions loop for ever) and recurses once per element without a depth limit, so text is
// checked before it reaches the parser, and files are read without ever blocking or growing without
// bound.
class SafeXmlReader
{
public:
    // Far above any preset file or host state blob this program writes.
    static constexpr size_t kMaxDocumentBytes = 1u << 20;
    // Our deepest document (host state: root, slot, parameter tree, parameter) has four levels.
    static constexpr int kMaxNestingDepth = 32;

    // Parses text as XML; nothing when it is too large, declares a DTD or entities, nests too
    // deeply, or does not parse.
    static std::unique_ptr<juce::XmlElement> parse(const juce::String& text);

    // Same as the framework's AudioProcessor::getXmlFromBinary (magic number, length, UTF-8 text),
    // with the guards of parse().
    static std::unique_ptr<juce::XmlElement> parseBinaryBlob(const void* data, int sizeInBytes);

    // The text of a regular file of at most kMaxDocumentBytes. Special files (FIFOs, devices,
    // folders) and larger files give nothing; a FIFO is never waited on and at most one byte past
    // the limit is ever read.
    static std::optional<juce::String> readSmallRegularFile(const juce::File& file);

    // True when the text is small enough, has no DTD, ENTITY or other markup declaration, and its
    // elements nest no deeper than kMaxNestingDepth.
    static bool isSafeToParse(const char* utf8, size_t numBytes);
};
} // namespace SorvantaPresets
