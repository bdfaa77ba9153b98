#pragma once

#include "editor/SorvantaLookAndFeel.h"

// The About card's "CLOSE" button drawn as the editor's own buttons are: a rounded face in the
// button's colour with an idle outline that lights in the accent colour under the mouse, and a
// spaced caption in the editor's typeface. Message thread only.
class AboutCloseButtonLookAndFeel : public SorvantaLookAndFeel
{
public:
    ~AboutCloseButtonLookAndFeel() override;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
};
