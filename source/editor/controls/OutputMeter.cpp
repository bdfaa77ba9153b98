/*
 * Draws each channel as a column of 2 px segments on a 3 px pitch. It lights a bottom-up count
 * that grows with the level and shades the lit ones from a darker to a lighter accent. It then
 * adds the 0 dBFS mark, the clip marker and the peak-hold marker. tick() updates the held peaks
 * and their ages, and paint() only reads them.
 */
#include "editor/controls/OutputMeter.h"

#include "editor/SorvantaLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float columnWidth = 18.0f;
constexpr float markWidth = 5.0f;
constexpr float segmentPitch = 3.0f;
constexpr float segmentHeight = 2.0f;
constexpr float barInset = 2.0f; // above and below the bar inside the meter area
constexpr float markerHeight = 1.5f;

// Each of R, G and B scaled (towards black, or towards white for the lighter shades) and truncated.
juce::Colour scaledAccent(bool towardsWhite, float factor)
{
    const auto c = SorvantaLookAndFeel::accent;
    const auto scale = [towardsWhite, factor](juce::uint8 v)
    {
        // Example: towards white with factor 0.5, a channel of 100 becomes 255 - 155 x 0.5 =
        // 177.5, truncated to 177.
        const float result = towardsWhite ? 255.0f - (255.0f - (float)v) * factor : (float)v * factor;
        return (juce::uint8)result;
    };
    return juce::Colour(scale(c.getRed()), scale(c.getGreen()), scale(c.getBlue()), c.getAlpha());
}

struct MeterColours
{
    juce::Colour dark = scaledAccent(false, 0.6666667f);
    juce::Colour light = scaledAccent(true, 0.71428573f);
    juce::Colour hold = scaledAccent(true, 0.6060606f);
    juce::Colour zeroMark = SorvantaLookAndFeel::textMuted.withAlpha((juce::uint8)0x99);
};

const MeterColours& colours()
{
    static const MeterColours shared;
    return shared;
}
} // namespace

float OutputMeter::normalised(float db) noexcept
{
    // The negated test also sends NaN to 0. Example: -21 dB gives (-21 + 48) / 54 = 0.5.
    if (!(db >= floorDb))
        return 0.0f;
    return (std::min(db, ceilingDb) - floorDb) / (ceilingDb - floorDb);
}

void OutputMeter::tick(const Levels& levelsDb)
{
    for (size_t c = 0; c < (size_t)numChannels; ++c)
    {
        const float v = levelsDb[c];
        // Holds start at -48 dB, so a marker stays undrawn until a level above the floor raises
        // it. The fall is limited by the current level, so a falling marker stops on the level.
        if (v >= held[c])
        {
            held[c] = v;
            heldForMs[c] = 0.0f;
            continue;
        }
        heldForMs[c] += tickMs;
        if (heldForMs[c] > holdTimeMs)
            held[c] = std::max(held[c] - fallPerTickDb, v);
    }
}

void OutputMeter::paint(juce::Graphics& g, juce::Rectangle<float> area, const Levels& levelsDb) const
{
    // The column is at most 18 px wide, with the marks centred in it. In a full column the 5 px
    // marks start 6.5 px in, so the right ones start 11.5 px from the area's right edge.
    const float cw = std::min(area.getWidth(), columnWidth);
    const float barHeight = area.getHeight() - 2.0f * barInset;
    const float barBottom = area.getY() + barInset + std::max(barHeight, 0.0f);
    // The left column starts at the area's left edge, the right one ends at its right edge.
    paintColumn(g, area.getX() + (cw - markWidth) / 2.0f, barBottom, barHeight, levelsDb[0], held[0]);
    paintColumn(g, area.getRight() - cw + (cw - markWidth) / 2.0f, barBottom, barHeight, levelsDb[1],
                held[1]);
}

void OutputMeter::paintColumn(juce::Graphics& g, float x, float barBottom, float barHeight, float levelDb,
                              float heldLevelDb) const
{
    const auto& palette = colours();
    const float usableHeight = std::max(barHeight, 0.0f);

    // There is always at least one segment. Example: a 100 px bar gives floor(100 / 3) = 33
    // segments, and at -21 dB roundToInt(16.5) = 17 of them are lit.
    const int numSegments = std::max(1, (int)std::floor(usableHeight / segmentPitch));
    const int lit = juce::roundToInt((float)numSegments * normalised(levelDb));

    // The unlit segments share one colour: collected and filled in one call.
    juce::RectangleList<float> unlit;
    unlit.ensureStorageAllocated(numSegments);
    for (int j = 0; j < numSegments; ++j)
    {
        const juce::Rectangle<float> segment(x, barBottom - segmentPitch * (float)(j + 1), markWidth,
                                             segmentHeight);
        if (j >= lit)
        {
            unlit.addWithoutMerging(segment);
            continue;
        }
        // The shade runs from dark at the bottom segment to light at the top one. A single segment
        // is plain light, which avoids dividing by zero.
        g.setColour(numSegments >= 2
                        ? palette.dark.interpolatedWith(palette.light, (float)j / (float)(numSegments - 1))
                        : palette.light);
        g.fillRect(segment);
    }
    g.setColour(SorvantaLookAndFeel::borderIdle);
    g.fillRectList(unlit);

    // 0 dB sits 48/54 of the way up the bar.
    const float zeroY = barBottom - barHeight * (-floorDb / (ceilingDb - floorDb));
    g.setColour(palette.zeroMark);
    g.drawLine(x, zeroY, x + markWidth, zeroY, 1.0f);
    if (levelDb > 0.0f)
    {
        g.setColour(SorvantaLookAndFeel::clipWarning);
        g.fillRect(x, zeroY - markerHeight / 2.0f, markWidth, markerHeight);
    }

    // Only a hold above the floor is drawn. The position is clamped, so a peak above +6 dB stays
    // at the top.
    if (heldLevelDb > floorDb)
    {
        const float position = std::clamp((heldLevelDb - floorDb) / (ceilingDb - floorDb), 0.0f, 1.0f);
        g.setColour(palette.hold);
        g.fillRect(x, barBottom - position * barHeight - markerHeight / 2.0f, markWidth, markerHeight);
    }
}
