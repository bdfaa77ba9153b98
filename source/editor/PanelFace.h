#pragma once

#include <juce_graphics/juce_graphics.h>

// The face the editor's panels and buttons share: `area` filled in SorvantaLookAndFeel::backgroundPanel
// with rounded corners, and an outline centred half a pixel inside it, so a 1 px line lands on whole
// pixels. Any thread that owns `g`.
void paintPanelFace(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour outline,
                    float cornerSize = 6.0f, float outlineThickness = 1.0f);
