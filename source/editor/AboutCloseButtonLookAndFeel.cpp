/*
 * A look-and-feel for a text button: a filled rounded face whose border turns to the accent colour
 * and grows thicker while hovered or pressed, with the shared caption font and brighter text when
 * lit.
 */
#include "editor/AboutCloseButtonLookAndFeel.h"

#include "editor/controls/ButtonFace.h"

namespace
{
constexpr float cornerSize = 4.0f;
} // namespace

AboutCloseButtonLookAndFeel::~AboutCloseButtonLookAndFeel() = default;

void AboutCloseButtonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                       const juce::Colour& backgroundColour, bool highlighted,
                                                       bool down)
{
    const auto face = button.getLocalBounds().toFloat();
    g.setColour(backgroundColour);
    g.fillRoundedRectangle(face, cornerSize);
    const bool lit = highlighted || down;
    g.setColour(lit ? accent : borderIdle);
    // The half-pixel inset keeps a one-pixel stroke on whole pixels inside the face.
    g.drawRoundedRectangle(face.reduced(0.5f), cornerSize, lit ? 1.5f : 1.0f);
}

juce::Font AboutCloseButtonLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return ButtonFace::captionFont();
}

void AboutCloseButtonLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button,
                                                 bool highlighted, bool down)
{
    g.setColour(highlighted || down ? textPrimary : button.findColour(juce::TextButton::textColourOffId));
    // Taking the font through getTextButtonFont keeps the drawn text in step with any override of
    // that method.
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}
