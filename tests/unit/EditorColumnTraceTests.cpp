#include "editor/ColumnTrace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr int width = 240;
constexpr int height = 120;
constexpr float left = 10.0f;
constexpr float right = 230.0f;
constexpr float bottom = 110.0f;

// A noisy spectrum-like line: sparse points on the left, up to eight per pixel on the right, jumping
// by up to 40 px between neighbours, starting at the left edge and ending before the right one.
std::vector<juce::Point<float>> noisyLine()
{
    std::vector<juce::Point<float>> points;
    juce::Random random(5);
    for (int i = 0; i < 600; ++i)
    {
        const float t = (float)i / 599.0f;
        const float x = left + (right - 12.5f - left) * std::sqrt(t);
        const float y = 60.0f + 20.0f * std::sin(6.0f * t) + 40.0f * (random.nextFloat() - 0.5f) * t;
        points.push_back({x, y});
    }
    points.front().x = left;
    return points;
}

ColumnTrace traceOf(const std::vector<juce::Point<float>>& points)
{
    ColumnTrace trace;
    for (const auto& p : points)
        trace.lineTo(p.x, p.y);
    return trace;
}

juce::Image render(const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    draw(g);
    return image;
}

int columnPaint(const juce::Image& image, int x)
{
    int sum = 0;
    for (int y = 0; y < height; ++y)
        sum += image.getPixelAt(x, y).getAlpha();
    return sum;
}

// The rows of a column that are at least half covered.
juce::Range<int> paintedRows(const juce::Image& image, int x)
{
    juce::Range<int> rows;
    for (int y = 0; y < height; ++y)
        if (image.getPixelAt(x, y).getAlpha() >= 128)
            rows = rows.isEmpty() ? juce::Range<int>(y, y + 1) : rows.getUnionWith(y);
    return rows;
}
} // namespace

// The per-column drawing stands in for the framework's path fill and stroke of the same line: the
// graph draws its analyzer traces with it. These compare the two on a noisy line.
TEST(ColumnTrace, FillsTheSameAmountBelowTheLineInEveryColumnAsThePathFill)
{
    const auto points = noisyLine();
    const auto reference = render(
        [&](juce::Graphics& g)
        {
            juce::Path area;
            area.startNewSubPath(left, bottom);
            for (const auto& p : points)
                area.lineTo(p);
            area.lineTo(right, bottom);
            area.closeSubPath();
            g.fillPath(area);
        });
    const auto columns = render(
        [&](juce::Graphics& g)
        {
            auto trace = traceOf(points);
            trace.lineTo(right, bottom);
            trace.fillBelow(g, bottom);
        });

    long referenceTotal = 0, columnTotal = 0;
    for (int x = 0; x < width; ++x)
    {
        const int expected = columnPaint(reference, x);
        const int drawn = columnPaint(columns, x);
        // Within 0.3 px of fully painted height: about what the edge table itself rounds off.
        ASSERT_NEAR(drawn, expected, 0.3 * 255) << "column " << x;
        referenceTotal += expected;
        columnTotal += drawn;
    }
    EXPECT_NEAR((double)columnTotal, (double)referenceTotal, 0.002 * (double)referenceTotal);
}

TEST(ColumnTrace, StrokesOverTheSameRowsInNearlyEveryColumnAsThePathStroke)
{
    const auto points = noisyLine();
    const auto reference = render(
        [&](juce::Graphics& g)
        {
            juce::Path line;
            line.startNewSubPath(points.front());
            for (const auto& p : points)
                line.lineTo(p);
            g.strokePath(line, juce::PathStrokeType(1.5f, juce::PathStrokeType::beveled));
        });
    const auto columns = render([&](juce::Graphics& g) { traceOf(points).stroke(g, 1.5f); });

    // Inside the line's ends: the same rows to a pixel in nearly every column, a few pixels at most
    // where the zigzag is densest; about as much paint overall.
    int columnsOff = 0, checked = 0;
    for (int x = (int)left + 1; x < (int)points.back().x - 1; ++x, ++checked)
    {
        const auto expected = paintedRows(reference, x);
        const auto drawn = paintedRows(columns, x);
        const int off = juce::jmax(std::abs(drawn.getStart() - expected.getStart()),
                                   std::abs(drawn.getEnd() - expected.getEnd()));
        ASSERT_LE(off, 4) << "column " << x;
        columnsOff += off > 1 ? 1 : 0;
    }
    EXPECT_LE(columnsOff, checked / 20);

    long referenceTotal = 0, columnTotal = 0;
    for (int x = 0; x < width; ++x)
    {
        referenceTotal += columnPaint(reference, x);
        columnTotal += columnPaint(columns, x);
    }
    EXPECT_NEAR((double)columnTotal, (double)referenceTotal, 0.1 * (double)referenceTotal);
}

TEST(ColumnTrace, CutsTheLineAtColumnBoundariesKeepingMeansAndExtremes)
{
    ColumnTrace trace;
    trace.lineTo(10.5f, 20.0f);
    trace.lineTo(12.5f, 40.0f); // 10 px down per pixel
    trace.lineTo(12.5f, 0.0f);  // a vertical step
    trace.lineTo(13.0f, 0.0f);
    const auto columns = trace.slices(1);
    ASSERT_EQ(columns.size(), 3u);
    struct Expected
    {
        float x, width, meanY, minY, maxY;
    };
    const Expected expected[] = {
        {10.5f, 0.5f, 22.5f, 20.0f, 25.0f},
        {11.0f, 1.0f, 30.0f, 25.0f, 35.0f},
        {12.0f, 1.0f, 18.75f, 0.0f, 40.0f}, // half a pixel at 35 to 40, then half at 0 after the step
    };
    for (size_t i = 0; i < columns.size(); ++i)
    {
        EXPECT_FLOAT_EQ(columns[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(columns[i].width, expected[i].width) << i;
        EXPECT_FLOAT_EQ(columns[i].meanY, expected[i].meanY) << i;
        EXPECT_FLOAT_EQ(columns[i].minY, expected[i].minY) << i;
        EXPECT_FLOAT_EQ(columns[i].maxY, expected[i].maxY) << i;
    }
}
