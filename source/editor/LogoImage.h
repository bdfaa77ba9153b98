#pragma once

#include <juce_graphics/juce_graphics.h>

// The compiled-in header logo, decoded; an invalid image when the data cannot be decoded.
juce::Image loadLogoImage();
