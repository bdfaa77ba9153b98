#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PlaceholderPanel.h"
#include "editor/WheelScrollable.h"
#include "processor/BandParameterView.h"

#include <array>
#include <atomic>

class SorvantaAudioProcessor;

// The response graph: log-frequency plot with the analyzer spectra, the peak hold, the combined
// response of all bands and the tilt, a node per band, the tilt diamond and a value read-out.
// Repaints itself every 33 ms; everything it shows is polled from the processor.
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

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void handleWheelScroll(juce::Point<float> position, const juce::MouseWheelDetails& wheel) override;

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
    void readSpectrum(bool post, Bins& bins) const;

    void drawGrid(juce::Graphics& g) const;
    void drawAnalyzer(juce::Graphics& g);
    // Adds the analyzer trace of `bins` to `path`: its first point starts a new sub-path, or continues
    // the path's current one.
    void addBinTrace(juce::Path& path, const Bins& bins, double rate, bool startsSubPath) const;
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
    PlaceholderPanel analyzerControls{"analyzerControls"};

    std::atomic<float>* analyzerModeValue = nullptr;
    std::atomic<float>* analyzerOpacityValue = nullptr;
    std::atomic<float>* analyzerPeakHoldModeValue = nullptr;
    AllBandParameters bandParameters;
    std::atomic<float>* tiltFrequencyValue = nullptr;
    std::atomic<float>* tiltGainValue = nullptr;
    std::atomic<float>* contourValue = nullptr;
    juce::RangedAudioParameter* tiltFrequencyParameter = nullptr;
    juce::RangedAudioParameter* tiltGainParameter = nullptr;
    std::atomic<float>* tiltNodeVisibleValue = nullptr;

    int hoveredBand = -1;
    // Drag state: the band whose node or Q tick is being dragged (-1 for none) and what the node drag edits.
    int nodeDragBand = -1;
    bool nodeDragEditsQ = false;
    int qDragBand = -1;
    int wheelQBand = -1;
    double wheelQUntil = 0.0;
    int hoveredQHandle = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EQGraphComponent)
};
