#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look every panel of the editor starts from: the framework's version-4 drawing with this
// product's colours, and tooltips drawn as the editor's own panels in its own typeface. Derived
// look-and-feels override more drawing. Message thread only.
class SorvantaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SorvantaLookAndFeel();
    ~SorvantaLookAndFeel() override;

    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

    static juce::Font tooltipFont();

    static inline const juce::Colour backgroundOuter{0xff0a0a0a};
    static inline const juce::Colour backgroundPanel{0xff101010};
    static inline const juce::Colour borderIdle{0xff262626};
    static inline const juce::Colour textPrimary{0xffe8e8e5};
    static inline const juce::Colour textMuted{0xff6e6e6c};
    static inline const juce::Colour accent{0xff3d7ce0};
    static inline const juce::Colour clipWarning{0xffd84a4a};
    static inline const juce::Colour tiltNode{0xffffe0ff};
    static inline const juce::Colour analyzerTrace{0xffffffff};
    static inline const juce::Colour meterNearClip{0xfff0b8b8};
};
