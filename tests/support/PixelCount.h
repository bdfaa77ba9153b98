#pragma once

#include <juce_graphics/juce_graphics.h>

namespace testhelpers
{
// How many pixels of `area` of `image` `isCounted` holds for: the drawn pixels of a mark, a text or a
// colour, which a picture test compares with a lower or upper bound.
template <typename Predicate>
int countPixels(const juce::Image& image, juce::Rectangle<int> area, Predicate isCounted)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += isCounted(image.getPixelAt(x, y)) ? 1 : 0;
    return count;
}
} // namespace testhelpers
