#include "presets/DisplayableText.h"

#include <string>

namespace SorvantaPresets
{
namespace
{
constexpr juce::juce_wchar kReplacementCharacter = 0xfffd;
constexpr juce::juce_wchar kNotACharacter = -1;

// The character that starts at `p`, moving `p` past it; kNotACharacter for a byte that starts no
// well-formed UTF-8 sequence (overlong forms and surrogates included), moving `p` one byte on. Reads
// never pass the terminating zero, which is no continuation byte.
juce::juce_wchar decodeOne(const unsigned char*& p) noexcept
{
    const unsigned char lead = p[0];
    if (lead < 0x80)
    {
        ++p;
        return lead;
    }

    // The sequence's length, the lead byte's value bits and the smallest value that needs that length.
    const int continuations = (lead & 0xe0) == 0xc0   ? 1
                              : (lead & 0xf0) == 0xe0 ? 2
                              : (lead & 0xf8) == 0xf0 ? 3
                                                      : 0;
    const juce::juce_wchar smallest[] = {0, 0x80, 0x800, 0x10000};
    juce::juce_wchar value = lead & (0x3f >> continuations);

    bool wellFormed = continuations > 0;
    for (int i = 1; wellFormed && i <= continuations; ++i)
    {
        wellFormed = (p[i] & 0xc0) == 0x80;
        value = (value << 6) | (p[i] & 0x3f);
    }
    wellFormed = wellFormed && value >= smallest[continuations] && value <= 0x10ffff &&
                 (value < 0xd800 || value > 0xdfff);

    p += wellFormed ? continuations + 1 : 1;
    return wellFormed ? value : kNotACharacter;
}

bool isControlCharacter(juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
}

void appendUtf8(std::string& out, juce::juce_wchar c)
{
    char bytes[4];
    const auto size = juce::CharPointer_UTF8(bytes).getBytesRequiredFor(c);
    juce::CharPointer_UTF8(bytes).write(c);
    out.append(bytes, size);
}
} // namespace

juce::String displayableText(const juce::String& text, int maxBytes)
{
    const std::string ellipsis = "...";
    const auto limit = (size_t)juce::jmax(maxBytes, (int)ellipsis.size());
    std::string out;
    size_t lastFitWithEllipsis = 0; // the length to cut back to when the text turns out too long

    for (auto* p = reinterpret_cast<const unsigned char*>(text.toRawUTF8()); *p != 0;)
    {
        auto c = decodeOne(p);
        if (c == kNotACharacter)
            c = kReplacementCharacter;
        else if (isControlCharacter(c))
            c = ' ';

        appendUtf8(out, c);
        if (out.size() > limit)
        {
            out.resize(lastFitWithEllipsis);
            return juce::String::fromUTF8(out.data(), (int)out.size()) + juce::String(ellipsis);
        }
        if (out.size() + ellipsis.size() <= limit)
            lastFitWithEllipsis = out.size();
    }
    return juce::String::fromUTF8(out.data(), (int)out.size());
}
} // namespace SorvantaPresets
