#pragma once

#include "editor/controls/FocusablePressButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

class SorvantaAudioProcessor;

// A framed caption that switches one on/off parameter: a click released inside, Space or Return, or
// an assistive press; each toggle is one host change gesture. The caption and outline light while the
// parameter is on, and the accessibility description follows it within one tick. Message thread only;
// reads the parameter's raw value, which the host and automation change without telling the button.
class ParameterSwitchButton : public FocusablePressButton
{
public:
    struct Face
    {
        const char* parameterId;
        juce::String title, tooltip, onDescription, offDescription, caption;
        float captionHeight;
    };

    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

protected:
    ParameterSwitchButton(SorvantaAudioProcessor& processor, Face faceToShow);

private:
    bool isOn() const noexcept;
    void press() override;
    void tick() override;
    void describe(bool on);

    const Face face;
    std::atomic<float>* rawValue = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;
    bool describedOn = false;
};
