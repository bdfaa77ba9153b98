#pragma once

#include "editor/WheelScrollable.h"
#include "editor/controls/AccessibleField.h"
#include "editor/controls/OutputMeter.h"
#include "editor/controls/ParameterHandle.h"
#include "editor/controls/TypedEntry.h"
#include "editor/controls/ValueDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SorvantaAudioProcessor;
class ValueMagnifier;

// The narrow column right of the graph: the Auto Gain toggle, the output trim field and the output peak
// meter. The trim follows the shared value-control conventions (drag, wheel, double-click to 0 dB,
// typed entry) and shows its value in the editor's magnifier while it is adjusted; the toggle switches
// on release, wherever the pointer is then. Every write is one host change gesture.
//
// Message thread only. The meter reads the analyzer's published output peaks (atomics) on its 33 ms
// timer and never touches audio; the parameters are read through their raw values.
class OutputTrimPanel : public juce::Component,
                        public juce::SettableTooltipClient,
                        public WheelScrollable,
                        private juce::Timer
{
public:
    static constexpr int timerIntervalMs = 33;

    OutputTrimPanel(SorvantaAudioProcessor& processor, ValueMagnifier& magnifier);
    ~OutputTrimPanel() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void handleWheelScroll(juce::Point<float> position, const juce::MouseWheelDetails& wheel) override;
    void timerCallback() override;
    juce::String getTooltip() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // "+0.0 dB", "-12.5 dB"; -3.25 dB reads "-3.2 dB" (an exact half rounds to the even digit).
    static juce::String formatTrimText(float db);

    void beginTextEntry();
    void commitTextEntry(const juce::String& text);

    juce::String tooltipAt(juce::Point<float> p) const;
    TypedEntry& getTypedEntry() noexcept { return entry; }

    // Areas in the panel's coordinates.
    juce::Rectangle<float> toggleArea() const;
    juce::Rectangle<float> trimFieldArea() const;
    juce::Rectangle<float> meterArea() const;

private:
    enum class Press
    {
        none,
        trimField,
        autoGainToggle
    };

    float controlBlockHeight() const;
    juce::Rectangle<float> labelArea() const;
    juce::Rectangle<float> valueArea() const;
    juce::Rectangle<int> entryBounds() const;

    float trimDb() const;
    bool autoGainOn() const;
    void toggleAutoGain();
    void stepTrim(float deltaY);
    void showTrimInMagnifier();
    OutputMeter::Levels readOutputLevels() const;

    void createAccessibleFields();
    void layoutAccessibleFields();

    SorvantaAudioProcessor& processor;
    ValueMagnifier& magnifier;
    ParameterHandle autoGainHandle, trimHandle;
    TypedEntry entry{*this, [this](int, const juce::String& text)
                     {
                         commitTextEntry(text);
                     }};
    ValueDrag drag;
    Press pressMode = Press::none;
    OutputMeter meter;

    std::unique_ptr<AccessibleField> autoGainField, trimField;
    class MeterReadout;
    std::unique_ptr<MeterReadout> meterReadout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OutputTrimPanel)
};
