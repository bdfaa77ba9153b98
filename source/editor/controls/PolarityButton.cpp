#include "editor/controls/PolarityButton.h"

#include "editor/Fonts.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/ButtonFace.h"
#include "editor/controls/PressableAccessibility.h"
#include "processor/PluginProcessor.h"

PolarityButton::PolarityButton(SorvantaAudioProcessor& processorToControl) : processor(processorToControl)
{
    polarityValue = processor.apvts.getRawParameterValue("polarity");
    polarityParameter = processor.apvts.getParameter("polarity");
    setTooltip("Polarity -- inverts the output signal. Click to toggle.");
    setWantsKeyboardFocus(true);
    setTitle("Polarity");
    describe(isInverted());
    startTimer(33);
}

PolarityButton::~PolarityButton()
{
    stopTimer();
}

bool PolarityButton::isInverted() const noexcept
{
    return ButtonFace::isOn(polarityValue);
}

void PolarityButton::toggle()
{
    if (polarityParameter == nullptr)
        return;
    ButtonFace::toggle(polarityParameter, polarityValue);
    repaint();
}

void PolarityButton::describe(bool inverted)
{
    describedInverted = inverted;
    setDescription(inverted ? invertedDescription : normalDescription);
}

void PolarityButton::mouseDown(const juce::MouseEvent&)
{
    focusFromMouse = true;
}

void PolarityButton::mouseUp(const juce::MouseEvent& event)
{
    if (ButtonFace::releasedInside(*this, event))
        toggle();
}

bool PolarityButton::keyPressed(const juce::KeyPress& key)
{
    if (!ButtonFace::isPressKey(key))
        return false;
    toggle();
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> PolarityButton::createAccessibilityHandler()
{
    return std::make_unique<KestranoGUI::PressableAccessibility>(*this, [this] { toggle(); });
}

void PolarityButton::timerCallback()
{
    ButtonFace::followFocus(*this, showFocusRing, focusFromMouse);
    if (const bool inverted = isInverted(); inverted != describedInverted)
        describe(inverted);
    repaint(); // every tick: the host and automation change the parameter without telling the button
}

void PolarityButton::paint(juce::Graphics& g)
{
    const bool on = isInverted();
    const auto bounds = getLocalBounds().toFloat();
    ButtonFace::paintFramedCaption(g, bounds, on, juce::String::charToString(0x00d8),
                                   Fonts::get().medium(11.0f).withExtraKerningFactor(0.1f),
                                   on ? SorvantaLookAndFeel::accent : SorvantaLookAndFeel::textMuted);
    if (showFocusRing)
        ButtonFace::paintFocusRing(g, bounds);
}
