#pragma once

#include <juce_graphics/juce_graphics.h>

// The compiled-in typeface, parsed once per process and shared by every editor instance.
class Fonts
{
public:
    static Fonts& get();

    // A new font on every call; only the typefaces themselves are shared.
    juce::Font medium(float height) const;
    juce::Font regular(float height) const;

    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

private:
    Fonts();

    static juce::Font fontFor(const juce::Typeface::Ptr& typeface, float height);

    juce::Typeface::Ptr regularTypeface;
    juce::Typeface::Ptr mediumTypeface;
    // Loaded with the family so all weights come from one place, though nothing draws with it yet.
    juce::Typeface::Ptr lightTypeface;
};
