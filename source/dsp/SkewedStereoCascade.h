#pragma once

#include "dsp/BiquadSection.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace SorvantaDSP
{
// A stereo cascade of double-precision sections run as a skewed pipeline on processors with 256-bit
// fused multiply-add: while section k works on sample n, section k + 1 works on sample n - 1, so no
// section waits for its neighbour's result of the same sample and one register carries two sections
// of both channels. Every section still takes its own samples in order through the same fused
// operations as the two-lane cascade, so the output is bit for bit the same; the pipeline fills and
// drains within every block, so it adds no latency.
class SkewedStereoCascade
{
public:
    static constexpr int kMaxSections = kMaxBandSections * 6;

    // True when the processor can run it; elsewhere the caller keeps its own cascade.
    static bool isSupported() noexcept;

    // Takes the sections in order; `bandEnds` lists where each band's run of sections ends. A band
    // hands its neighbour a single-precision sample, so the signal is rounded to float there.
    void setSections(const BiquadSection* sections, const int* bandEnds, int numBands) noexcept;
    int getNumSections() const noexcept { return numSections; }

    // The memory of section k on one channel (0 left, 1 right).
    void setState(int section, int channel, const BiquadState& state) noexcept
    {
        auto& pair = pairs[(std::size_t)(section / 2)];
        const int lane = 2 * (section % 2) + channel;
        pair.s1[lane] = state.s1;
        pair.s2[lane] = state.s2;
    }

    BiquadState getState(int section, int channel) const noexcept
    {
        const auto& pair = pairs[(std::size_t)(section / 2)];
        const int lane = 2 * (section % 2) + channel;
        BiquadState state;
        state.s1 = pair.s1[lane];
        state.s2 = pair.s2[lane];
        return state;
    }

    // Filters both channels in place. Only call when isSupported().
    void process(float* left, float* right, int numSamples) noexcept;

private:
    // Register j holds sections 2j (lanes 0, 1: left, right) and 2j + 1 (lanes 2, 3); an odd count is
    // padded with an identity section, which passes its input through exactly.
    struct alignas(32) Pair
    {
        double b0[4], b1[4], b2[4], a1[4], a2[4];
        double s1[4], s2[4];
        double carried[4];      // the register's outputs at the previous pipeline step
        double sectionIndex[4]; // tells which lanes have a sample at a step of the fill or drain
        double roundsOutput[4]; // all bits set on lanes whose section ends a band
        bool anyRounding = false;
    };

    void runSteps(int firstStep, float* left, float* right, int numSamples) noexcept;

    std::array<Pair, kMaxSections / 2> pairs{};
    int numPairs = 0;
    int numSections = 0;
};
} // namespace SorvantaDSP
