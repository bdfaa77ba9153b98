#pragma once

#include <juce_graphics/juce_graphics.h>

// The maker's palette shared by all its products. Several values coincide with the look-and-feel's
// colours, but the two sets are kept apart so either can change without touching the other.
struct KestranoGUIPalette
{
    static inline const juce::Colour background{0xff0a0a0a};
    static inline const juce::Colour panel{0xff101010};
    static inline const juce::Colour border{0xff262626};
    static inline const juce::Colour accent{0xff3d7ce0};
    static inline const juce::Colour clipWarning{0xffd84a4a};
    static inline const juce::Colour brandPink{0xffffe0ff};
    static inline const juce::Colour brandCyan{0xffb8f8ff};
    static inline const juce::Colour textPrimary{0xffe8e8e5};
    static inline const juce::Colour textMuted{0xff6e6e6c};
    static inline const juce::Colour raisedSurface{0xff1a1b1c};
    static inline const juce::Colour textDim{0xff707070};
};
