#include "editor/controls/ResetButton.h"

#include "editor/Fonts.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/ButtonFace.h"
#include "editor/controls/PressableAccessibility.h"
#include "processor/PluginProcessor.h"

#include <utility>
#include <vector>

namespace
{
// Every value the reset writes, in the order it writes them.
std::vector<std::pair<juce::String, float>> resetTargets()
{
    std::vector<std::pair<juce::String, float>> targets;
    for (int band = 1; band <= SorvantaAudioProcessor::kNumBands; ++band)
    {
        targets.emplace_back(SorvantaParams::bandFreq(band), kDefaultBandFrequencies[(size_t)(band - 1)]);
        targets.emplace_back(SorvantaParams::bandGain(band), SorvantaDSP::kDefaultBandGainDb);
        targets.emplace_back(SorvantaParams::bandQ(band), SorvantaDSP::kDefaultBandQ);
    }
    targets.emplace_back("tiltFreq", 1000.0f);
    targets.emplace_back("tiltGain", 0.0f);
    targets.emplace_back("phaseMode", (float)SorvantaDSP::Minimum);
    targets.emplace_back("quality", 0.0f);
    targets.emplace_back("contour", 0.0f);
    targets.emplace_back("outputTrim", 0.0f);
    return targets;
}
} // namespace

ResetButton::ResetButton(SorvantaAudioProcessor& processorToControl) : processor(processorToControl)
{
    setTooltip("Double-click to reset everything: all 6 bands' Freq/Gain/Q, Tilt, Phase, Quality, Contour, "
               "and Output Trim. Band Type/Mode are untouched.");
    setWantsKeyboardFocus(true);
    setTitle("Reset");
    setDescription(getTooltip());
    startTimer(33);
}

ResetButton::~ResetButton()
{
    stopTimer();
}

void ResetButton::mouseDown(const juce::MouseEvent&)
{
    focusFromMouse = true;
}

void ResetButton::mouseDoubleClick(const juce::MouseEvent&)
{
    press();
}

bool ResetButton::keyPressed(const juce::KeyPress& key)
{
    if (!ButtonFace::isPressKey(key))
        return false;
    press();
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> ResetButton::createAccessibilityHandler()
{
    return std::make_unique<KestranoGUI::PressableAccessibility>(*this, [this] { press(); });
}

void ResetButton::press()
{
    flashUntilMs = juce::Time::getMillisecondCounterHiRes() + ButtonFace::pressFlashMs;
    repaint();
    resetAll();
}

void ResetButton::resetAll()
{
    // Captures the processor, not the button: the change may run after the editor has closed.
    auto& target = processor;
    target.requestDuckedStateChange(
        [&target]
        {
            target.performAsSingleUndoStep({},
                                           [&target]
                                           {
                                               for (const auto& [id, value] : resetTargets())
                                                   if (auto* parameter = target.apvts.getParameter(id))
                                                   {
                                                       parameter->beginChangeGesture();
                                                       parameter->setValueNotifyingHost(
                                                           parameter->convertTo0to1(value));
                                                       parameter->endChangeGesture();
                                                   }
                                           });
        });
}

bool ResetButton::isFlashing() const noexcept
{
    return flashUntilMs > juce::Time::getMillisecondCounterHiRes();
}

void ResetButton::timerCallback()
{
    ButtonFace::followFocus(*this, showFocusRing, focusFromMouse);
    repaint(); // ends the flash on time
}

void ResetButton::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    ButtonFace::paintFramedCaption(g, bounds, isFlashing(), "RESET",
                                   Fonts::get().medium(9.0f).withExtraKerningFactor(0.1f),
                                   SorvantaLookAndFeel::textMuted);
    if (showFocusRing)
        ButtonFace::paintFocusRing(g, bounds);
}
