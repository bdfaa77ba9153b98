#include "editor/UpdateManifest.h"

#include <algorithm>

namespace KestranoUpdate
{
namespace
{
// The manifest is one flat object; a few levels are left for structured keys that this version
// ignores. Far deeper input could exhaust a small thread stack in the recursive parser.
constexpr int maxJsonNesting = 8;
constexpr int maxVersionDigits = 9; // keeps every number within an int

bool isDigits(const juce::String& token)
{
    return token.isNotEmpty() && token.length() <= maxVersionDigits && token.containsOnly("0123456789");
}

// Counts brackets outside string literals the way the framework's parser reads them: strings in
// double or single quotes, a backslash escaping the next character.
bool nestingWithin(const char* text, size_t size, int maxDepth)
{
    int depth = 0;
    char quote = 0;
    bool escaped = false;
    for (size_t i = 0; i < size; ++i)
    {
        const char c = text[i];
        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '{' || c == '[')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == '}' || c == ']')
            --depth;
    }
    return true;
}
} // namespace

std::optional<Version> parseVersion(const juce::String& text)
{
    auto trimmed = text.trim();
    if (trimmed.startsWithIgnoreCase("v"))
        trimmed = trimmed.substring(1);

    Version version{};
    size_t count = 0;
    int start = 0;
    for (;;)
    {
        const int dot = trimmed.indexOfChar(start, '.');
        const auto token = trimmed.substring(start, dot < 0 ? trimmed.length() : dot);
        if (count == version.size() || !isDigits(token))
            return std::nullopt;
        version[count++] = token.getIntValue();
        if (dot < 0)
            break;
        start = dot + 1;
    }
    if (count != version.size())
        return std::nullopt;
    return version;
}

juce::String formatVersion(const Version& version)
{
    return juce::String(version[0]) + "." + juce::String(version[1]) + "." + juce::String(version[2]);
}

std::optional<Version> readLatestStable(const juce::MemoryBlock& reply, const juce::String& productSlug)
{
    // The text ends at the size limit or at the first zero byte, whichever comes first.
    const auto* text = static_cast<const char*>(reply.getData());
    const auto* end = text + juce::jmin(reply.getSize(), maxManifestBytes);
    const auto size = (size_t)(std::find(text, end, '\0') - text);
    if (size == 0 || productSlug.isEmpty())
        return std::nullopt;

    // Checked before any conversion: the framework's text classes assume valid UTF-8.
    if (!juce::CharPointer_UTF8::isValidString(text, (int)size) || !nestingWithin(text, size, maxJsonNesting))
        return std::nullopt;

    const auto manifest = juce::JSON::parse(juce::String::fromUTF8(text, (int)size));
    const auto* object = manifest.getDynamicObject();
    static const juce::Identifier productKey{"product"}, latestStableKey{"latestStable"};
    if (object == nullptr)
        return std::nullopt;

    // A missing key reads as void: an empty product (the slug never is) and a latest version that is
    // not a string.
    const auto latestStable = object->getProperty(latestStableKey);
    if (object->getProperty(productKey).toString() != productSlug || !latestStable.isString())
        return std::nullopt;
    return parseVersion(latestStable.toString());
}
} // namespace KestranoUpdate
