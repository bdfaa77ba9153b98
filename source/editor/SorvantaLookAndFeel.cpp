/*
 * Gives the editor's base look its colours and draws tooltips as rounded panels in the editor's
 * own font. getTooltipBounds and drawTooltip each build the same wrapped layout from the tip text,
 * so the box measured for a tip is the box its text is later drawn into.
 */
#include "editor/SorvantaLookAndFeel.h"

#include "editor/Fonts.h"

#include <cmath>

namespace
{
constexpr float tooltipFontHeight = 12.0f;
constexpr float maxTooltipTextWidth = 400.0f;
constexpr int tooltipPaddingX = 8;
constexpr int tooltipPaddingY = 5;
constexpr float tooltipCorner = 4.0f;

// Long tips wrap into lines of balanced length, left-aligned like the editor's other texts.
juce::TextLayout layoutTooltip(const juce::String& text)
{
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::centredLeft);
    attributed.append(text, SorvantaLookAndFeel::tooltipFont(), SorvantaLookAndFeel::textPrimary);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(attributed, maxTooltipTextWidth);
    return layout;
}
} // namespace

SorvantaLookAndFeel::SorvantaLookAndFeel()
{
    setColour(juce::ResizableWindow::backgroundColourId, backgroundOuter);
    setColour(juce::Label::textColourId, textPrimary);
}

SorvantaLookAndFeel::~SorvantaLookAndFeel() = default;

juce::Font SorvantaLookAndFeel::tooltipFont()
{
    return Fonts::get().regular(tooltipFontHeight);
}

juce::Rectangle<int> SorvantaLookAndFeel::getTooltipBounds(const juce::String& tipText,
                                                           juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltip(tipText);
    const int w = (int)std::ceil(layout.getWidth()) + 2 * tooltipPaddingX;
    const int h = (int)std::ceil(layout.getHeight()) + 2 * tooltipPaddingY;

    // Beside the pointer, on the side of it with more room, and never outside the window.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24;
    // In the parent's lower half the box sits 6 pixels above the pointer, otherwise 6 below;
    // horizontally it starts 24 pixels right of the pointer, or ends 12 pixels left of it in the
    // right half.
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6;
    // Moves the box back inside the parent area, shrinking it only where it is larger than that
    // area.
    return juce::Rectangle<int>(x, y, w, h).constrainedWithin(parentArea);
}

void SorvantaLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = juce::Rectangle<int>(width, height).toFloat();
    g.setColour(backgroundPanel);
    g.fillRoundedRectangle(bounds, tooltipCorner);
    g.setColour(borderIdle);
    // Inset by half a pixel so the 1-pixel stroke lies wholly inside the bounds instead of being
    // half cut off at the edge.
    g.drawRoundedRectangle(bounds.reduced(0.5f), tooltipCorner, 1.0f);

    // Laid out again from the text with the same width limit as getTooltipBounds, then drawn
    // within the same padding.
    layoutTooltip(text).draw(g, bounds.reduced((float)tooltipPaddingX, (float)tooltipPaddingY));
}
