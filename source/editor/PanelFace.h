#pragma once

#include <juce_graphics/juce_graphics.h>

// The face the editor's panels share: `area` filled in SorvantaLookAndFeel::backgroundPanel with rounded
// corners, and a 1 px outline drawn half a pixel inside it, so the line lands on whole pixels. Any
// thread that owns `g`.
void paintPanelFace(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour outline,
                    float cornerSize = 6.0f);
