#pragma once

#include "dsp/BiquadSection.h"

#include <array>

namespace SorvantaDSP
{
// Carries a section's memory across a change of its coefficients, so that no change of any size
// makes the output burst.
//
// A transposed direct-form section remembers its next output and, in effect, that output's slope.
// Kept as it is, the slope of a signal shaped by a high corner is hundreds of times what a low
// corner's recursion expects, and a section whose poles move far down releases it as a burst far
// above anything either filter produces. So the memory is carried in coordinates where it is the next
// output and the slope relative to the section's own corner frequency, which a moving corner leaves
// meaningful; the next output is never changed, so the output stays continuous and slow glides
// stay clean. Measured against what white noise leaves in each section, the carried memory is not
// allowed to hold more energy in the new section than it held in the old one (only its slope part is
// reduced), which keeps fast glides made of many small steps bounded. The farther the move, the more
// the memory is replaced by the least-squares estimate of the memory the new section would hold had
// it filtered the same input (taken to be white noise), which for unrelated sections is close to
// silence, from which a filter never overshoots its steady level.
//
// Pure arithmetic on values: any thread, no allocation.
class SectionMemoryTransfer
{
public:
    // The transfer from the memory of `before` to a memory for `after`. Sections of different order
    // share nothing: the transfer gives silence.
    static SectionMemoryTransfer between(const BiquadSection& before, const BiquadSection& after) noexcept;

    void apply(BiquadState& state) const noexcept;

private:
    using Matrix = std::array<std::array<double, 2>, 2>;

    bool secondOrder = false;
    double firstOrderGain = 0.0; // first-order sections: the whole transfer

    Matrix intoScaled{};   // memory of `before` -> its scaled coordinates
    Matrix outOfScaled{};  // scaled coordinates of `after` -> its memory
    Matrix energyBefore{}; // inverse white-noise covariances, scaled coordinates
    Matrix energyAfter{};
    Matrix estimate{}; // least-squares estimate, scaled coordinates
    double estimateWeight = 1.0;
};
} // namespace SorvantaDSP
