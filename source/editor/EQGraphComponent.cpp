#include "editor/EQGraphComponent.h"

#include "dsp/EQCurve.h"
#include "editor/ColumnTrace.h"
#include "editor/Fonts.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/FieldLaw.h"
#include "editor/controls/ValueText.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <type_traits>

static_assert(std::is_same_v<EQGraphComponent::Bins, KestranoAnalyzer::Bins>,
              "the graph reads the analyzer's bins");

namespace
{
constexpr float minFrequency = 20.0f;
constexpr float maxFrequency = 20000.0f;
constexpr float log10MinFrequency = 1.30103f;
constexpr float gainRangeDb = 24.0f;
constexpr float analyzerRangeDb = 72.0f;
constexpr float peakHoldStartDb = -72.0f;
constexpr float peakHoldFallDb = 0.5f;
constexpr int curvePoints = 300;
constexpr float nodeRadius = 6.0f;
constexpr float qTickOuterRadius = 10.0f;
constexpr float nodeHitRadius = 10.0f;
constexpr float qHandleHitRadius = 8.0f;
constexpr float tiltHitRadius = 10.0f;
constexpr float pixelsPerQDoubling = 50.0f;
constexpr float minQ = 0.1f;
constexpr float maxQ = 10.0f;
constexpr float maxTiltGainDb = 6.0f;
constexpr float defaultTiltFrequency = 1000.0f;
constexpr double wheelReadoutMs = 800.0;
constexpr float tiltHalfSize = 8.0f;
constexpr std::array<int, 10> freqLines{20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};

float readRaw(const std::atomic<float>* value, float fallback)
{
    return value != nullptr ? value->load() : fallback;
}

int readChoice(const std::atomic<float>* value, int fallback)
{
    return value != nullptr ? (int)value->load() : fallback;
}

// Each channel moved toward white, as the framework's brighter() does.
juce::Colour brightenedBy(juce::Colour colour, float amount)
{
    const auto lift = [amount](juce::uint8 c)
    {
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
    return frequency < 1000 ? juce::String(frequency) : juce::String(frequency / 1000) + "k";
}

// Clockwise from straight up: Q 0.1 points down-left, 1 straight up, 10 down-right.
float qTickAngle(float q)
{
    constexpr float pi = juce::MathConstants<float>::pi;
    return (std::log10(juce::jlimit(minQ, maxQ, q)) + 1.0f) * 0.75f * pi - 0.75f * pi;
}
} // namespace

EQGraphComponent::EQGraphComponent(SorvantaAudioProcessor& processorToShow)
    : processor(processorToShow), spectrumReader(processorToShow.analyzer)
{
    heldSpectrum.fill(peakHoldStartDb);

    auto& apvts = processor.apvts;
    analyzerModeValue = apvts.getRawParameterValue("analyzerMode");
    analyzerOpacityValue = apvts.getRawParameterValue("analyzerOpacity");
    analyzerPeakHoldModeValue = apvts.getRawParameterValue("analyzerPeakHoldMode");

    bandParameters = AllBandParameters(apvts);
    for (int b = 0; b < numBands; ++b)
    {
        const int band = b + 1;
        auto& writers = bandWriters[(size_t)b];
        writers.frequency = ParameterHandle::find(apvts, SorvantaParams::bandFreq(band));
        writers.gain = ParameterHandle::find(apvts, SorvantaParams::bandGain(band));
        writers.q = ParameterHandle::find(apvts, SorvantaParams::bandQ(band));
    }

    tiltFrequency = ParameterHandle::find(apvts, "tiltFreq");
    tiltGain = ParameterHandle::find(apvts, "tiltGain");
    contourValue = apvts.getRawParameterValue("contour");
    tiltNodeVisibleValue = apvts.getRawParameterValue("tiltNodeVisible");

    addAndMakeVisible(analyzerControls);
    setTitle("Response graph");
    startTimer(33);
}

EQGraphComponent::~EQGraphComponent()
{
    endOpenGestures();
    stopTimer();
}

void EQGraphComponent::resized()
{
    analyzerControls.setBounds(getWidth() - 140, 10, 130, 38);
}

void EQGraphComponent::timerCallback()
{
    repaint();
}

//==============================================================================
EQGraphComponent::Plot EQGraphComponent::plot() const noexcept
{
    const float w = juce::jmax(0.0f, (float)getWidth() - 2.0f * plotInset);
    const float h = juce::jmax(0.0f, (float)getHeight() - 2.0f * plotInset);
    return {plotInset, plotInset, w, h, plotInset + w, plotInset + h};
}

float EQGraphComponent::xForFrequency(float frequency) const noexcept
{
    const auto p = plot();
    const float clamped = juce::jlimit(minFrequency, maxFrequency, frequency);
    return p.left + p.width * (std::log10(clamped) - log10MinFrequency) / 3.0f;
}

float EQGraphComponent::yForGain(float gainDb) const noexcept
{
    const auto p = plot();
    return p.top + p.height * (gainRangeDb - gainDb) / (2.0f * gainRangeDb);
}

float EQGraphComponent::yForAnalyzerDb(float levelDb) const noexcept
{
    const auto p = plot();
    return p.bottom - p.height * juce::jlimit(0.0f, 1.0f, (levelDb + analyzerRangeDb) / analyzerRangeDb);
}

double EQGraphComponent::displaySampleRate() const
{
    const double rate = processor.getSampleRate();
    return rate > 0.0 ? rate : 44100.0;
}

float EQGraphComponent::bandFrequency(int band) const
{
    return bandParameters[(size_t)band].frequency();
}

float EQGraphComponent::bandGain(int band) const
{
    return bandParameters[(size_t)band].gainDb();
}

float EQGraphComponent::bandQ(int band) const
{
    return bandParameters[(size_t)band].q();
}

bool EQGraphComponent::isCutBand(int band) const
{
    return bandParameters[(size_t)band].isCut();
}

bool EQGraphComponent::isTiltShown() const
{
    return tiltNodeVisibleValue == nullptr || tiltNodeVisibleValue->load() >= 0.5f;
}

void EQGraphComponent::readSpectrum(bool post, Bins& bins) const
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
void EQGraphComponent::paint(juce::Graphics& g)
{
    const auto p = plot();
    g.fillAll(SorvantaLookAndFeel::backgroundPanel);
    g.setColour(SorvantaLookAndFeel::borderIdle);
    g.drawRect(juce::Rectangle<float>(p.left, p.top, p.width, p.height), 1.0f);

    drawGrid(g);
    if (readChoice(analyzerModeValue, 3) != 0)
        drawAnalyzer(g);
    drawCombinedCurve(g);
    drawBandNodes(g);
    drawTiltNode(g);
    drawReadout(g);
}

void EQGraphComponent::drawGrid(juce::Graphics& g) const
{
    const auto p = plot();
    g.setFont(Fonts::get().regular(10.0f));

    for (const int f : freqLines)
    {
        const float x = xForFrequency((float)f);
        g.setColour(SorvantaLookAndFeel::borderIdle);
        g.drawLine(x, p.top, x, p.bottom, 1.0f);
        g.setColour(SorvantaLookAndFeel::textMuted);
        g.drawText(frequencyLabel(f), juce::Rectangle<float>(x - 15.0f, p.bottom - 13.0f, 30.0f, 11.0f),
                   juce::Justification::centred, false);
    }

    for (int gain = -24; gain <= 24; gain += 6)
    {
        const float y = yForGain((float)gain);
        const bool zero = gain == 0;
        g.setColour(zero ? brightenedBy(SorvantaLookAndFeel::borderIdle, 0.4f)
                         : SorvantaLookAndFeel::borderIdle);
        g.drawLine(p.left, y, p.right, y, zero ? 1.5f : 1.0f);
        g.setColour(SorvantaLookAndFeel::textMuted);
        const auto label = gain > 0 ? "+" + juce::String(gain) : juce::String(gain);
        g.drawText(label,
                   juce::Rectangle<float>(13.0f, juce::jmin(y - 12.0f, p.bottom - 26.0f), 28.0f, 11.0f),
                   juce::Justification::centredLeft, false);
    }
}

void EQGraphComponent::drawAnalyzer(juce::Graphics& g)
{
    const int mode = readChoice(analyzerModeValue, 3);
    const float opacity = readRaw(analyzerOpacityValue, AnalyzerControls::defaultOpacity);
    const double rate = displaySampleRate();

    Bins pre, post;
    if (mode == 1 || mode == 3)
        readSpectrum(false, pre);
    if (mode == 2 || mode == 3)
        readSpectrum(true, post);

    if (mode == 1)
        drawAnalyzerSpectrum(g, pre, opacity, rate);
    else if (mode == 2)
        drawAnalyzerSpectrum(g, post, opacity, rate);
    else if (mode == 3)
    {
        drawAnalyzerSpectrum(g, pre, opacity * 0.5f, rate);
        drawAnalyzerSpectrum(g, post, opacity, rate);
    }

    updateAndDrawPeakHold(g, mode == 1 ? pre : post, rate);
}

void EQGraphComponent::addBinTrace(ColumnTrace& trace, const Bins& bins, double rate) const
{
    // From the left edge at the level of the first bin in range, then through every bin from 20 Hz to
    // 20 kHz (bin 0, DC, is never drawn).
    const float left = plot().left;
    bool first = true;
    for (int i = 1; i < numBins; ++i)
    {
        const auto f = (float)(i * rate / 2048.0);
        if (f < minFrequency)
            continue;
        if (f > maxFrequency)
            break;
        const float y = yForAnalyzerDb(bins[(size_t)i]);
        if (first)
            trace.lineTo(left, y);
        first = false;
        trace.lineTo(xForFrequency(f), y);
    }
}

void EQGraphComponent::drawAnalyzerSpectrum(juce::Graphics& g, const Bins& bins, float opacity,
                                            double rate) const
{
    // The area under the trace, closed by a line from the last bin to the bottom-right corner.
    const auto p = plot();
    ColumnTrace trace;
    addBinTrace(trace, bins, rate);
    trace.lineTo(p.right, p.bottom);

    const auto alpha = (juce::uint8)juce::roundToInt(255.0f * juce::jlimit(0.0f, 1.0f, opacity));
    g.setColour(juce::Colours::white.withAlpha(alpha));
    trace.fillBelow(g, p.bottom);
}

void EQGraphComponent::updateAndDrawPeakHold(juce::Graphics& g, const Bins& source, double rate)
{
    for (size_t i = 0; i < heldSpectrum.size(); ++i)
        heldSpectrum[i] = juce::jmax(source[i], heldSpectrum[i] - peakHoldFallDb);

    const int holdMode = readChoice(analyzerPeakHoldModeValue, AnalyzerControls::peakHoldPink);
    if (holdMode != 1 && holdMode != 2)
        return;

    ColumnTrace line;
    addBinTrace(line, heldSpectrum, rate);

    const auto colour = holdMode == AnalyzerControls::peakHoldPink ? SorvantaLookAndFeel::tiltNode
                                                                   : SorvantaLookAndFeel::accent;
    g.setColour(colour.withAlpha((juce::uint8)0xd9));
    line.stroke(g, 1.5f);
}

void EQGraphComponent::drawCombinedCurve(juce::Graphics& g) const
{
    const auto bands = bandParameters.readDisplayParams();

    const auto p = plot();
    std::vector<float> frequencies((size_t)curvePoints);
    for (int i = 0; i < curvePoints; ++i)
    {
        const float t = p.width > 0.0f ? juce::jlimit(0.0f, 1.0f, (float)i / (float)(curvePoints - 1)) : 0.0f;
        frequencies[(size_t)i] = std::pow(10.0f, 3.0f * t + log10MinFrequency);
    }

    const double rate = displaySampleRate();
    const bool smooth = readChoice(contourValue, 0) == 1;
    const auto magnitudes = SorvantaDSP::computeCombinedMagnitudeDb(
        bands, tiltFrequency.read(defaultTiltFrequency), tiltGain.read(0.0f), smooth, frequencies, rate);

    const auto nyquist = (float)(rate / 2.0);
    juce::Path curve;
    if (frequencies[0] < nyquist)
    {
        curve.startNewSubPath(p.left, yForGain(magnitudes[0]));
        for (int i = 1; i < curvePoints && frequencies[(size_t)i] < nyquist; ++i)
            curve.lineTo(p.left + (float)i * p.width / (float)(curvePoints - 1),
                         yForGain(magnitudes[(size_t)i]));
    }

    juce::Graphics::ScopedSaveState clipScope(g);
    const int clipRight = (int)std::ceil(p.right);
    const int clipBottom = (int)std::ceil(p.bottom);
    g.reduceClipRegion(10, 10, clipRight - 10, clipBottom - 10);
    g.setColour(SorvantaLookAndFeel::textPrimary);
    g.strokePath(curve, juce::PathStrokeType(1.5f));
}

void EQGraphComponent::drawBandNodes(juce::Graphics& g)
{
    const bool auditioning = bandParameters.anyAuditioned();
    for (int b = 0; b < numBands; ++b)
    {
        const bool thisAuditioned = bandParameters[(size_t)b].isAuditioned();
        drawBandNode(g, b, auditioning && !thisAuditioned ? 0.3f : 1.0f);
    }
}

void EQGraphComponent::drawBandNode(juce::Graphics& g, int b, float dim)
{
    auto& node = bandNodes[(size_t)b];
    const auto& parameters = bandParameters[(size_t)b];
    const float x = xForFrequency(bandFrequency(b));
    if (isCutBand(b))
    {
        node = {x, yForGain(0.0f), false, parameters.order() > 1};
    }
    else
    {
        node = {x, yForGain(bandGain(b)), true, true};
    }

    const auto baseColour = b == selectedBand ? SorvantaLookAndFeel::accent : SorvantaLookAndFeel::textMuted;
    const auto colour = baseColour.withMultipliedAlpha(dim);

    if (b == selectedBand)
    {
        const float dashes[] = {3.0f, 3.0f};
        g.setColour(colour.withMultipliedAlpha(0.35f));
        g.drawDashedLine({node.x, node.y, node.x, plot().bottom}, dashes, 2, 1.0f);
    }

    g.setColour(colour);
    g.drawEllipse(node.x - nodeRadius, node.y - nodeRadius, 2.0f * nodeRadius, 2.0f * nodeRadius, 1.5f);

    const float angle = qTickAngle(node.hasQ ? bandQ(b) : 1.0f);
    const int activeQBand = draggingQHandle ? qHandleBand : hoveredQHandle;
    const bool highlighted = node.hasQ && activeQBand == b;
    g.setColour(highlighted ? SorvantaLookAndFeel::accent.withMultipliedAlpha(dim) : colour);
    g.drawLine(node.x + nodeRadius * std::sin(angle), node.y - nodeRadius * std::cos(angle),
               node.x + qTickOuterRadius * std::sin(angle), node.y - qTickOuterRadius * std::cos(angle),
               highlighted ? 2.0f : 1.5f);

    g.setColour(colour);
    g.fillEllipse(node.x - 2.0f, node.y - 2.0f, 4.0f, 4.0f);
}

void EQGraphComponent::drawTiltNode(juce::Graphics& g)
{
    if (!isTiltShown())
    {
        tiltNodePosition = {-1.0f, -1.0f};
        return;
    }

    const float x = xForFrequency(tiltFrequency.read(defaultTiltFrequency));
    const float y = yForGain(tiltGain.read(0.0f));
    tiltNodePosition = {x, y};

    auto colour = SorvantaLookAndFeel::tiltNode;
    if (draggingTilt || tiltHovered)
        colour = brightenedBy(colour, 0.3f);

    juce::Path diamond;
    diamond.startNewSubPath(x, y - tiltHalfSize);
    diamond.lineTo(x + tiltHalfSize, y);
    diamond.lineTo(x, y + tiltHalfSize);
    diamond.lineTo(x - tiltHalfSize, y);
    diamond.closeSubPath();

    g.setColour(colour.withAlpha((juce::uint8)0x2e));
    g.fillPath(diamond);
    g.setColour(colour);
    g.strokePath(diamond, juce::PathStrokeType(1.5f));
    g.fillEllipse(x - 2.0f, y - 2.0f, 4.0f, 4.0f);
}

//==============================================================================
juce::String EQGraphComponent::readoutText(juce::Point<float>& anchor) const
{
    if (draggingTilt)
    {
        anchor = tiltNodePosition;
        return "TILT  " + ValueText::frequency(tiltFrequency.read(defaultTiltFrequency)) + "   " +
               ValueText::gain(tiltGain.read(0.0f));
    }

    if (draggingQHandle && qHandleBand >= 0 && qHandleBand < numBands)
    {
        anchor = {bandNodes[(size_t)qHandleBand].x, bandNodes[(size_t)qHandleBand].y};
        return qText(bandQ(qHandleBand));
    }

    if (dragBand >= 0 && dragBand < numBands)
    {
        const auto& node = bandNodes[(size_t)dragBand];
        anchor = {node.x, node.y};
        auto text = ValueText::frequency(bandFrequency(dragBand));
        if (dragIsQ)
            text << "   " << qText(bandQ(dragBand));
        else if (node.hasGain)
            text << "   " << ValueText::gain(bandGain(dragBand));
        return text;
    }

    if (wheelQBand >= 0 && wheelQBand < numBands && juce::Time::getMillisecondCounterHiRes() < wheelQUntil)
    {
        anchor = {bandNodes[(size_t)wheelQBand].x, bandNodes[(size_t)wheelQBand].y};
        return qText(bandQ(wheelQBand));
    }

    return {};
}

void EQGraphComponent::drawReadout(juce::Graphics& g) const
{
    juce::Point<float> anchor;
    const auto text = readoutText(anchor);
    if (text.isNotEmpty())
        drawReadoutBox(g, text, anchor);
}

void EQGraphComponent::drawReadoutBox(juce::Graphics& g, const juce::String& text,
                                      juce::Point<float> anchor) const
{
    const auto font = ValueText::valueFont(12.0f);
    const float w = juce::GlyphArrangement::getStringWidth(font, text) + 16.0f;
    const float h = 20.0f;
    const auto p = plot();

    float x = anchor.x - w / 2.0f;
    x = x < plotInset ? plotInset : juce::jmin(x, p.right - w);
    const float above = anchor.y - 34.0f;
    const float below = anchor.y + 14.0f;
    const bool placedAbove = above >= plotInset;
    float y = placedAbove ? above : below;

    // Keep clear of the analyzer controls in the top-right corner.
    const auto keepOut = analyzerControls.getBounds().toFloat().expanded(6.0f);
    if (juce::Rectangle<float>(x, y, w, h).intersects(keepOut))
    {
        const float flippedY = placedAbove ? below : above;
        const bool clearVertically = flippedY >= keepOut.getBottom() || flippedY + h <= keepOut.getY();
        if (clearVertically)
            y = flippedY;
        else
        {
            x = juce::jmax(plotInset, keepOut.getX() - w);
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

//==============================================================================
int EQGraphComponent::findNodeAt(juce::Point<float> p) const
{
    for (int b = 0; b < numBands; ++b)
        if (p.getDistanceFrom({bandNodes[(size_t)b].x, bandNodes[(size_t)b].y}) <= nodeHitRadius)
            return b;
    return -1;
}

int EQGraphComponent::findQHandleAt(juce::Point<float> p) const
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto& node = bandNodes[(size_t)b];
        if (!bandWriters[(size_t)b].q.canWrite() || !node.hasQ)
            continue;
        const float angle = qTickAngle(bandQ(b));
        const juce::Point<float> tickEnd(node.x + qTickOuterRadius * std::sin(angle),
                                         node.y - qTickOuterRadius * std::cos(angle));
        if (p.getDistanceFrom(tickEnd) <= qHandleHitRadius)
            return b;
    }
    return -1;
}

bool EQGraphComponent::isOnTiltNode(juce::Point<float> p) const
{
    return isTiltShown() && p.getDistanceFrom(tiltNodePosition) <= tiltHitRadius;
}

float EQGraphComponent::frequencyAtX(float x) const
{
    const auto p = plot();
    const float t = p.width > 0.0f ? juce::jlimit(0.0f, 1.0f, (x - p.left) / p.width) : 0.0f;
    return std::pow(10.0f, 3.0f * t + log10MinFrequency);
}

float EQGraphComponent::gainAtY(float y) const
{
    const auto p = plot();
    const float u = p.height > 0.0f ? juce::jlimit(0.0f, 1.0f, (y - p.top) / p.height) : 0.0f;
    return gainRangeDb - 2.0f * gainRangeDb * u;
}

float EQGraphComponent::qAfterTravel(float startQ, float startY, float y)
{
    return juce::jlimit(minQ, maxQ, startQ * std::exp2((startY - y) / pixelsPerQDoubling));
}

void EQGraphComponent::select(int band)
{
    if (selectedBand == band)
        return;
    selectedBand = band;
    repaint();
}

//==============================================================================
void EQGraphComponent::mouseMove(const juce::MouseEvent& e)
{
    const int node = findNodeAt(e.position);
    const int qHandle = findQHandleAt(e.position);
    const bool onTilt = node < 0 && isOnTiltNode(e.position);
    if (node != hoveredBand || qHandle != hoveredQHandle || onTilt != tiltHovered)
    {
        hoveredBand = node;
        hoveredQHandle = qHandle;
        tiltHovered = onTilt;
        repaint();
    }
}

void EQGraphComponent::mouseDown(const juce::MouseEvent& e)
{
    // A press arriving while a drag still holds gestures (a second button) closes them first.
    endOpenGestures();

    const int qHandle = findQHandleAt(e.position);
    if (qHandle >= 0)
    {
        select(qHandle);
        draggingQHandle = true;
        qHandleBand = qHandle;
        qHandleStartY = e.position.y;
        qHandleStartQ = bandQ(qHandle);
        bandWriters[(size_t)qHandle].q.beginGesture();
        repaint();
        return;
    }

    const int node = findNodeAt(e.position);
    if (node < 0 && isOnTiltNode(e.position))
    {
        select(-1);
        draggingTilt = true;
        tiltFrequency.beginGesture();
        tiltGain.beginGesture();
        repaint();
        return;
    }

    select(node);
    dragBand = node;
    dragIsQ = false;
    gainGestureOpen = false;
    qGestureOpen = false;
    qDragAnchored = false;
    if (node >= 0)
    {
        dragCanGain = bandNodes[(size_t)node].hasGain;
        dragCanQ = bandNodes[(size_t)node].hasQ;
        bandWriters[(size_t)node].frequency.beginGesture();
    }
    repaint();
}

void EQGraphComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (draggingTilt)
        dragTilt(e.position);
    else if (draggingQHandle && qHandleBand >= 0)
        bandWriters[(size_t)qHandleBand].q.set(qAfterTravel(qHandleStartQ, qHandleStartY, e.position.y));
    else if (dragBand >= 0)
        dragNode(e);
}

void EQGraphComponent::dragTilt(juce::Point<float> p)
{
    tiltFrequency.set(frequencyAtX(p.x));
    tiltGain.set(juce::jlimit(-maxTiltGainDb, maxTiltGainDb, gainAtY(p.y)));
}

void EQGraphComponent::dragNode(const juce::MouseEvent& e)
{
    auto& h = bandWriters[(size_t)dragBand];
    h.frequency.set(frequencyAtX(e.position.x));

    // A bell or shelf moves its gain, or its Q while Alt is held; a cut with a resonant slope moves its
    // Q; a first-order cut moves in frequency only.
    if (h.q.canWrite() && dragCanQ)
    {
        dragIsQ = dragCanGain ? e.mods.isAltDown() : true;
        if (dragIsQ)
        {
            if (!qGestureOpen)
            {
                h.q.beginGesture();
                qGestureOpen = true;
            }
            if (gainGestureOpen)
            {
                h.gain.endGesture();
                gainGestureOpen = false;
            }
            if (!qDragAnchored)
            {
                qDragStartY = e.position.y;
                qDragStartQ = bandQ(dragBand);
                qDragAnchored = true;
            }
            h.q.set(qAfterTravel(qDragStartQ, qDragStartY, e.position.y));
            return;
        }
    }

    dragIsQ = false;
    qDragAnchored = false; // the next Q motion takes a new anchor
    if (!dragCanGain)
        return;
    if (!gainGestureOpen)
    {
        h.gain.beginGesture();
        gainGestureOpen = true;
    }
    if (qGestureOpen)
    {
        h.q.endGesture();
        qGestureOpen = false;
    }
    h.gain.set(gainAtY(e.position.y)); // the parameter's range clamps it to +-18 dB
}

void EQGraphComponent::mouseUp(const juce::MouseEvent&)
{
    endOpenGestures();
    repaint();
}

void EQGraphComponent::endOpenGestures()
{
    if (draggingTilt)
    {
        tiltFrequency.endGesture();
        tiltGain.endGesture();
        draggingTilt = false;
    }
    if (draggingQHandle)
    {
        if (qHandleBand >= 0)
            bandWriters[(size_t)qHandleBand].q.endGesture();
        draggingQHandle = false;
        qHandleBand = -1;
    }
    if (dragBand >= 0)
    {
        auto& h = bandWriters[(size_t)dragBand];
        h.frequency.endGesture();
        if (gainGestureOpen)
            h.gain.endGesture();
        if (qGestureOpen)
            h.q.endGesture();
        dragBand = -1;
    }
    gainGestureOpen = false;
    qGestureOpen = false;
    qDragAnchored = false;
}

void EQGraphComponent::mouseDoubleClick(const juce::MouseEvent& e)
{
    const int node = findNodeAt(e.position);
    if (node >= 0)
    {
        auto& h = bandWriters[(size_t)node];
        h.frequency.writeAsGesture(kDefaultBandFrequencies[(size_t)node]);
        h.gain.writeAsGesture(SorvantaDSP::kDefaultBandGainDb);
        h.q.writeAsGesture(SorvantaDSP::kDefaultBandQ);
    }
    else if (isOnTiltNode(e.position))
    {
        tiltFrequency.writeAsGesture(defaultTiltFrequency);
        tiltGain.writeAsGesture(0.0f);
    }
}

void EQGraphComponent::handleWheelScroll(juce::Point<float> position, const juce::MouseWheelDetails& wheel)
{
    const int node = findNodeAt(position);
    if (node < 0)
        return;
    const auto& q = bandWriters[(size_t)node].q;
    if (!q.canWrite() || !q.canRead())
        return;

    q.writeAsGesture(
        FieldLaw::logarithmic(minQ, maxQ).wheelValue(q.read(SorvantaDSP::kDefaultBandQ), wheel.deltaY));
    wheelQBand = node;
    wheelQUntil = juce::Time::getMillisecondCounterHiRes() + wheelReadoutMs;
    repaint();
}

//==============================================================================
juce::String EQGraphComponent::getTooltip()
{
    const auto mouse =
        getLocalPoint(nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    return tooltipAt(mouse);
}

juce::String EQGraphComponent::tooltipAt(juce::Point<float> p) const
{
    const int qHandle = findQHandleAt(p);
    if (qHandle >= 0)
        return "Band " + juce::String(qHandle + 1) + " Q -- drag vertically to adjust.";

    const int node = findNodeAt(p);
    if (node >= 0)
    {
        const auto& n = bandNodes[(size_t)node];
        const juce::String what = n.hasGain
                                      ? "frequency and gain (Option/Alt+drag for frequency and resonance)"
                                  : n.hasQ ? "frequency and resonance"
                                           : "frequency";
        return "Band " + juce::String(node + 1) + " -- drag to set " + what +
               ". Scroll to adjust Q. Double-click to reset.";
    }

    if (isOnTiltNode(p))
        return "Tilt -- drag to set pivot frequency and gain. Double-click to reset.";
    return {};
}

juce::String EQGraphComponent::describeSelection() const
{
    if (selectedBand < 0 || selectedBand >= numBands)
        return "No band selected";
    auto text =
        "Band " + juce::String(selectedBand + 1) + ": " + ValueText::frequency(bandFrequency(selectedBand));
    if (!isCutBand(selectedBand))
        text << ", " << ValueText::gain(bandGain(selectedBand));
    return text << ", Q " << juce::String(bandQ(selectedBand), 2);
}

namespace
{
class GraphSelectionValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit GraphSelectionValue(const EQGraphComponent& graphToDescribe) : graph(graphToDescribe) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return graph.describeSelection(); }
    void setValueAsString(const juce::String&) override {}

private:
    const EQGraphComponent& graph;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> EQGraphComponent::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::group, juce::AccessibilityActions{},
        juce::AccessibilityHandler::Interfaces{std::make_unique<GraphSelectionValue>(*this)});
}
