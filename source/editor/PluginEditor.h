#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/EQGraphComponent.h"
#include "editor/PlaceholderPanel.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/ValueMagnifier.h"
#include "editor/WheelRedirector.h"
#include "editor/controls/BandStripComponent.h"
#include "editor/controls/PolarityButton.h"
#include "editor/controls/ResetButton.h"
#include "editor/controls/UtilityButtonsRow.h"

#include <atomic>

class SorvantaAudioProcessor;

// The plug-in's window content: header with title and logo, the response graph, the control rows,
// the bypass dimming, and the services (value magnifier, wheel routing) its controls share.
class SorvantaAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int defaultWidth = 900;
    static constexpr int defaultHeight = 560;
    static constexpr int maximumWidth = 1600;
    static constexpr int maximumHeight = 1100;
    static constexpr int timerIntervalMs = 33;

    explicit SorvantaAudioProcessorEditor(SorvantaAudioProcessor& processorToEdit);
    ~SorvantaAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    bool isBypassDimmed() const noexcept { return bypassDimmed; }
    ValueMagnifier& getValueMagnifier() noexcept { return valueMagnifier; }

private:
    static constexpr int margin = 12;
    static constexpr int headerHeight = 52;

    juce::Rectangle<float> logoArea() const;
    void layoutControlsRow(juce::Rectangle<int> row);

    std::atomic<float>* bypassValue = nullptr;
    bool bypassDimmed = false;
    SorvantaAudioProcessor& audioProcessor;
    SorvantaLookAndFeel lookAndFeel;
    juce::Image logo;
    bool aboutOpen = false;
    PlaceholderPanel aboutOverlay{"aboutOverlay"};
    juce::TextButton logoButton;
    PlaceholderPanel updateBadge{"updateBadge"};
    EQGraphComponent graph;
    PlaceholderPanel globalControls{"globalControls"};
    UtilityButtonsRow utilityRow;
    BandStripComponent bandStrip;
    ResetButton resetButton;
    PolarityButton polarityButton;
    ValueMagnifier valueMagnifier;
    PlaceholderPanel outputTrimPanel{"outputTrimPanel"};
    // Built last so every control exists before wheel events are routed to them; destroyed first.
    WheelRedirector wheelRedirector{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SorvantaAudioProcessorEditor)
};
