#pragma once

#include "analysis/KestranoAnalyzer.h"
#include "editor/EQGraphPlot.h"
#include "processor/ParameterIDs.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

class ColumnTrace;
class SorvantaAudioProcessor;
struct EQGraphParameters;

// Draws the response graph: grid, analyzer spectra, peak hold, the combined response of the bands
// and the tilt, a node with a Q tick per band, the tilt diamond and the value read-out. It keeps what
// drawing needs from one frame to the next: the peak hold and where the nodes were drawn, which is
// where the mouse finds them.
//
// Message thread only: parameters are read through their raw values, the spectra lock-free from the
// analyzer.
class EQGraphPainter
{
public:
    static constexpr int numBands = SorvantaParams::kNumBands;
    static constexpr float nodeRadius = 6.0f;
    static constexpr float qTickOuterRadius = 10.0f;
    static constexpr float spectrumFloorDb = -100.0f;

    using Bins = KestranoAnalyzer::Bins;

    struct BandNode
    {
        float x = 0.0f;
        float y = 0.0f;
        bool hasGain = true; // a drag moves its gain
        bool hasQ = true;    // it has a Q to drag
    };

    // Which value box the read-out shows, for the band `Emphasis::readoutBand` where it names one.
    enum class Readout
    {
        none,
        tilt,    // pivot frequency and gain
        q,       // the band's Q
        nodeDrag // the band's frequency, then its Q or gain as the drag edits them
    };

    // What the user is working on, which the drawing brings forward.
    struct Emphasis
    {
        int selectedBand = -1;
        int activeQBand = -1; // its Q tick drawn highlighted
        bool tiltHighlighted = false;
        Readout readout = Readout::none;
        int readoutBand = -1;
        bool nodeDragEditsQ = false;
    };

    EQGraphPainter(SorvantaAudioProcessor& processor, const EQGraphParameters& parameters);

    // `keepOut` is an area the read-out box avoids (the analyzer controls).
    void paint(juce::Graphics& g, const EQGraphPlot& plot, const Emphasis& emphasis,
               juce::Rectangle<float> keepOut);

    const BandNode& getBandNode(int bandIndex) const { return bandNodes[(size_t)bandIndex]; }
    // (-1, -1) while the diamond is hidden.
    juce::Point<float> getTiltNodePosition() const noexcept { return tiltNodePosition; }
    const Bins& getHeldSpectrum() const noexcept { return heldSpectrum; }

    // The point `radius` px from the node's centre along its Q tick, which points clockwise from
    // straight up: Q 0.1 down-left, 1 straight up, 10 down-right. The tick runs from nodeRadius to
    // qTickOuterRadius; its outer end is the Q handle.
    static juce::Point<float> qTickPoint(const BandNode& node, float q, float radius) noexcept;

    // Fills `bins` from `read`, starting from the floor: a read that never gets a consistent copy
    // leaves the floor in place, never stale or uninitialised values.
    template <typename Reader> static void readSpectrumOrFloor(Bins& bins, Reader&& read)
    {
        bins.fill(spectrumFloorDb);
        read(bins);
    }

private:
    double displaySampleRate() const;
    void readSpectrum(bool post, Bins& bins) const;

    void drawGrid(juce::Graphics& g, const EQGraphPlot& plot) const;
    // `mode` as the analyzer mode parameter's choices: 1 input, 2 output, 3 both.
    void drawAnalyzer(juce::Graphics& g, const EQGraphPlot& plot, int mode);
    // Adds the analyzer trace of `bins`: from the plot's left edge at the first bin's level, then bin by bin.
    void addBinTrace(ColumnTrace& trace, const EQGraphPlot& plot, const Bins& bins, double rate) const;
    void drawAnalyzerSpectrum(juce::Graphics& g, const EQGraphPlot& plot, const Bins& bins, float opacity,
                              double rate) const;
    void updateAndDrawPeakHold(juce::Graphics& g, const EQGraphPlot& plot, const Bins& source, double rate);
    void drawCombinedCurve(juce::Graphics& g, const EQGraphPlot& plot) const;
    void drawBandNodes(juce::Graphics& g, const EQGraphPlot& plot, const Emphasis& emphasis);
    void drawBandNode(juce::Graphics& g, const EQGraphPlot& plot, const Emphasis& emphasis, int band,
                      float dim);
    void drawTiltNode(juce::Graphics& g, const EQGraphPlot& plot, bool highlighted);
    void drawReadout(juce::Graphics& g, const EQGraphPlot& plot, const Emphasis& emphasis,
                     juce::Rectangle<float> keepOut) const;
    juce::String readoutText(const Emphasis& emphasis, juce::Point<float>& anchor) const;
    void drawReadoutBox(juce::Graphics& g, const EQGraphPlot& plot, const juce::String& text,
                        juce::Point<float> anchor, juce::Rectangle<float> keepOut) const;

    SorvantaAudioProcessor& processor;
    const EQGraphParameters& parameters;
    // The analyzer computes spectra only while someone reads them.
    KestranoAnalyzer::SpectrumReader spectrumReader;
    Bins heldSpectrum;
    std::array<BandNode, numBands> bandNodes;
    juce::Point<float> tiltNodePosition;
};
