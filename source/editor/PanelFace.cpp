/*
 * Fills a rounded rectangle in the panel background colour, then strokes the given outline colour
 * over it.
 */
#include "editor/PanelFace.h"

#include "editor/SorvantaLookAndFeel.h"

void paintPanelFace(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour outline, float cornerSize,
                    float outlineThickness)
{
    g.setColour(SorvantaLookAndFeel::backgroundPanel);
    g.fillRoundedRectangle(area, cornerSize);
    g.setColour(outline);
    // Drawn second, so the outline covers the fill's edge.
    g.drawRoundedRectangle(area.reduced(0.5f), cornerSize, outlineThickness);
}
