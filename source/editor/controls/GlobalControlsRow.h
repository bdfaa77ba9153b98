#pragma once

#include "editor/controls/ChoiceSelector.h"
#include "editor/controls/TiltControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class SorvantaAudioProcessor;

// The row under the response graph: the tilt panel, then the phase-mode, quality and contour switches.
// Quality is oversampling of the minimum-phase path only, so the row shows the quality switch as fixed
// whenever the phase mode is "Natural" or "Linear"; the quality parameter keeps its value meanwhile.
//
// Message thread only. Polls "phaseMode" through its raw value every 33 ms.
class GlobalControlsRow : public juce::Component, private juce::Timer
{
public:
    explicit GlobalControlsRow(SorvantaAudioProcessor& processor);
    ~GlobalControlsRow() override;

    void resized() override;
    void timerCallback() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    TiltControl& getTiltControl() noexcept { return tiltControl; }
    ChoiceSelector& getPhaseModeSelector() noexcept { return phaseModeSelector; }
    ChoiceSelector& getQualitySelector() noexcept { return qualitySelector; }
    ChoiceSelector& getContourSelector() noexcept { return contourSelector; }

private:
    std::atomic<float>* phaseModeValue = nullptr;
    TiltControl tiltControl;
    ChoiceSelector phaseModeSelector;
    ChoiceSelector qualitySelector;
    ChoiceSelector contourSelector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GlobalControlsRow)
};
