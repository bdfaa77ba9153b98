/*
 * Ties a framed on/off caption to one parameter, looked up by the face's ID. The raw value drives
 * painting and the accessibility description, and presses toggle the value through the parameter
 * object. describedOn caches the last description, so tick rewrites it only when host or
 * automation has changed the raw value under the button.
 */
#include "editor/controls/ParameterSwitchButton.h"

#include "editor/Fonts.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/ButtonFace.h"
#include "processor/PluginProcessor.h"

ParameterSwitchButton::ParameterSwitchButton(SorvantaAudioProcessor& processor, Face faceToShow)
    : FocusablePressButton(faceToShow.title), face(std::move(faceToShow))
{
    // Either pointer may be null for an unknown ID; press then returns without doing anything.
    rawValue = processor.apvts.getRawParameterValue(face.parameterId);
    parameter = processor.apvts.getParameter(face.parameterId);
    setTooltip(face.tooltip);
    // Seeds describedOn with the real starting state, so the first tick has something accurate to
    // compare against.
    describe(isOn());
}

bool ParameterSwitchButton::isOn() const noexcept
{
    return ButtonFace::isOn(rawValue);
}

void ParameterSwitchButton::press()
{
    if (parameter == nullptr)
        return;
    ButtonFace::toggle(parameter, rawValue);
    repaint();
}

void ParameterSwitchButton::tick()
{
    if (const bool on = isOn(); on != describedOn)
        describe(on);
}

void ParameterSwitchButton::describe(bool on)
{
    describedOn = on;
    setDescription(on ? face.onDescription : face.offDescription);
}

void ParameterSwitchButton::mouseUp(const juce::MouseEvent& event)
{
    if (ButtonFace::releasedInside(*this, event))
        press();
}

void ParameterSwitchButton::paint(juce::Graphics& g)
{
    const bool on = isOn();
    const auto bounds = getLocalBounds().toFloat();
    ButtonFace::paintFramedCaption(g, bounds, on, face.caption,
                                   Fonts::get().medium(face.captionHeight).withExtraKerningFactor(0.1f),
                                   on ? SorvantaLookAndFeel::accent : SorvantaLookAndFeel::textMuted);
    paintFocusRingIfShown(g, bounds);
}
