#include "editor/controls/BypassButton.h"

#include "editor/Fonts.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/ButtonFace.h"
#include "editor/controls/PressableAccessibility.h"
#include "processor/PluginProcessor.h"

BypassButton::BypassButton(SorvantaAudioProcessor& processorToControl) : processor(processorToControl)
{
    bypassValue = processor.apvts.getRawParameterValue("bypass");
    bypassParameter = processor.apvts.getParameter("bypass");

    setTooltip("Bypass -- passes audio through unmodified (bands, Tilt, Phase engine, and Output Trim are "
               "all skipped). Click to toggle.");
    setWantsKeyboardFocus(true);
    setTitle("Bypass");
    describe(isOn());
    startTimer(33);
}

BypassButton::~BypassButton()
{
    stopTimer();
}

bool BypassButton::isOn() const noexcept
{
    return ButtonFace::isOn(bypassValue);
}

void BypassButton::toggle()
{
    if (bypassParameter == nullptr)
        return;
    ButtonFace::toggle(bypassParameter, bypassValue);
    repaint();
}

void BypassButton::describe(bool on)
{
    describedOn = on;
    setDescription(on ? onDescription : offDescription);
}

void BypassButton::mouseDown(const juce::MouseEvent&)
{
    focusFromMouse = true;
}

void BypassButton::mouseUp(const juce::MouseEvent& event)
{
    if (ButtonFace::releasedInside(*this, event))
        toggle();
}

bool BypassButton::keyPressed(const juce::KeyPress& key)
{
    if (!ButtonFace::isPressKey(key))
        return false;
    toggle();
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> BypassButton::createAccessibilityHandler()
{
    return std::make_unique<KestranoGUI::PressableAccessibility>(*this, [this] { toggle(); });
}

void BypassButton::timerCallback()
{
    ButtonFace::followFocus(*this, showFocusRing, focusFromMouse);
    if (const bool on = isOn(); on != describedOn)
        describe(on);
    repaint(); // every tick: the host and automation change the parameter without telling the button
}

void BypassButton::paint(juce::Graphics& g)
{
    const bool on = isOn();
    const auto bounds = getLocalBounds().toFloat();
    ButtonFace::paintFramedCaption(g, bounds, on, "BYPASS",
                                   Fonts::get().medium(9.0f).withExtraKerningFactor(0.1f),
                                   on ? SorvantaLookAndFeel::accent : SorvantaLookAndFeel::textMuted);
    if (showFocusRing)
        ButtonFace::paintFocusRing(g, bounds);
}
