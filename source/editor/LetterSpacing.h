#pragma once

#include <juce_core/juce_core.h>

// Spreads a caption out for display: one space between letters, two between words.
juce::String letterSpaced(const juce::String& text);
