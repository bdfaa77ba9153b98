#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "analysis/KestranoAnalyzer.h"
#include "editor/WheelScrollable.h"
#include "editor/controls/AnalyzerControls.h"
#include "editor/controls/ParameterHandle.h"
#include "processor/BandParameterView.h"

#include <array>
#include <atomic>

class ColumnTrace;
class SorvantaAudioProcessor;

// The response graph: log-frequency plot with the analyzer spectra, the peak hold, the combined
// response of all bands and the tilt, a node per band, the tilt diamond and a value read-out.
// Repaints itself every 33 ms; everything it shows is polled from the processor.
//
// It is also the main editing surface: a band's node drags its frequency and gain (or, with Alt or for
// a cut, its Q), the end of a node's Q tick drags its Q, the tilt diamond drags the tilt pivot and gain,
// double-clicks restore defaults and the wheel over a node scales its Q. Every write is a host change
// gesture; unlike the value controls the graph has no drag dead zone. The selected band is shared with
// the band strip.
//
// Message thread only: parameters are read through their raw values and written through the parameter
// objects, the spectra are read lock-free from the analyzer.
class EQGraphComponent : public juce::Component,
                         public juce::SettableTooltipClient,
                         public WheelScrollable,
                         private juce::Timer
{
public:
    static constexpr int numBands = 6;
    static constexpr int numBins = 1024;
    static constexpr float plotInset = 10.0f;

    struct BandNode
    {
        float x = 0.0f;
        float y = 0.0f;
        bool hasGain = true;
        bool hasQ = true;
    };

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

    // Hit tests against the positions the last paint drew: the first band (in band order) whose node
    // centre is within 10 px, the first band whose Q tick end is within 8 px, the shown tilt diamond.
    int findNodeAt(juce::Point<float> p) const;
    int findQHandleAt(juce::Point<float> p) const;
    bool isOnTiltNode(juce::Point<float> p) const;
    juce::String tooltipAt(juce::Point<float> p) const;
    // What a screen reader reads for the graph: the selected band's settings.
    juce::String describeSelection() const;

    const BandNode& getBandNode(int bandIndex) const { return bandNodes[(size_t)bandIndex]; }
    juce::Point<float> getTiltNodePosition() const noexcept { return tiltNodePosition; }
    const std::array<float, numBins>& getHeldSpectrum() const noexcept { return heldSpectrum; }

    // Plot mapping, in this component's coordinates.
    float xForFrequency(float frequency) const noexcept;
    float yForGain(float gainDb) const noexcept;
    float yForAnalyzerDb(float levelDb) const noexcept;

    using Bins = std::array<float, numBins>;

    // Fills `bins` from `read`, starting from the floor: a read that never gets a consistent copy
    // leaves the floor in place, never stale or uninitialised values.
    template <typename Reader> static void readSpectrumOrFloor(Bins& bins, Reader&& read)
    {
        bins.fill(spectrumFloorDb);
        read(bins);
    }

    static constexpr float spectrumFloorDb = -100.0f;

    // Shared with the band strip: 0-based, -1 for none.
    int selectedBand = -1;

private:
    // What the graph's drags write: read through bandParameters, written through these with gestures.
    struct BandWriters
    {
        ParameterHandle frequency;
        ParameterHandle gain;
        ParameterHandle q;
    };

    struct Plot
    {
        float left, top, width, height, right, bottom;
    };

    Plot plot() const noexcept;
    double displaySampleRate() const;
    float bandFrequency(int band) const;
    float bandGain(int band) const;
    float bandQ(int band) const;
    bool isCutBand(int band) const;
    bool isTiltShown() const;

    // Position laws of the drags: frequency from x, gain from y, Q from vertical travel.
    float frequencyAtX(float x) const;
    float gainAtY(float y) const;
    static float qAfterTravel(float startQ, float startY, float y);
    void dragTilt(juce::Point<float> p);
    void dragNode(const juce::MouseEvent& e);
    void endOpenGestures();
    void select(int band);
    void readSpectrum(bool post, Bins& bins) const;

    void drawGrid(juce::Graphics& g) const;
    void drawAnalyzer(juce::Graphics& g);
    // Adds the analyzer trace of `bins`: from the plot's left edge at the first bin's level, then bin by bin.
    void addBinTrace(ColumnTrace& trace, const Bins& bins, double rate) const;
    void drawAnalyzerSpectrum(juce::Graphics& g, const Bins& bins, float opacity, double rate) const;
    void updateAndDrawPeakHold(juce::Graphics& g, const Bins& source, double rate);
    void drawCombinedCurve(juce::Graphics& g) const;
    void drawBandNodes(juce::Graphics& g);
    void drawBandNode(juce::Graphics& g, int band, float dim);
    void drawTiltNode(juce::Graphics& g);
    void drawReadout(juce::Graphics& g) const;
    void drawReadoutBox(juce::Graphics& g, const juce::String& text, juce::Point<float> anchor) const;
    juce::String readoutText(juce::Point<float>& anchor) const;

    Bins heldSpectrum;
    juce::Point<float> tiltNodePosition;
    bool draggingTilt = false;
    bool tiltHovered = false;
    std::array<BandNode, numBands> bandNodes;
    SorvantaAudioProcessor& processor;
    // The analyzer computes spectra only while someone reads them.
    KestranoAnalyzer::SpectrumReader spectrumReader;
    AnalyzerControls analyzerControls{processor};

    std::atomic<float>* analyzerModeValue = nullptr;
    std::atomic<float>* analyzerOpacityValue = nullptr;
    std::atomic<float>* analyzerPeakHoldModeValue = nullptr;
    AllBandParameters bandParameters;
    std::array<BandWriters, numBands> bandWriters;
    ParameterHandle tiltFrequency;
    ParameterHandle tiltGain;
    std::atomic<float>* contourValue = nullptr;
    std::atomic<float>* tiltNodeVisibleValue = nullptr;

    int hoveredBand = -1;
    // Node drag: the pressed band, -1 while no node is dragged (kept apart from the selection, which a
    // band card can take mid-drag), what its node edits, what this motion edits, which gestures are
    // open, and the anchor of the Q motion (taken at its first event, so Alt can be pressed mid-drag).
    int dragBand = -1;
    bool dragCanGain = true;
    bool dragCanQ = true;
    bool dragIsQ = false;
    bool gainGestureOpen = false;
    bool qGestureOpen = false;
    bool qDragAnchored = false;
    float qDragStartY = 0.0f;
    float qDragStartQ = 0.71f;
    int wheelQBand = -1;
    double wheelQUntil = 0.0;
    bool draggingQHandle = false;
    int qHandleBand = -1;
    float qHandleStartY = 0.0f;
    float qHandleStartQ = 0.71f;
    int hoveredQHandle = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EQGraphComponent)
};
