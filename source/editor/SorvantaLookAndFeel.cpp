#include "editor/SorvantaLookAndFeel.h"

SorvantaLookAndFeel::SorvantaLookAndFeel()
{
    setColour(juce::ResizableWindow::backgroundColourId, backgroundOuter);
    setColour(juce::Label::textColourId, textPrimary);
}

SorvantaLookAndFeel::~SorvantaLookAndFeel() = default;
