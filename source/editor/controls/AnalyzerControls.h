#pragma once

#include "editor/WheelScrollable.h"
#include "editor/controls/AccessibleField.h"
#include "editor/controls/ChoiceSelector.h"
#include "editor/controls/ParameterHandle.h"
#include "editor/controls/TypedEntry.h"
#include "editor/controls/ValueDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SorvantaAudioProcessor;

// The small panel in the graph's top-right corner that sets how the graph draws the analyzer: which
// spectra (a segmented switch), the trace opacity (a value field shown and typed as a percentage, with
// the shared drag, wheel, double-click and typed-entry conventions) and the peak-hold envelope, which a
// dot cycles off, pink, blue. Every write is one host change gesture; the graph reads the parameters.
//
// Message thread only. Reads through the parameters' raw values; repaints every 33 ms while no entry is
// open.
class AnalyzerControls : public juce::Component,
                         public juce::SettableTooltipClient,
                         public WheelScrollable,
                         private juce::Timer
{
public:
    enum class Area
    {
        none,
        peakHoldDot,
        opacityRow
    };

    static constexpr float defaultOpacity = 0.15f;
    static constexpr int peakHoldPink = 1;

    explicit AnalyzerControls(SorvantaAudioProcessor& processor);
    ~AnalyzerControls() override;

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

    // The opacity row includes the dot; the dot is tested first.
    Area areaAt(juce::Point<float> p) const;
    juce::String tooltipAt(juce::Point<float> p) const;
    void beginTextEntry();
    void commitTextEntry(const juce::String& text);

    ChoiceSelector& getModeSelector() noexcept { return modeSelector; }
    TypedEntry& getTypedEntry() noexcept { return entry; }

private:
    static constexpr int opacityField = 1;

    float rowHeight() const;
    float rowTop() const;
    juce::Rectangle<float> dotArea() const;
    float opacityValue() const;
    int peakHoldValue() const;
    juce::String opacityText() const;
    juce::String peakHoldText() const;
    void cyclePeakHold();
    void stepOpacity(float deltaY);

    void createAccessibleFields();

    ChoiceSelector modeSelector;
    ParameterHandle opacityHandle, peakHoldHandle;
    TypedEntry entry{*this, [this](int, const juce::String& text)
                     {
                         commitTextEntry(text);
                     }};
    ValueDrag drag;

    std::unique_ptr<AccessibleField> peakHoldField, opacityAccessibleField;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AnalyzerControls)
};
