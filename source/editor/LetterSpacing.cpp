/*
 * Spreads a caption's characters apart for display, putting one space between characters and two
 * between the space-separated words.
 */
#include "editor/LetterSpacing.h"

juce::String letterSpaced(const juce::String& text)
{
    if (text.isEmpty())
        return {};

    juce::StringArray words;
    // Splits on single spaces, so "AB CD" becomes "A B  C D".
    words.addTokens(text, " ", "");

    juce::String result;
    for (int w = 0; w < words.size(); ++w)
    {
        if (w > 0)
            result << "  ";

        // Iterating the string's characters keeps multi-byte characters whole.
        bool first = true;
        for (auto character : words[w])
        {
            if (!first)
                result << ' ';
            result << juce::String::charToString(character);
            first = false;
        }
    }
    return result;
}
