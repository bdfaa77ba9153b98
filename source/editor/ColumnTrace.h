#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// A line that never turns back on itself horizontally (an analyzer trace), drawn one pixel column at
// a time: the area below it as one rectangle per column reaching up to the line's mean height in that
// column; the line itself as one rectangle per column spanning the highest to the lowest point the
// line reaches within half its thickness of that column, grown by half the thickness up and down.
//
// The framework's path filling builds an edge table with an entry for every scanline every segment
// crosses; a noisy spectrum crosses tens of thousands, and at the window's largest size that cost
// alone would exceed a frame. Per column the area keeps the same amount of paint and the line the
// same extent, so the picture is the same to the eye at a fraction of the cost.
//
// Message thread (paint) only.
class ColumnTrace
{
public:
    struct Column
    {
        float x = 0.0f;     // left edge of the part of the column the line covers
        float width = 0.0f; // 1, or less at the line's ends
        float meanY = 0.0f; // the line's mean height over that width
        float minY = 0.0f;  // its highest point (smallest y) over that width
        float maxY = 0.0f;  // its lowest point
    };

    void clear();
    // Points must come in order of non-decreasing x.
    void lineTo(float x, float y);

    bool isEmpty() const noexcept { return points.size() < 2; }
    // The line cut into slices of 1 / slicesPerPixel px, aligned to whole pixels.
    std::vector<Column> slices(int slicesPerPixel) const;

    // Fills between the line and `bottom` (further down the screen) in the current colour.
    void fillBelow(juce::Graphics& g, float bottom) const;
    // Draws the line with the given thickness in the current colour.
    void stroke(juce::Graphics& g, float thickness) const;

private:
    std::vector<juce::Point<float>> points;
};
