#pragma once

#include "editor/WheelScrollable.h"
#include "editor/controls/AccessibleField.h"
#include "editor/controls/FieldLaw.h"
#include "editor/controls/ParameterHandle.h"
#include "editor/controls/TypedEntry.h"
#include "editor/controls/ValueDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SorvantaAudioProcessor;

// The global tilt panel at the left of the controls row: the pivot frequency on the left half, the tilt
// gain on the right half, and a dot in the header that shows or hides the tilt node on the graph. Both
// values follow the shared value-control conventions (drag, wheel, double-click, typed entry); every
// write is one host change gesture.
//
// Message thread only. Reads its three parameters through their raw values, writes them through the
// parameter objects and keeps no reference to the processor; repaints every 33 ms while no entry is open.
class TiltControl : public juce::Component,
                    public juce::SettableTooltipClient,
                    public WheelScrollable,
                    private juce::Timer
{
public:
    enum Field
    {
        none = 0,
        frequency = 1,
        gain = 2
    };

    static constexpr float headerHeight = 11.0f;
    static constexpr float defaultFrequency = 1000.0f;
    static constexpr float defaultGain = 0.0f;

    explicit TiltControl(SorvantaAudioProcessor& processor);
    ~TiltControl() override;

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

    Field findFieldAt(juce::Point<float> p) const;
    bool isOnNodeSwitch(juce::Point<float> p) const;
    juce::String tooltipAt(juce::Point<float> p) const;
    void beginTextEntry(Field field);
    void commitTextEntry(Field field, const juce::String& text);

    TypedEntry& getTypedEntry() noexcept { return entry; }

private:
    const ParameterHandle& handleFor(Field field) const;
    const FieldLaw& lawFor(Field field) const;
    float frequencyValue() const;
    float gainValue() const;
    bool nodeShown() const;
    void toggleNode();
    void wheelField(Field field, float deltaY);
    void resetField(Field field);
    juce::String valueTextFor(Field field) const;

    void createAccessibleFields();

    ParameterHandle nodeVisibleHandle, frequencyHandle, gainHandle;
    TypedEntry entry{*this, [this](int field, const juce::String& text)
                     {
                         commitTextEntry((Field)field, text);
                     }};
    ValueDrag drag;

    std::unique_ptr<AccessibleField> frequencyField, gainField, nodeField;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TiltControl)
};
