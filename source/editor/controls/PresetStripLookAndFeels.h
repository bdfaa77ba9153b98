#pragma once

#include "editor/SorvantaLookAndFeel.h"

// The looks of the preset strip and of everything it opens. Each is one process-wide instance,
// created on first use on the message thread and kept until the program unloads, so menus, alerts
// and call-out boxes that outlive an editor never point at a destroyed look-and-feel.

// Draws the strip's previous and next buttons as chevrons instead of their "<" and ">" texts.
class ChevronNavLookAndFeel : public SorvantaLookAndFeel
{
public:
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
};

// The preset menu and the user preset's context menu. An item is never wider than kMaxItemWidth: a
// longer name is drawn squeezed and cut short, so one long user preset name cannot stretch the menu
// across the screen.
class PresetPopupLookAndFeel : public SorvantaLookAndFeel
{
public:
    static constexpr int kMaxItemWidth = 360;

    ~PresetPopupLookAndFeel() override;

    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                           const juce::String& text, const juce::String& shortcutKeyText,
                           const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
};

// The alerts, the name dialog's call-out box and buttons, and the strip's name button. Alerts are drawn
// as the editor's panels are (flat, with a thin border) and keep their warning sign inside the column
// the alert leaves for it.
class PresetDialogLookAndFeel : public SorvantaLookAndFeel
{
public:
    PresetDialogLookAndFeel();
    ~PresetDialogLookAndFeel() override;

    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    int getAlertWindowButtonHeight() override;
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;
    void drawCallOutBoxBackground(juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                  juce::Image& cachedImage) override;
};

ChevronNavLookAndFeel& getChevronNavLookAndFeel();
PresetPopupLookAndFeel& getPresetPopupLookAndFeel();
PresetDialogLookAndFeel& getPresetDialogLookAndFeel();
