/*
 * Implements the reset button. A double-click, a key or an assistive press flashes the face and
 * hands the reset to the processor. The processor later writes a fixed list of default values
 * inside one undo step. resetTargets builds that list and writeResetTargets writes it as host
 * gestures. paint shows the flash until the stored deadline passes.
 */
#include "editor/controls/ResetButton.h"

#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/ButtonFace.h"
#include "processor/PluginProcessor.h"

#include <utility>
#include <vector>

namespace
{
// Every value the reset writes, in the order it writes them.
std::vector<std::pair<juce::String, float>> resetTargets()
{
    std::vector<std::pair<juce::String, float>> targets;
    // Bands are numbered from 1, so band 1 reads kDefaultBandFrequencies[0], and the array needs
    // at least kNumBands entries.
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

// Each value as one host change gesture, also where it already holds it.
void writeResetTargets(SorvantaAudioProcessor& processor)
{
    for (const auto& [id, value] : resetTargets())
    {
        // An ID with no parameter is skipped, and the rest of the list is still written.
        if (auto* parameter = processor.apvts.getParameter(id))
        {
            parameter->beginChangeGesture();
            // The targets are plain values; convertTo0to1 maps each one through the parameter's
            // range into the normalised value the host call takes.
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
            parameter->endChangeGesture();
        }
    }
}
} // namespace

ResetButton::ResetButton(SorvantaAudioProcessor& processorToControl)
    : FocusablePressButton("Reset"), processor(processorToControl)
{
    setTooltip("Double-click to reset everything: all 6 bands' Freq/Gain/Q, Tilt, Phase, Quality, Contour, "
               "and Output Trim. Band Type/Mode are untouched.");
    setDescription(getTooltip());
}

void ResetButton::mouseDoubleClick(const juce::MouseEvent&)
{
    press();
}

void ResetButton::press()
{
    // The flash lasts pressFlashMs from now on the high-resolution counter, and isFlashing
    // compares against that deadline.
    flashUntilMs = juce::Time::getMillisecondCounterHiRes() + ButtonFace::pressFlashMs;
    repaint();
    resetAll();
}

void ResetButton::resetAll()
{
    // Captures the processor, not the button: the change may run after the editor has closed.
    auto& target = processor;
    target.requestDuckedStateChange(
        [&target] { target.performAsSingleUndoStep({}, [&target] { writeResetTargets(target); }); });
}

bool ResetButton::isFlashing() const noexcept
{
    return flashUntilMs > juce::Time::getMillisecondCounterHiRes();
}

void ResetButton::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    ButtonFace::paintFramedCaption(g, bounds, isFlashing(), "RESET", ButtonFace::captionFont(),
                                   SorvantaLookAndFeel::textMuted);
    paintFocusRingIfShown(g, bounds);
}
