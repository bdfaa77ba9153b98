// The About card: the logo button that opens it, its layer and widgets, their click actions and the
// layer's painting.
#include "editor/PluginEditor.h"

#include "editor/Fonts.h"
#include "editor/KestranoGUIPalette.h"
#include "editor/LetterSpacing.h"
#include "editor/PanelFace.h"
#include "editor/WebBrowser.h"
#include "editor/controls/ButtonFace.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <initializer_list>

namespace
{
constexpr int cardWidth = 340;
constexpr int cardHeight = 250;
constexpr int cardHalfHeight = 125;
constexpr int textLeft = 148; // text rows start this far left of the centre
constexpr int textWidth = 296;
constexpr int rowHeight = 18;
constexpr float cardCorner = 6.0f;
constexpr juce::uint8 layerDimAlpha = 0xb8;
constexpr int versionLineOffset = 176; // from the card's top
constexpr int versionLineHeight = 14;
constexpr float versionFontHeight = 8.0f;

const juce::String versionSeparator = "  " + juce::String::fromUTF8("\xe2\x80\x94") + "  ";

// The version line's pieces: the current version, and with a newer one known the separator and the
// newer version, laid out left to right and centred together on the card.
struct VersionLine
{
    std::array<juce::String, 3> texts;
    std::array<int, 3> widths{};
    int x = 0;
    int total = 0;
};

VersionLine versionLineFor(const juce::String& current, const juce::String& latest, int centreX)
{
    VersionLine line;
    line.texts = {"v" + current, versionSeparator, "v" + latest + " available"};
    const auto font = Fonts::get().regular(versionFontHeight);
    for (size_t i = 0; i < line.texts.size(); ++i)
    {
        line.widths[i] = (int)std::ceil(juce::GlyphArrangement::getStringWidth(font, line.texts[i]));
        line.total += line.widths[i];
    }
    line.x = centreX - line.total / 2;
    return line;
}

void drawCentredRow(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                    int centreX, int y, int height)
{
    g.setColour(colour);
    g.setFont(font);
    g.drawText(text, centreX - textLeft, y, textWidth, height, juce::Justification::centred, true);
}

void drawSeparator(juce::Graphics& g, int centreX, int y)
{
    g.setColour(SorvantaLookAndFeel::borderIdle);
    g.drawLine((float)(centreX - textLeft), (float)y, (float)(centreX + textLeft), (float)y, 1.0f);
}
} // namespace

void SorvantaAudioProcessorEditor::setUpAboutCard()
{
    versionLink.setComponentID("versionLink");
    versionLink.setButtonText({});
    versionLink.setAlpha(0.0f);
    versionLink.setEnabled(false);
    versionLink.setTitle("Release notes");
    versionLink.onClick = [this]
    {
        WebBrowser::open(releaseNotesUrl);
    };

    logoButton.setComponentID("logoButton");
    logoButton.setButtonText({});
    logoButton.setAlpha(0.0f);
    logoButton.onClick = [this]
    {
        openAboutCard();
    };
    logoButton.setTooltip("About Sorvanta");
    logoButton.setTitle("About Sorvanta");
    addAndMakeVisible(logoButton);

    aboutBackdrop.setComponentID("aboutBackdrop");
    aboutBackdrop.setButtonText({});
    aboutBackdrop.setAlpha(0.0f);
    aboutBackdrop.setTitle("Close About");
    // The whole layer is this button; the keyboard closes the card with Escape or "CLOSE" instead.
    aboutBackdrop.setWantsKeyboardFocus(false);
    aboutBackdrop.onClick = [this]
    {
        closeAboutCard();
    };
    aboutOverlay.addChildComponent(aboutBackdrop);
    aboutOverlay.addChildComponent(versionLink);

    aboutCloseButton.setComponentID("aboutCloseButton");
    aboutCloseButton.setColour(juce::TextButton::buttonColourId, SorvantaLookAndFeel::backgroundOuter);
    aboutCloseButton.setColour(juce::TextButton::textColourOffId, SorvantaLookAndFeel::textMuted);
    aboutCloseButton.setLookAndFeel(&aboutCloseLookAndFeel);
    aboutCloseButton.setTooltip("Close");
    aboutCloseButton.onClick = [this]
    {
        closeAboutCard();
    };
    aboutOverlay.addChildComponent(aboutCloseButton);

    websiteLink.setComponentID("websiteLink");
    websiteLink.setButtonText({});
    websiteLink.setAlpha(0.0f);
    websiteLink.setTitle(websiteHost);
    websiteLink.setTooltip("Open " + websiteHost + " in your browser");
    websiteLink.onClick = [this]
    {
        WebBrowser::open(websiteAddress("/"));
    };

    userGuideLink.setComponentID("userGuideLink");
    userGuideLink.setButtonText({});
    userGuideLink.setAlpha(0.0f);
    userGuideLink.setTitle("User Guide");
    userGuideLink.setTooltip("Open Sorvanta User Guide in your browser.");
    userGuideLink.onClick = [this]
    {
        WebBrowser::open(websiteAddress("/sorvanta-user-guide.html"));
    };

    // Without a website there is nothing to link to: the card has no such rows, and a click where
    // they would be closes it like any other empty part of the card.
    if (hasWebsite())
    {
        aboutOverlay.addChildComponent(websiteLink);
        aboutOverlay.addChildComponent(userGuideLink);
    }

    tooltipsEnabled = ParameterHandle::find(audioProcessor.apvts, "tooltipsEnabled");
    tooltipWindow.tooltipsEnabledValue = tooltipsEnabled.raw;

    showTooltipsToggle.setComponentID("showTooltipsToggle");
    showTooltipsToggle.setColour(juce::ToggleButton::textColourId, SorvantaLookAndFeel::textMuted);
    showTooltipsToggle.setColour(juce::ToggleButton::tickColourId, SorvantaLookAndFeel::accent);
    showTooltipsToggle.setColour(juce::ToggleButton::tickDisabledColourId, SorvantaLookAndFeel::borderIdle);
    showTooltipsToggle.onClick = [this]
    {
        writeTooltipsSetting();
    };
    aboutOverlay.addChildComponent(showTooltipsToggle);

    aboutOverlay.setComponentID("aboutOverlay");
    aboutOverlay.setTitle("About Sorvanta");
    aboutOverlay.setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    addChildComponent(aboutOverlay);
}

void SorvantaAudioProcessorEditor::layoutAboutCard()
{
    const int cx = getWidth() / 2;
    const int cy = getHeight() / 2;
    aboutOverlay.setBounds(getLocalBounds());
    aboutBackdrop.setBounds(getLocalBounds());
    aboutCloseButton.setBounds(cx + 96, cy - 115, 64, 24);
    websiteLink.setBounds(cx - textLeft, cy + 1, textWidth, rowHeight);
    userGuideLink.setBounds(cx - textLeft, cy + 19, textWidth, rowHeight);
    showTooltipsToggle.setBounds(cx - textLeft, cy + 74, textWidth, 24);
    layoutVersionLink();
}

void SorvantaAudioProcessorEditor::layoutVersionLink()
{
    // The whole version line is the link once a newer version is known.
    if (latestVersion.isEmpty())
        return;
    const auto line = versionLineFor(currentVersion, latestVersion, getWidth() / 2);
    versionLink.setBounds(line.x, getHeight() / 2 - cardHalfHeight + versionLineOffset, line.total,
                          versionLineHeight);
}

void SorvantaAudioProcessorEditor::openAboutCard()
{
    // Re-read on every opening; while the card is open the toggle shows what the user set.
    if (tooltipsEnabled.canRead())
        showTooltipsToggle.setToggleState(tooltipsEnabled.readSwitch(true), juce::dontSendNotification);

    setAboutCardVisible(true);
    aboutOverlay.toFront(false);
    // The keyboard goes with the card, so nothing behind it takes keys; a ring shows only when the
    // keyboard opened it.
    focusFirstIn(aboutOverlay, true);
    repaint();
}

void SorvantaAudioProcessorEditor::closeAboutCard()
{
    // Back to the logo that opened the card, before its widgets hide and the framework would hand the
    // focus to whatever comes first.
    if (logoButton.isShowing())
        logoButton.grabKeyboardFocus();
    setAboutCardVisible(false);
    repaint();
}

void SorvantaAudioProcessorEditor::setAboutCardVisible(bool visible)
{
    aboutOpen = visible;
    for (auto* widget :
         std::initializer_list<juce::Component*>{&aboutBackdrop, &aboutCloseButton, &websiteLink,
                                                 &userGuideLink, &showTooltipsToggle, &aboutOverlay})
        widget->setVisible(visible);
}

void SorvantaAudioProcessorEditor::writeTooltipsSetting()
{
    // The toggle has already flipped itself; one complete gesture tells the host.
    tooltipsEnabled.writeNormalisedAsGesture(showTooltipsToggle.getToggleState() ? 1.0f : 0.0f);
}

void SorvantaAudioProcessorEditor::AboutOverlay::paintOverChildren(juce::Graphics& g)
{
    // The link rows are transparent click areas, so the card draws its widgets' rings for them all.
    for (auto* child : getChildren())
        if (KeyboardNavigation::showsFocusRing(*child))
            ButtonFace::paintFocusRingOver(g, *child);
}

void SorvantaAudioProcessorEditor::AboutOverlay::paint(juce::Graphics& g)
{
    const int cx = editor.getWidth() / 2;
    const int cy = editor.getHeight() / 2;
    const int top = cy - cardHalfHeight;

    g.fillAll(juce::Colours::black.withAlpha(layerDimAlpha));

    paintPanelFace(g, juce::Rectangle<int>(cx - cardWidth / 2, top, cardWidth, cardHeight).toFloat(),
                   SorvantaLookAndFeel::borderIdle, cardCorner);

    const auto& fonts = Fonts::get();
    drawCentredRow(g, "SORVANTA.", fonts.medium(20.0f), SorvantaLookAndFeel::textPrimary, cx, top + 18, 28);
    drawCentredRow(g, "MASTERING EQUALIZER", fonts.regular(10.0f), SorvantaLookAndFeel::textMuted, cx,
                   top + 46, rowHeight);
    drawSeparator(g, cx, top + 76);
    drawCentredRow(g, letterSpaced("KESTRANO AUDIO"), fonts.regular(10.0f), SorvantaLookAndFeel::textMuted,
                   cx, top + 108, rowHeight);
    if (editor.hasWebsite())
    {
        drawCentredRow(g, editor.websiteHost, fonts.regular(10.0f), SorvantaLookAndFeel::accent, cx,
                       top + 126, rowHeight);
        drawCentredRow(g, "User Guide", fonts.regular(10.0f), SorvantaLookAndFeel::accent, cx, top + 144,
                       rowHeight);
    }

    const int versionY = top + versionLineOffset;
    if (editor.latestVersion.isNotEmpty())
    {
        const auto line = versionLineFor(currentVersion, editor.latestVersion, cx);
        const std::array<juce::Colour, 3> colours{
            SorvantaLookAndFeel::textMuted, SorvantaLookAndFeel::textMuted, KestranoGUIPalette::brandPink};
        g.setFont(fonts.regular(versionFontHeight));
        int x = line.x;
        for (size_t i = 0; i < line.texts.size(); ++i)
        {
            g.setColour(colours[i]);
            g.drawText(line.texts[i], x, versionY, line.widths[i], versionLineHeight,
                       juce::Justification::centredLeft, true);
            x += line.widths[i];
        }
    }
    else
    {
        drawCentredRow(g, "v" + juce::String(currentVersion), fonts.regular(versionFontHeight),
                       SorvantaLookAndFeel::textMuted, cx, versionY, versionLineHeight);
    }
    drawSeparator(g, cx, top + 198);
}
