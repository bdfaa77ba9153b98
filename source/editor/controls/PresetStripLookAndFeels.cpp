/*
 * Draws the preset strip's chevrons, its popup menus, and its alerts and call-out boxes in the
 * editor's flat panel style. Each look-and-feel overrides only the drawing, sizing, font and
 * colour hooks that the framework calls while painting those components. The chevron look takes
 * its direction from the button's text. The popup look caps item width and draws its own tick and
 * submenu marks, and the dialog look sets its colour ids once in its constructor and then draws
 * alerts itself. Each look is handed out by a getter that returns a function-local static, so it
 * is built on the first call and shared by every later caller.
 */
#include "editor/controls/PresetStripLookAndFeels.h"

#include "editor/Fonts.h"

namespace
{
// The column an alert with an icon keeps left of its text (the framework's layout reserves it).
constexpr int kAlertIconColumnWidth = 80;

// The line every drawn mark uses (the menu's tick and arrow, the alert's sign): rounded joins and ends.
void strokeOpenPath(juce::Graphics& g, const juce::Path& path, float thickness)
{
    g.strokePath(
        path, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

// The button's text is never drawn; only a three-point open path centred in the button is. With
// ">" the value d is 1.5, so the path runs from (cx-1.5, cy-5) to (cx+1.5, cy) and back to
// (cx-1.5, cy+5), with its tip pointing right. The pressed state is ignored.
void ChevronNavLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button,
                                           bool shouldDrawButtonAsHighlighted, bool)
{
    const float cx = (float)button.getWidth() * 0.5f;
    const float cy = (float)button.getHeight() * 0.5f;
    // Any text other than exactly ">" gives a negative offset and a chevron pointing left.
    const float d = button.getButtonText() == ">" ? 1.5f : -1.5f;

    juce::Path chevron;
    chevron.startNewSubPath(cx - d, cy - 5.0f);
    chevron.lineTo(cx + d, cy);
    chevron.lineTo(cx - d, cy + 5.0f);

    // When not highlighted, the muted colour at alpha 0xb2 (178 of 255, about 70%) makes the
    // chevron dimmer than when hovered.
    g.setColour(shouldDrawButtonAsHighlighted ? textPrimary : textMuted.withAlpha((juce::uint8)0xb2));
    // Butt ends here, unlike strokeOpenPath's rounded ends, so the chevron's tips stop exactly at
    // its points.
    g.strokePath(chevron,
                 juce::PathStrokeType(1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

PresetPopupLookAndFeel::~PresetPopupLookAndFeel() = default;

void PresetPopupLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                       int standardMenuItemHeight, int& idealWidth,
                                                       int& idealHeight)
{
    SorvantaLookAndFeel::getIdealPopupMenuItemSize(text, isSeparator, standardMenuItemHeight, idealWidth,
                                                   idealHeight);
    // Only the width is clamped; the base class's height stands. A name measuring 500 px is
    // reported as 360, and drawFittedText later squeezes or cuts it to fit.
    idealWidth = juce::jmin(idealWidth, kMaxItemWidth);
}

void PresetPopupLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.fillAll(backgroundPanel);
    g.setColour(borderIdle);
    g.drawRect(0, 0, width, height, 1);
}

void PresetPopupLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                               bool isSeparator, bool isActive, bool isHighlighted,
                                               bool isTicked, bool hasSubMenu, const juce::String& text,
                                               const juce::String&, const juce::Drawable*,
                                               const juce::Colour*)
{
    if (isSeparator)
    {
        // The separator is a one-pixel line across the row's middle, inset 10 px on each side. The
        // jmax keeps its end from falling left of its start when the row is narrower than 20 px.
        const int y = area.getY() + area.getHeight() / 2;
        const int x = area.getX() + 10;
        g.setColour(borderIdle);
        g.drawLine((float)x, (float)y, (float)(x + juce::jmax(area.getWidth() - 20, 0)), (float)y, 1.0f);
        return;
    }

    // Only enabled items get the highlight fill, so a disabled item never looks selectable under
    // the mouse.
    if (isHighlighted && isActive)
    {
        g.setColour(accent.withAlpha((juce::uint8)0x2e));
        g.fillRect(area);
    }

    // The 18 px tick column is taken whether or not the item is ticked, so ticked and unticked
    // names start at the same x. The jmin stops it from taking more than the padded row has.
    auto inner = area.reduced(12, 0);
    const auto tickColumn = inner.removeFromLeft(juce::jmin(inner.getWidth(), 18));
    if (isTicked)
    {
        const float tx = (float)(tickColumn.getX() + tickColumn.getWidth() / 2);
        const float ty = (float)(area.getY() + area.getHeight() / 2);
        juce::Path tick;
        tick.startNewSubPath(tx - 4.0f, ty);
        tick.lineTo(tx - 1.0f, ty + 3.3f);
        tick.lineTo(tx + 4.5f, ty - 4.0f);
        // A ticked but disabled item keeps its tick at alpha 0x66 (40%).
        g.setColour(isActive ? accent : accent.withAlpha((juce::uint8)0x66));
        strokeOpenPath(g, tick, 1.6f);
    }

    if (hasSubMenu)
    {
        // The arrow column is carved off only for items with a submenu, so plain items keep the
        // full width for their text.
        const auto arrowColumn = inner.removeFromRight(juce::jmin(inner.getWidth(), 16));
        const auto centre = arrowColumn.toFloat().getCentre();
        juce::Path arrow;
        arrow.startNewSubPath(centre.x - 3.0f, centre.y - 4.5f);
        arrow.lineTo(centre.x + 3.5f, centre.y);
        arrow.lineTo(centre.x - 3.0f, centre.y + 4.5f);
        g.setColour(isActive ? textMuted : textMuted.withAlpha((juce::uint8)0x80));
        strokeOpenPath(g, arrow, 1.4f);
    }

    g.setColour(isActive ? textPrimary : textMuted.withAlpha((juce::uint8)0x80));
    g.setFont(getPopupMenuFont());
    // One line only: a name wider than inner is squeezed and then cut short rather than wrapped.
    g.drawFittedText(text, inner, juce::Justification::centredLeft, 1);
}

void PresetPopupLookAndFeel::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                        const juce::String& sectionName)
{
    // Headers sit bottom-left with the same 12 px inset as the items, so each header rests just
    // above the names it heads.
    g.setColour(textMuted);
    g.setFont(Fonts::get().medium(10.0f).withExtraKerningFactor(0.05f));
    g.drawFittedText(sectionName, area.reduced(12, 0), juce::Justification::bottomLeft, 1);
}

juce::Font PresetPopupLookAndFeel::getPopupMenuFont()
{
    return Fonts::get().regular(12.5f);
}

PresetDialogLookAndFeel::PresetDialogLookAndFeel()
{
    setColour(juce::AlertWindow::backgroundColourId, backgroundPanel);
    setColour(juce::AlertWindow::textColourId, textPrimary);
    setColour(juce::AlertWindow::outlineColourId, borderIdle);
    setColour(juce::TextButton::buttonColourId, backgroundPanel);
    setColour(juce::TextButton::buttonOnColourId, backgroundPanel);
    setColour(juce::TextButton::textColourOnId, textPrimary);
    setColour(juce::TextButton::textColourOffId, textPrimary);
    setColour(juce::ComboBox::outlineColourId, borderIdle); // the outline of the alerts' buttons
}

PresetDialogLookAndFeel::~PresetDialogLookAndFeel() = default;

juce::Font PresetDialogLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return Fonts::get().medium(13.0f);
}

juce::Font PresetDialogLookAndFeel::getAlertWindowTitleFont()
{
    return Fonts::get().medium(15.0f);
}

juce::Font PresetDialogLookAndFeel::getAlertWindowMessageFont()
{
    return Fonts::get().regular(13.0f);
}

juce::Font PresetDialogLookAndFeel::getAlertWindowFont()
{
    return Fonts::get().regular(13.0f);
}

// drawAlertBox also reads this height to keep the text clear of the button row.
int PresetDialogLookAndFeel::getAlertWindowButtonHeight()
{
    return 28;
}

// The framework's textArea is ignored. The text is laid out from y = 30, and its height leaves
// room for the 28 px button row plus 20 px. For a 200 px tall alert that gives 200 - 28 - 20 = 152
// px, shifted right by 80 px when an icon is shown.
void PresetDialogLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                           const juce::Rectangle<int>&, juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds();
    g.fillAll(alert.findColour(juce::AlertWindow::backgroundColourId));
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    g.drawRect(bounds, 1);

    const auto type = alert.getAlertType();
    int iconSpace = 0;
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        iconSpace = kAlertIconColumnWidth;
        // For a 32x28 box at (24, 24), the apex of the triangle is at (40, 24) and its base runs
        // from (24, 52) to (56, 52), well inside the 80 px icon column.
        const juce::Rectangle<float> sign(24.0f, 24.0f, 32.0f, 28.0f);
        juce::Path triangle;
        triangle.addTriangle(sign.getCentreX(), sign.getY(), sign.getRight(), sign.getBottom(), sign.getX(),
                             sign.getBottom());
        g.setColour(type == juce::MessageBoxIconType::WarningIcon ? clipWarning : accent);
        strokeOpenPath(g, triangle.createPathWithRoundedCorners(2.0f), 1.5f);
        g.setFont(Fonts::get().medium(15.0f));
        // "!" marks a warning, "i" an info alert and "?" any other icon type. Trimming 9 px from
        // the top lowers the letter into the triangle's wider part.
        g.drawText(type == juce::MessageBoxIconType::WarningIcon ? "!"
                   : type == juce::MessageBoxIconType::InfoIcon  ? "i"
                                                                 : "?",
                   sign.withTrimmedTop(9.0f), juce::Justification::centred);
    }

    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    textLayout.draw(g, juce::Rectangle<int>(bounds.getX() + iconSpace, 30, bounds.getWidth(),
                                            bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                           .toFloat());
}

void PresetDialogLookAndFeel::drawCallOutBoxBackground(juce::CallOutBox&, juce::Graphics& g,
                                                       const juce::Path& path, juce::Image&)
{
    // Fills the outline path the framework gives, then strokes it at 1 px with mitered joins. The
    // cached image is not used.
    g.setColour(backgroundPanel);
    g.fillPath(path);
    g.setColour(borderIdle);
    g.strokePath(path, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

ChevronNavLookAndFeel& getChevronNavLookAndFeel()
{
    // Constructed on the first call (C++ guarantees only one thread does it) and destroyed at
    // static destruction.
    static ChevronNavLookAndFeel instance;
    return instance;
}

PresetPopupLookAndFeel& getPresetPopupLookAndFeel()
{
    static PresetPopupLookAndFeel instance;
    return instance;
}

PresetDialogLookAndFeel& getPresetDialogLookAndFeel()
{
    static PresetDialogLookAndFeel instance;
    return instance;
}
