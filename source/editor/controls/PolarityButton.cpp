#include "editor/controls/PolarityButton.h"

#include "editor/Fonts.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/ButtonFace.h"
#include "processor/PluginProcessor.h"

PolarityButton::PolarityButton(SorvantaAudioProcessor& processorToControl) : processor(processorToControl)
{
    polarityValue = processor.apvts.getRawParameterValue("polarity");
    polarityParameter = processor.apvts.getParameter("polarity");
    setTooltip("Polarity -- inverts the output signal. Click to toggle.");
    startTimer(33);
}

PolarityButton::~PolarityButton()
{
    stopTimer();
}

void PolarityButton::mouseUp(const juce::MouseEvent& event)
{
    if (polarityParameter != nullptr && ButtonFace::releasedInside(*this, event))
    {
        ButtonFace::toggle(polarityParameter, polarityValue);
        repaint();
    }
}

void PolarityButton::timerCallback()
{
    repaint();
}

void PolarityButton::paint(juce::Graphics& g)
{
    const bool on = ButtonFace::isOn(polarityValue);
    ButtonFace::paintFramedCaption(g, getLocalBounds().toFloat(), on, juce::String::charToString(0x00d8),
                                   Fonts::get().medium(11.0f).withExtraKerningFactor(0.1f),
                                   on ? SorvantaLookAndFeel::accent : SorvantaLookAndFeel::textMuted);
}
