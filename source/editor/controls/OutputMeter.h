#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The two-channel segmented peak meter of the processed output, with a peak-hold marker per channel.
// The scale runs from -48 dB at the bottom to +6 dB at the top, with a mark at 0 dBFS that turns red
// while the level is above it. A marker holds its peak for 1.5 s and then falls about 20 dB per second
// until it meets the level.
//
// Message thread only. It is handed the levels in dB (the analyzer's published output peaks) and never
// sees audio.
class OutputMeter
{
public:
    static constexpr int numChannels = 2;
    static constexpr float floorDb = -48.0f;
    static constexpr float ceilingDb = 6.0f;
    static constexpr float tickMs = 33.333332f;
    static constexpr float holdTimeMs = 1500.0f;
    static constexpr float fallPerTickDb = 0.6666666f;

    using Levels = std::array<float, numChannels>;

    // One 33 ms tick of the peak-hold markers.
    void tick(const Levels& levelsDb);

    // Draws both columns into `area` (the meter area of the panel).
    void paint(juce::Graphics& g, juce::Rectangle<float> area, const Levels& levelsDb) const;

    // The scale position of a level: 0 at or below -48 dB, 1 at +6 dB and above.
    static float normalised(float db) noexcept;

private:
    // `x` is the left edge of the column's 5 px marks.
    void paintColumn(juce::Graphics& g, float x, float barBottom, float barHeight, float levelDb,
                     float heldLevelDb) const;

    Levels held{floorDb, floorDb};
    Levels heldForMs{0.0f, 0.0f};
};
