/*
 * Parses the embedded typeface weights once, on first use of the shared instance, and builds fonts
 * of a requested height from them.
 */
#include "editor/Fonts.h"

#include <KestranoFontData.h>

Fonts& Fonts::get()
{
    // A function-local static is constructed once, even when first called from several threads at
    // once.
    static Fonts instance;
    return instance;
}

Fonts::Fonts()
    : regularTypeface(juce::Typeface::createSystemTypefaceFor(KestranoFontData::ManropeRegular_ttf,
                                                              KestranoFontData::ManropeRegular_ttfSize)),
      mediumTypeface(juce::Typeface::createSystemTypefaceFor(KestranoFontData::ManropeMedium_ttf,
                                                             KestranoFontData::ManropeMedium_ttfSize)),
      lightTypeface(juce::Typeface::createSystemTypefaceFor(KestranoFontData::ManropeLight_ttf,
                                                            KestranoFontData::ManropeLight_ttfSize))
{
}

juce::Font Fonts::medium(float height) const
{
    return fontFor(mediumTypeface, height);
}

juce::Font Fonts::regular(float height) const
{
    return fontFor(regularTypeface, height);
}

juce::Font Fonts::fontFor(const juce::Typeface::Ptr& typeface, float height)
{
    // A font file the platform cannot parse must not leave callers without a usable font.
    if (typeface == nullptr)
        return juce::Font(juce::FontOptions(height));

    // The typeface fixes the face, and the height is applied afterwards.
    return juce::Font(juce::FontOptions(typeface)).withHeight(height);
}
