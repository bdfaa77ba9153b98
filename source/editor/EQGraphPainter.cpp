/*
 * Draws the response graph each frame and remembers where it drew the band nodes and the tilt
 * diamond, for hit testing. paint layers the panel, the grid, the analyzer (pre, post or both,
 * plus a decaying peak hold), the combined response curve, the band nodes, the tilt diamond and a
 * value read-out. Spectra are drawn per pixel column through ColumnTrace, while the response curve
 * is a path through a fixed count of log-spaced points. The peak hold and the node positions carry
 * over from one paint to the next, so the stored positions are only valid after a paint.
 */
#include "editor/EQGraphPainter.h"

#include "dsp/EQCurve.h"
#include "editor/ColumnTrace.h"
#include "editor/EQGraphParameters.h"
#include "editor/Fonts.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/AnalyzerControls.h"
#include "editor/controls/ValueText.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <vector>

namespace
{
// The hold starts at this floor and falls 0.5 dB per analyzer paint, which is about 15 dB a second
// at roughly 30 paints a second.
constexpr float peakHoldStartDb = -72.0f;
constexpr float peakHoldFallDb = 0.5f;
// Points on the response curve, spaced evenly along the log-frequency axis.
constexpr int curvePoints = 300;
constexpr float tiltHalfSize = 8.0f;
constexpr std::array<int, 10> freqLines{20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};

// Each channel moved toward white, as the framework's brighter() does.
juce::Colour brightenedBy(juce::Colour colour, float amount)
{
    const auto lift = [amount](juce::uint8 c)
    {
        // Example: channel 55 with amount 0.4 becomes 255 - 200 / 1.4 = 255 - 142.86 = 112.14,
        // truncated to 112. Alpha is left unchanged.
        return (juce::uint8)(255 - (255 - c) / (1.0f + amount));
    };
    return juce::Colour(lift(colour.getRed()), lift(colour.getGreen()), lift(colour.getBlue()),
                        colour.getAlpha());
}

juce::String qText(float q)
{
    return "Q " + juce::String(q, 2);
}

juce::String frequencyLabel(int frequency)
{
    // Example: 20000 becomes "20k" and 500 stays "500". Integer division would drop a fractional
    // thousand, but no grid line has one.
    return frequency < 1000 ? juce::String(frequency) : juce::String(frequency / 1000) + "k";
}
} // namespace

EQGraphPainter::EQGraphPainter(SorvantaAudioProcessor& processorToShow,
                               const EQGraphParameters& parametersToShow)
    : processor(processorToShow), parameters(parametersToShow), spectrumReader(processorToShow.analyzer)
{
    // Starting at the floor means the first paint's maximum takes the live spectrum wherever it is
    // above -72 dB.
    heldSpectrum.fill(peakHoldStartDb);
}

juce::Point<float> EQGraphPainter::qTickPoint(const BandNode& node, float q, float radius) noexcept
{
    constexpr float pi = juce::MathConstants<float>::pi;
    // The angle is log10(Q) * 0.75 pi, measured clockwise from straight up. Example: Q 1 points
    // up, Q 10 would point 135 degrees clockwise and Q 0.1 135 degrees anticlockwise, before the
    // clamp to the Q range.
    const float angle =
        (std::log10(juce::jlimit(EQGraphParameters::minQ, EQGraphParameters::maxQ, q)) + 1.0f) * 0.75f * pi -
        0.75f * pi;
    return {node.x + radius * std::sin(angle), node.y - radius * std::cos(angle)};
}

double EQGraphPainter::displaySampleRate() const
{
    const double rate = processor.getSampleRate();
    // Until the host reports a rate (0 or less), bin frequencies and Nyquist are mapped as if at
    // 44.1 kHz.
    return rate > 0.0 ? rate : 44100.0;
}

void EQGraphPainter::readSpectrum(bool post, Bins& bins) const
{
    // The analyzer itself reports the floor while its spectra are being reset.
    readSpectrumOrFloor(bins,
                        [this, post](Bins& destination)
                        {
                            return post ? processor.analyzer.readPostSpectrum(destination)
                                        : processor.analyzer.readPreSpectrum(destination);
                        });
}

//==============================================================================
void EQGraphPainter::paint(juce::Graphics& g, const EQGraphPlot& plot, const Emphasis& emphasis,
                           juce::Rectangle<float> keepOut)
{
    g.fillAll(SorvantaLookAndFeel::backgroundPanel);
    g.setColour(SorvantaLookAndFeel::borderIdle);
    g.drawRect(juce::Rectangle<float>(plot.left, plot.top, plot.width, plot.height), 1.0f);

    // Draw order sets the layering: each later call paints over the earlier ones, so nodes and the
    // read-out sit on top.
    drawGrid(g, plot);
    // One reading for the frame: automation may move the mode while it is drawn.
    if (const int analyzerMode = parameters.analyzerMode.readChoice(3); analyzerMode != 0)
        drawAnalyzer(g, plot, analyzerMode);
    drawCombinedCurve(g, plot);
    drawBandNodes(g, plot, emphasis);
    // Drawing the nodes and the diamond also records their positions for the next hit tests.
    drawTiltNode(g, plot, emphasis.tiltHighlighted);
    drawReadout(g, plot, emphasis, keepOut);
}

void EQGraphPainter::drawGrid(juce::Graphics& g, const EQGraphPlot& plot) const
{
    g.setFont(Fonts::get().regular(10.0f));

    for (const int f : freqLines)
    {
        const float x = plot.xForFrequency((float)f);
        g.setColour(SorvantaLookAndFeel::borderIdle);
        g.drawLine(x, plot.top, x, plot.bottom, 1.0f);
        g.setColour(SorvantaLookAndFeel::textMuted);
        g.drawText(frequencyLabel(f), juce::Rectangle<float>(x - 15.0f, plot.bottom - 13.0f, 30.0f, 11.0f),
                   juce::Justification::centred, false);
    }

    // Horizontal lines every 6 dB from -24 to +24. The 0 dB line is brighter and thicker.
    for (int gain = -24; gain <= 24; gain += 6)
    {
        const float y = plot.yForGain((float)gain);
        const bool zero = gain == 0;
        g.setColour(zero ? brightenedBy(SorvantaLookAndFeel::borderIdle, 0.4f)
                         : SorvantaLookAndFeel::borderIdle);
        g.drawLine(plot.left, y, plot.right, y, zero ? 1.5f : 1.0f);
        g.setColour(SorvantaLookAndFeel::textMuted);
        const auto label = gain > 0 ? "+" + juce::String(gain) : juce::String(gain);
        // A label sits 12 px above its line but never lower than 26 px above the plot's bottom,
        // which keeps it clear of the frequency labels drawn there.
        g.drawText(label,
                   juce::Rectangle<float>(13.0f, juce::jmin(y - 12.0f, plot.bottom - 26.0f), 28.0f, 11.0f),
                   juce::Justification::centredLeft, false);
    }
}

void EQGraphPainter::drawAnalyzer(juce::Graphics& g, const EQGraphPlot& plot, int mode)
{
    const float opacity = parameters.analyzerOpacity.read(AnalyzerControls::defaultOpacity);
    const double rate = displaySampleRate();

    Bins pre, post;
    // Mode 1 shows pre, mode 2 post, and mode 3 both, with pre at half opacity under post.
    if (mode == 1 || mode == 3)
        readSpectrum(false, pre);
    if (mode == 2 || mode == 3)
        readSpectrum(true, post);

    if (mode == 1)
        drawAnalyzerSpectrum(g, plot, pre, opacity, rate);
    else if (mode == 2)
        drawAnalyzerSpectrum(g, plot, post, opacity, rate);
    else if (mode == 3)
    {
        drawAnalyzerSpectrum(g, plot, pre, opacity * 0.5f, rate);
        drawAnalyzerSpectrum(g, plot, post, opacity, rate);
    }

    // The hold follows pre in mode 1 and post otherwise. It updates on every analyzer paint even
    // when its line is hidden.
    updateAndDrawPeakHold(g, plot, mode == 1 ? pre : post, rate);
}

void EQGraphPainter::addBinTrace(ColumnTrace& trace, const EQGraphPlot& plot, const Bins& bins,
                                 double rate) const
{
    // From the left edge at the level of the first bin in range, then through every bin from 20 Hz to
    // 20 kHz (bin 0, DC, is never drawn).
    bool first = true;
    using SpectrumAnalyzer = KestranoAnalyzer::SpectrumAnalyzer;
    // Bin frequency rises with i, so the loop can stop at the first bin past the plot's top
    // frequency.
    for (int i = 1; i < SpectrumAnalyzer::kNumBins; ++i)
    {
        const auto f = (float)(i * rate / SpectrumAnalyzer::kFftSize);
        if (f < EQGraphPlot::minFrequency)
            continue;
        if (f > EQGraphPlot::maxFrequency)
            break;
        const float y = plot.yForAnalyzerDb(bins[(size_t)i]);
        // Runs only before the first bin kept: a flat lead-in from the left edge, so the fill
        // starts at the plot edge rather than at that bin's x.
        if (first)
            trace.lineTo(plot.left, y);
        first = false;
        trace.lineTo(plot.xForFrequency(f), y);
    }
}

void EQGraphPainter::drawAnalyzerSpectrum(juce::Graphics& g, const EQGraphPlot& plot, const Bins& bins,
                                          float opacity, double rate) const
{
    // The area under the trace, closed by a line from the last bin to the bottom-right corner.
    ColumnTrace trace;
    addBinTrace(trace, plot, bins, rate);
    trace.lineTo(plot.right, plot.bottom);

    // Opacity is clamped to 0..1 before it is scaled to an alpha byte.
    const auto alpha = (juce::uint8)juce::roundToInt(255.0f * juce::jlimit(0.0f, 1.0f, opacity));
    g.setColour(juce::Colours::white.withAlpha(alpha));
    trace.fillBelow(g, plot.bottom);
}

void EQGraphPainter::updateAndDrawPeakHold(juce::Graphics& g, const EQGraphPlot& plot, const Bins& source,
                                           double rate)
{
    // Each bin takes the new level if it is higher. Otherwise it falls by 0.5 dB from its held
    // value.
    for (size_t i = 0; i < heldSpectrum.size(); ++i)
        heldSpectrum[i] = juce::jmax(source[i], heldSpectrum[i] - peakHoldFallDb);

    const int holdMode = parameters.analyzerPeakHoldMode.readChoice(AnalyzerControls::peakHoldPink);
    // Other choices hide the line, but the hold has already been updated above.
    if (holdMode != 1 && holdMode != 2)
        return;

    ColumnTrace line;
    addBinTrace(line, plot, heldSpectrum, rate);

    const auto colour = holdMode == AnalyzerControls::peakHoldPink ? SorvantaLookAndFeel::tiltNode
                                                                   : SorvantaLookAndFeel::accent;
    g.setColour(colour.withAlpha((juce::uint8)0xd9));
    line.stroke(g, 1.5f);
}

void EQGraphPainter::drawCombinedCurve(juce::Graphics& g, const EQGraphPlot& plot) const
{
    // The whole curve is computed from this one read of the band settings.
    const auto bands = parameters.bands.readDisplayParams();

    std::vector<float> frequencies((size_t)curvePoints);
    for (int i = 0; i < curvePoints; ++i)
    {
        // With zero plot width, every point collapses to the lowest frequency.
        const float t =
            plot.width > 0.0f ? juce::jlimit(0.0f, 1.0f, (float)i / (float)(curvePoints - 1)) : 0.0f;
        frequencies[(size_t)i] = EQGraphPlot::frequencyAtFraction(t);
    }

    const double rate = displaySampleRate();
    const bool smooth = parameters.contour.readChoice(0) == 1;
    const auto magnitudes = SorvantaDSP::computeCombinedMagnitudeDb(
        bands, parameters.tiltFrequencyHz(), parameters.tiltGainDb(), smooth, frequencies, rate);

    const auto nyquist = (float)(rate / 2.0);
    juce::Path curve;
    // Points at or above Nyquist are left out, so at low sample rates the curve stops short of the
    // right edge. If even the first point is past Nyquist, no curve is drawn.
    if (frequencies[0] < nyquist)
    {
        curve.startNewSubPath(plot.left, plot.yForGain(magnitudes[0]));
        // x is placed by index, which matches the even fractions used to pick the frequencies, so
        // no frequency needs converting back.
        for (int i = 1; i < curvePoints && frequencies[(size_t)i] < nyquist; ++i)
            curve.lineTo(plot.left + (float)i * plot.width / (float)(curvePoints - 1),
                         plot.yForGain(magnitudes[(size_t)i]));
    }

    juce::Graphics::ScopedSaveState clipScope(g);
    const int clipRight = (int)std::ceil(plot.right);
    const int clipBottom = (int)std::ceil(plot.bottom);
    // Clips the stroke to the area from (10, 10) to the plot's bottom-right corner, rounded up.
    // The saved state restores the clip when the method returns.
    g.reduceClipRegion(10, 10, clipRight - 10, clipBottom - 10);
    g.setColour(SorvantaLookAndFeel::textPrimary);
    g.strokePath(curve, juce::PathStrokeType(1.5f));
}

void EQGraphPainter::drawBandNodes(juce::Graphics& g, const EQGraphPlot& plot, const Emphasis& emphasis)
{
    // While any band is auditioned, every other band's node is drawn at 30% alpha.
    const bool auditioning = parameters.bands.anyAuditioned();
    for (int b = 0; b < numBands; ++b)
    {
        const bool thisAuditioned = parameters.bands[(size_t)b].isAuditioned();
        drawBandNode(g, plot, emphasis, b, auditioning && !thisAuditioned ? 0.3f : 1.0f);
    }
}

void EQGraphPainter::drawBandNode(juce::Graphics& g, const EQGraphPlot& plot, const Emphasis& emphasis, int b,
                                  float dim)
{
    // Stored as drawn, so hit tests and the read-out use this paint's positions.
    auto& node = bandNodes[(size_t)b];
    const auto& band = parameters.bands[(size_t)b];
    const float x = plot.xForFrequency(band.frequency());
    // A cut's node sits on the 0 dB line with no gain, and has a Q only above first order.
    if (band.isCut())
        node = {x, plot.yForGain(0.0f), false, band.order() > 1};
    else
        node = {x, plot.yForGain(band.gainDb()), true, true};

    const bool selected = b == emphasis.selectedBand;
    const auto baseColour = selected ? SorvantaLookAndFeel::accent : SorvantaLookAndFeel::textMuted;
    const auto colour = baseColour.withMultipliedAlpha(dim);

    if (selected)
    {
        const float dashes[] = {3.0f, 3.0f};
        g.setColour(colour.withMultipliedAlpha(0.35f));
        g.drawDashedLine({node.x, node.y, node.x, plot.bottom}, dashes, 2, 1.0f);
    }

    g.setColour(colour);
    g.drawEllipse(node.x - nodeRadius, node.y - nodeRadius, 2.0f * nodeRadius, 2.0f * nodeRadius, 1.5f);

    // A band without Q draws its tick at Q 1, which points straight up.
    const float q = node.hasQ ? band.q() : 1.0f;
    const bool highlighted = node.hasQ && emphasis.activeQBand == b;
    g.setColour(highlighted ? SorvantaLookAndFeel::accent.withMultipliedAlpha(dim) : colour);
    g.drawLine({qTickPoint(node, q, nodeRadius), qTickPoint(node, q, qTickOuterRadius)},
               highlighted ? 2.0f : 1.5f);

    g.setColour(colour);
    g.fillEllipse(node.x - 2.0f, node.y - 2.0f, 4.0f, 4.0f);
}

void EQGraphPainter::drawTiltNode(juce::Graphics& g, const EQGraphPlot& plot, bool highlighted)
{
    if (!parameters.isTiltShown())
    {
        // Parks the position off-plot. isOnTiltNode also checks visibility, so the parked point is
        // never hit.
        tiltNodePosition = {-1.0f, -1.0f};
        return;
    }

    const float x = plot.xForFrequency(parameters.tiltFrequencyHz());
    const float y = plot.yForGain(parameters.tiltGainDb());
    tiltNodePosition = {x, y};

    auto colour = SorvantaLookAndFeel::tiltNode;
    if (highlighted)
        colour = brightenedBy(colour, 0.3f);

    juce::Path diamond;
    diamond.startNewSubPath(x, y - tiltHalfSize);
    diamond.lineTo(x + tiltHalfSize, y);
    diamond.lineTo(x, y + tiltHalfSize);
    diamond.lineTo(x - tiltHalfSize, y);
    diamond.closeSubPath();

    // A faint fill under a 1.5 px outline, with a dot at the centre.
    g.setColour(colour.withAlpha((juce::uint8)0x2e));
    g.fillPath(diamond);
    g.setColour(colour);
    g.strokePath(diamond, juce::PathStrokeType(1.5f));
    g.fillEllipse(x - 2.0f, y - 2.0f, 4.0f, 4.0f);
}

//==============================================================================
juce::String EQGraphPainter::readoutText(const Emphasis& emphasis, juce::Point<float>& anchor) const
{
    // Passes the anchor back through the out parameter. An empty string means no read-out this
    // frame.
    if (emphasis.readout == Readout::tilt)
    {
        anchor = tiltNodePosition;
        return "TILT  " + ValueText::frequency(parameters.tiltFrequencyHz()) + "   " +
               ValueText::gain(parameters.tiltGainDb());
    }

    const int b = emphasis.readoutBand;
    if (emphasis.readout == Readout::none || b < 0 || b >= numBands)
        return {};

    const auto& node = bandNodes[(size_t)b];
    const auto& band = parameters.bands[(size_t)b];
    anchor = {node.x, node.y};
    // A Q read-out shows Q alone. A node drag shows frequency plus whichever second value the drag
    // is editing, or frequency alone for a cut moved in frequency.
    if (emphasis.readout == Readout::q)
        return qText(band.q());

    auto text = ValueText::frequency(band.frequency());
    if (emphasis.nodeDragEditsQ)
        text << "   " << qText(band.q());
    else if (node.hasGain)
        text << "   " << ValueText::gain(band.gainDb());
    return text;
}

void EQGraphPainter::drawReadout(juce::Graphics& g, const EQGraphPlot& plot, const Emphasis& emphasis,
                                 juce::Rectangle<float> keepOut) const
{
    juce::Point<float> anchor;
    const auto text = readoutText(emphasis, anchor);
    if (text.isNotEmpty())
        drawReadoutBox(g, plot, text, anchor, keepOut);
}

void EQGraphPainter::drawReadoutBox(juce::Graphics& g, const EQGraphPlot& plot, const juce::String& text,
                                    juce::Point<float> anchor, juce::Rectangle<float> keepOut) const
{
    const auto font = ValueText::valueFont(12.0f);
    // The text's width plus 8 px of padding on each side.
    const float w = juce::GlyphArrangement::getStringWidth(font, text) + 16.0f;
    const float h = 20.0f;

    float x = anchor.x - w / 2.0f;
    // Clamped to start at the inset or later and to end at the plot's right edge or earlier. The
    // left clamp wins when the box is wider than the space.
    x = x < EQGraphPlot::inset ? EQGraphPlot::inset : juce::jmin(x, plot.right - w);
    const float above = anchor.y - 34.0f;
    const float below = anchor.y + 14.0f;
    // Placed 34 px above the anchor, leaving 14 px clear above a 20 px box, unless that crosses
    // the top inset. In that case it goes 14 px below.
    const bool placedAbove = above >= EQGraphPlot::inset;
    float y = placedAbove ? above : below;

    // If the box overlaps the analyzer controls, it tries the other vertical side first. If that
    // still overlaps, it moves left of the controls, and failing that it drops 6 px below them.
    if (juce::Rectangle<float>(x, y, w, h).intersects(keepOut))
    {
        const float flippedY = placedAbove ? below : above;
        const bool clearVertically = flippedY >= keepOut.getBottom() || flippedY + h <= keepOut.getY();
        if (clearVertically)
            y = flippedY;
        else
        {
            x = juce::jmax(EQGraphPlot::inset, keepOut.getX() - w);
            if (juce::Rectangle<float>(x, y, w, h).intersects(keepOut))
                y = keepOut.getBottom() + 6.0f;
        }
    }

    const juce::Rectangle<float> box(x, y, w, h);
    g.setColour(SorvantaLookAndFeel::backgroundOuter.withAlpha((juce::uint8)0xeb));
    g.fillRoundedRectangle(box, 4.0f);
    g.setColour(SorvantaLookAndFeel::accent);
    g.drawRoundedRectangle(box, 4.0f, 1.0f);
    g.setColour(SorvantaLookAndFeel::textPrimary);
    g.setFont(font);
    g.drawText(text, box, juce::Justification::centred, false);
}
