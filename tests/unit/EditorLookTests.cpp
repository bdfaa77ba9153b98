/*
 * Checks fixed visual settings of the editor: the look-and-feel's default label and window
 * colours, the palette roles against the look-and-feel colours, the letter-spacing helper, the
 * shared compiled-in typeface and the decoded logo's size. Each test builds what it needs and
 * inspects values directly, without painting anything.
 */
#include "editor/Fonts.h"
#include "editor/KestranoGUIPalette.h"
#include "editor/LetterSpacing.h"
#include "editor/LogoImage.h"
#include "editor/SorvantaLookAndFeel.h"

#include <gtest/gtest.h>

TEST(EditorLook, UnstyledLabelsAndWindowsTakeTheProductColours)
{
    SorvantaLookAndFeel lookAndFeel;
    juce::Label label;
    juce::ResizableWindow window("w", false);
    // Both components are attached so findColour and getBackgroundColour fall back to this
    // look-and-feel's defaults; neither sets a colour of its own.
    label.setLookAndFeel(&lookAndFeel);
    window.setLookAndFeel(&lookAndFeel);

    EXPECT_EQ(label.findColour(juce::Label::textColourId), juce::Colour(0xffe8e8e5));
    EXPECT_EQ(window.getBackgroundColour(), juce::Colour(0xff0a0a0a));

    // Both components are detached before the look-and-feel is destroyed, as JUCE expects of any
    // component still using one.
    label.setLookAndFeel(nullptr);
    window.setLookAndFeel(nullptr);
}

TEST(EditorLook, PaletteRolesMatchTheLookAndFeelColours)
{
    // Each palette role must equal its look-and-feel counterpart, so a colour changed in only one
    // of the two places fails here.
    EXPECT_EQ(KestranoGUIPalette::background, SorvantaLookAndFeel::backgroundOuter);
    EXPECT_EQ(KestranoGUIPalette::panel, SorvantaLookAndFeel::backgroundPanel);
    EXPECT_EQ(KestranoGUIPalette::border, SorvantaLookAndFeel::borderIdle);
    EXPECT_EQ(KestranoGUIPalette::accent, SorvantaLookAndFeel::accent);
    EXPECT_EQ(KestranoGUIPalette::brandPink, SorvantaLookAndFeel::tiltNode);
    EXPECT_EQ(KestranoGUIPalette::textMuted.getARGB(), 0xff6e6e6cu);
}

TEST(EditorLook, LetterSpacingSpreadsLettersAndDoublesWordGaps)
{
    // Letters get one space between them and every space becomes two, so the two spaces in "AB
    // CD" become four.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"K", "K"},
        {"A B", "A  B"},
        {"AB  CD", "A B    C D"},
        {"KESTRANO AUDIO", "K E S T R A N O  A U D I O"},
        {" X", "  X"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(letterSpaced(input), juce::String(expected)) << "input '" << input << "'";

    // A character written with several bytes still counts as one.
    EXPECT_EQ(letterSpaced(juce::CharPointer_UTF8("\xc3\x85"
                                                  "B")),
              juce::String(juce::CharPointer_UTF8("\xc3\x85 B")));
}

TEST(EditorLook, CompiledInTypefaceIsParsedOnceAndShared)
{
    // Fonts::get hands back the same instance on every call.
    auto& fonts = Fonts::get();
    EXPECT_EQ(&fonts, &Fonts::get());

    const auto medium = fonts.medium(24.0f);
    const auto regular = fonts.regular(10.0f);
    EXPECT_EQ(medium.getTypefaceName(), "Manrope");
    EXPECT_EQ(regular.getTypefaceName(), "Manrope");
    EXPECT_NE(medium.getTypefaceStyle(), regular.getTypefaceStyle());
    EXPECT_FLOAT_EQ(medium.getHeight(), 24.0f);
    EXPECT_FLOAT_EQ(regular.getHeight(), 10.0f);

    // Two editors asking for the same weight get the one typeface parsed at first use.
    EXPECT_EQ(fonts.medium(12.0f).getTypefacePtr().get(), medium.getTypefacePtr().get());
    EXPECT_NE(medium.getTypefacePtr().get(), regular.getTypefacePtr().get());
}

TEST(EditorLook, LogoDecodesAsTheHeaderImage)
{
    const auto logo = loadLogoImage();
    ASSERT_TRUE(logo.isValid());
    // 391 × 99 with an alpha channel are the dimensions the decoded logo must have.
    EXPECT_EQ(logo.getWidth(), 391);
    EXPECT_EQ(logo.getHeight(), 99);
    EXPECT_TRUE(logo.hasAlphaChannel());
}
