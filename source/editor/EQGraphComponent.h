#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EQGraphInteraction.h"
#include "editor/EQGraphPainter.h"
#include "editor/EQGraphParameters.h"
#include "editor/EQGraphPlot.h"
#include "editor/WheelScrollable.h"
#include "editor/controls/AnalyzerControls.h"

class SorvantaAudioProcessor;

// The response graph: log-frequency plot with the analyzer spectra, the peak hold, the combined
// response of all bands and the tilt, a node per band, the tilt diamond and a value read-out
// (drawn by EQGraphPainter). Repaints itself every 33 ms; everything it shows is polled from the
// processor. It is also the main editing surface (EQGraphInteraction): nodes, Q ticks and the tilt
// diamond are dragged, double-clicked and scrolled. The selected band is shared with the band strip.
//
// Message thread only.
class EQGraphComponent : public juce::Component,
                         public juce::SettableTooltipClient,
                         public WheelScrollable,
                         private juce::Timer
{
public:
    static constexpr int numBands = EQGraphPainter::numBands;

    using BandNode = EQGraphPainter::BandNode;
    using Bins = EQGraphPainter::Bins;

    explicit EQGraphComponent(SorvantaAudioProcessor& processor);
    ~EQGraphComponent() override;

    void mouseMove(const juce::MouseEvent& e) override;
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

    // Hit tests against the positions the last paint drew (see EQGraphInteraction).
    int findNodeAt(juce::Point<float> p) const { return interaction.findNodeAt(p); }
    int findQHandleAt(juce::Point<float> p) const { return interaction.findQHandleAt(p); }
    bool isOnTiltNode(juce::Point<float> p) const { return interaction.isOnTiltNode(p); }
    juce::String tooltipAt(juce::Point<float> p) const { return interaction.tooltipAt(p); }
    // What a screen reader reads for the graph: the selected band's settings.
    juce::String describeSelection() const;

    const BandNode& getBandNode(int bandIndex) const { return painter.getBandNode(bandIndex); }
    juce::Point<float> getTiltNodePosition() const noexcept { return painter.getTiltNodePosition(); }
    const Bins& getHeldSpectrum() const noexcept { return painter.getHeldSpectrum(); }

    // Plot mapping, in this component's coordinates.
    float xForFrequency(float frequency) const noexcept { return plot().xForFrequency(frequency); }
    float yForGain(float gainDb) const noexcept { return plot().yForGain(gainDb); }
    float yForAnalyzerDb(float levelDb) const noexcept { return plot().yForAnalyzerDb(levelDb); }

    template <typename Reader> static void readSpectrumOrFloor(Bins& bins, Reader&& read)
    {
        EQGraphPainter::readSpectrumOrFloor(bins, std::forward<Reader>(read));
    }

    // Shared with the band strip: 0-based, -1 for none.
    int selectedBand = -1;

private:
    EQGraphPlot plot() const noexcept { return {getWidth(), getHeight()}; }

    SorvantaAudioProcessor& processor;
    EQGraphParameters parameters;
    EQGraphPainter painter{processor, parameters};
    EQGraphInteraction interaction{parameters, painter, selectedBand};
    AnalyzerControls analyzerControls{processor};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EQGraphComponent)
};
