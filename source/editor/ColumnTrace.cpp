#include "editor/ColumnTrace.h"

#include <cmath>
#include <limits>

namespace
{
// Stroke extents are taken at a quarter of a pixel.
constexpr int strokeSlicesPerPixel = 4;
} // namespace

void ColumnTrace::clear()
{
    points.clear();
}

void ColumnTrace::lineTo(float x, float y)
{
    jassert(points.empty() || x >= points.back().x);
    points.push_back({x, y});
}

std::vector<ColumnTrace::Column> ColumnTrace::slices(int slicesPerPixel) const
{
    std::vector<Column> result;
    if (isEmpty())
        return result;

    const auto scale = (float)slicesPerPixel;
    const float firstX = points.front().x;
    const float lastX = points.back().x;
    const auto firstSlice = (int)std::floor(firstX * scale);
    const auto count = juce::jmax(1, (int)std::ceil(lastX * scale) - firstSlice);
    result.resize((size_t)count);
    std::vector<double> areas((size_t)count, 0.0);
    for (int i = 0; i < count; ++i)
    {
        auto& slice = result[(size_t)i];
        slice.x = juce::jmax((float)(firstSlice + i) / scale, firstX);
        slice.width = juce::jmin((float)(firstSlice + i + 1) / scale, lastX) - slice.x;
        slice.minY = std::numeric_limits<float>::max();
        slice.maxY = std::numeric_limits<float>::lowest();
    }

    // A piece lies in the slice of its left end; one ending exactly on a boundary belongs to the left.
    const auto addPiece = [&](float x0, float y0, float x1, float y1)
    {
        const int index = juce::jlimit(0, count - 1, (int)std::floor(x0 * scale) - firstSlice);
        auto& slice = result[(size_t)index];
        slice.minY = juce::jmin(slice.minY, y0, y1);
        slice.maxY = juce::jmax(slice.maxY, y0, y1);
        areas[(size_t)index] += 0.5 * ((double)y0 + (double)y1) * (double)(x1 - x0);
    };

    for (size_t i = 1; i < points.size(); ++i)
    {
        const auto a = points[i - 1];
        const auto b = points[i];
        if (b.x <= a.x)
        {
            addPiece(a.x, a.y, a.x, b.y); // a vertical step: height, no area
            continue;
        }
        // Cut the segment where it crosses slice boundaries.
        float x0 = a.x;
        float y0 = a.y;
        while (x0 < b.x)
        {
            const float x1 = juce::jmin((std::floor(x0 * scale) + 1.0f) / scale, b.x);
            const float y1 = a.y + (b.y - a.y) * (x1 - a.x) / (b.x - a.x);
            addPiece(x0, y0, x1, y1);
            x0 = x1;
            y0 = y1;
        }
    }

    for (size_t i = 0; i < result.size(); ++i)
    {
        auto& slice = result[i];
        slice.meanY = slice.width > 0.0f ? (float)(areas[i] / slice.width) : slice.minY;
    }
    return result;
}

void ColumnTrace::fillBelow(juce::Graphics& g, float bottom) const
{
    for (const auto& column : slices(1))
        if (column.width > 0.0f && column.meanY < bottom)
            g.fillRect(juce::Rectangle<float>(column.x, column.meanY, column.width, bottom - column.meanY));
}

void ColumnTrace::stroke(juce::Graphics& g, float thickness) const
{
    if (isEmpty())
        return;

    // Each pixel column also takes the extremes of the line where it passes close enough beside the
    // column for its stroke to cover at least half of the column's width (half the thickness less half
    // a pixel), so a steep part of the line shows in the neighbouring column as a stroke's edge does.
    const float half = 0.5f * thickness;
    const auto fine = slices(strokeSlicesPerPixel);
    const auto reach = juce::jmax(0, juce::roundToInt((half - 0.5f) * (float)strokeSlicesPerPixel));
    const auto firstSlice = (int)std::floor(points.front().x * (float)strokeSlicesPerPixel);
    const auto count = (int)fine.size();

    for (const auto& column : slices(1))
    {
        if (column.width <= 0.0f)
            continue;
        const auto columnStart = (int)std::floor(column.x) * strokeSlicesPerPixel - firstSlice;
        float top = std::numeric_limits<float>::max();
        float lowest = std::numeric_limits<float>::lowest();
        for (int i = juce::jmax(0, columnStart - reach);
             i < juce::jmin(count, columnStart + strokeSlicesPerPixel + reach); ++i)
        {
            top = juce::jmin(top, fine[(size_t)i].minY);
            lowest = juce::jmax(lowest, fine[(size_t)i].maxY);
        }
        g.fillRect(juce::Rectangle<float>(column.x, top - half, column.width, lowest - top + thickness));
    }
}
