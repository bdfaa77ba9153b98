#pragma once

#include "editor/WheelScrollable.h"
#include "editor/controls/AccessibleField.h"
#include "editor/controls/AuditionSwitch.h"
#include "editor/controls/FieldLaw.h"
#include "editor/controls/ParameterHandle.h"
#include "editor/controls/TypedEntry.h"
#include "editor/controls/ValueDrag.h"
#include "processor/BandParameterView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class SorvantaAudioProcessor;

// One band's card under the graph: its audition switch (tap to audition, hold or drag to isolate and
// sweep), filter type (bands 1 and 6), routing, frequency, gain or slope, and, while the band is
// selected, its Q. Values follow the shared value-control conventions (drag, wheel, double-click,
// typed entry); every write is one host change gesture.
//
// Message thread only. Reads the band's parameters through their raw values and writes them through
// the parameter objects; the isolate is handed to the audio thread by exchanging
// SorvantaAudioProcessor::isolatedBand. The band strip owns the cards and sets which one is selected.
class BandCard : public juce::Component,
                 public juce::SettableTooltipClient,
                 public WheelScrollable,
                 private juce::Timer
{
public:
    enum Field
    {
        none = 0,
        type = 1,
        routing = 2,
        frequency = 3,
        gain = 4,
        q = 5,
        slope = 6,
        audition = 7
    };

    static constexpr int cardHeight = 84;
    static constexpr int collapsedHeight = 62;

    BandCard(SorvantaAudioProcessor& processor, int band);
    ~BandCard() override;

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
    // The keyboard entering the card selects its band, as a click does, so its Q row is there for the
    // next Tab.
    void focusOfChildComponentChanged(FocusChangeType cause) override;

    Field findFieldAt(juce::Point<float> p) const;
    juce::String tooltipAt(juce::Point<float> p) const;
    void beginTextEntry(Field field);
    void commitTextEntry(Field field, const juce::String& text);

    // Set by the strip only. Losing the selection closes an open entry without committing it.
    void setSelected(bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }
    int getBand() const noexcept { return band; }
    TypedEntry& getTypedEntry() noexcept { return entry; }
    bool isIsolating() const noexcept { return auditionSwitch.isIsolating(); }

    // Set by the strip; called at the start of every press on the card and when the keyboard enters it.
    std::function<void()> onSelect;

private:
    const BandParameterView& view() const noexcept { return bands[(size_t)(band - 1)]; }
    bool hasSlopeRow() const;
    bool qInactive() const;

    const ParameterHandle* handleFor(Field field) const;
    FieldLaw lawFor(Field field) const;
    bool takesValueEdits(Field field) const;

    void tapType();
    void tapRouting();
    void tapSlope();
    void toggleAudition();
    void pressAudition(float y);
    void startIsolate();
    void sweepFrequency(float y);
    void releaseAudition();
    void handBackIsolate();
    // Ends what an earlier press left open when its release never arrived: an isolate and its sweep
    // gesture, or a value drag's gesture. A press that was still a tap does nothing.
    void endUnfinishedPress();
    void wheelField(Field field, float deltaY);

    void paintHeader(juce::Graphics& g, juce::Colour valueColour) const;
    void paintAuditionBox(juce::Graphics& g) const;
    void paintValueRow(juce::Graphics& g, int y, const juce::String& label, const juce::String& value,
                       juce::Colour colour) const;

    juce::StringArray typeLabels() const;
    juce::String typeLabel() const;
    juce::String routingLabel() const;
    juce::String valueTextFor(Field field) const;

    void createAccessibleFields();
    void layoutAccessibleFields();

    SorvantaAudioProcessor& processor;
    const int band;
    // Read through the shared band views (all six, for the audition dimming), written through the handles.
    AllBandParameters bands;
    ParameterHandle typeHandle, modeHandle, frequencyHandle, gainHandle, qHandle, slopeHandle, auditionHandle;
    bool selected = false;
    TypedEntry entry{*this, [this](int field, const juce::String& text)
                     {
                         commitTextEntry((Field)field, text);
                     }};
    ValueDrag drag;
    double routingFlashUntil = 0.0;
    AuditionSwitch auditionSwitch;
    float sweepStartFrequency = 0.0f;
    bool sweepGestureOpen = false;

    std::array<std::unique_ptr<AccessibleField>, 8> accessibleFields;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BandCard)
};
