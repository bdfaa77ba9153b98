#pragma once

#include <array>

namespace SorvantaDSP
{
// Everything that shapes the FIR response, compared value by value between blocks: per band seven
// values (type choice, routing, published frequency, gain, Q, slope index, audition), then contour,
// published tilt frequency and published tilt gain.
inline constexpr int kResponseSnapshotSize = 45;
using ResponseSnapshot = std::array<float, kResponseSnapshotSize>;

inline constexpr int kSnapshotValuesPerBand = 7;
inline constexpr int kSnapshotContourIndex = 42;
inline constexpr int kSnapshotTiltFrequencyIndex = 43;
inline constexpr int kSnapshotTiltGainIndex = 44;
} // namespace SorvantaDSP
