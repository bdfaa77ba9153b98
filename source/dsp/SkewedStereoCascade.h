#pragma once

#include "dsp/BiquadSection.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace SorvantaDSP
{
// A stereo cascade of double-precision sections run as a skewed pipeline on processors with 256-bit
// or 512-bit fused multiply-add: while section k works on sample n, section k + 1 works on sample
// n - 1, so no section waits for its neighbour's result of the same sample and one register carries
// several sections of both channels. Every section still takes its own samples in order through the
// same fused operations as the two-lane cascade, so the output is bit for bit the same (but for the
// rare value exactly halfway between two floats at a band's end: see SkewedCascadePipeline.h); the
// pipeline fills and drains within every block, so it adds no latency.
//
// The sections are cut into groups small enough for their memories to stay in registers over a whole
// block. Within a group, register j carries sections j, j + R, j + 2R... (R registers), so a section's
// input is the previous register's output of the step before, and a register waits for nothing but
// its own sections' recursion. Groups hand each other double-precision samples through a short buffer.
//
// Threading: not thread-safe; one thread (the audio thread) owns an instance. No call allocates.
class SkewedStereoCascade
{
public:
    static constexpr int kMaxSections = kMaxBandSections * 6;

    // The most registers a group takes. Enough in flight to hide each section's recursion (three
    // dependent fused operations per step), few enough that the group's memories and outputs stay in
    // the register file (16 registers without 512-bit instructions, 32 with); measured best against
    // one fewer and one more.
    static constexpr int kMaxGroupRegistersAvx2 = 5;
    static constexpr int kMaxGroupRegistersAvx512 = 6;

    // Sections one register carries, each in two lanes (left, right): the layout setSections() builds
    // and the kernel's step loop reads.
    static constexpr int kSectionsPerRegisterAvx2 = 2;
    static constexpr int kSectionsPerRegisterAvx512 = 4;

    // The instruction sets the pipeline is built for; `None` runs nothing.
    enum class Kernel
    {
        None,
        Avx2Fma,
        Avx512
    };

    // The fastest kernel this processor runs, chosen once.
    static Kernel bestKernel() noexcept;
    static bool isSupported(Kernel kernel) noexcept;

    // True when the processor can run it; elsewhere the caller keeps its own cascade.
    static bool isSupported() noexcept { return bestKernel() != Kernel::None; }

    // Chooses the kernel (the best one unless told otherwise; tests run each supported one). Takes
    // effect with the next setSections().
    void useKernel(Kernel newKernel) noexcept { kernel = newKernel; }

    // Takes the sections in order; `bandEnds` lists where each band's run of sections ends. A band
    // hands its neighbour a single-precision sample, so the signal is rounded to float there. Clears
    // every section's memory.
    void setSections(const BiquadSection* sections, const int* bandEnds, int numBands) noexcept;
    int getNumSections() const noexcept { return numSections; }

    // The memory of section k on one channel (0 left, 1 right).
    void setState(int section, int channel, const BiquadState& state) noexcept
    {
        auto& reg = registers[registerOf[(std::size_t)section]];
        const std::size_t lane = laneOf[(std::size_t)section] + (std::size_t)channel;
        reg.s1[lane] = state.s1;
        reg.s2[lane] = state.s2;
    }

    BiquadState getState(int section, int channel) const noexcept
    {
        const auto& reg = registers[registerOf[(std::size_t)section]];
        const std::size_t lane = laneOf[(std::size_t)section] + (std::size_t)channel;
        BiquadState state;
        state.s1 = reg.s1[lane];
        state.s2 = reg.s2[lane];
        return state;
    }

    // Filters both channels in place. Only call when the kernel in use is supported.
    void process(float* left, float* right, int numSamples) noexcept;

    // How the kernels see the sections. Register j of a group of R registers carries, in lanes 2m
    // (left) and 2m + 1 (right), the group's section j + m R; sections past the group's end pass their
    // input through exactly.
    static constexpr int kMaxLanes = 2 * kSectionsPerRegisterAvx512; // doubles in the widest register
    struct alignas(64) Register
    {
        double b0[kMaxLanes], b1[kMaxLanes], b2[kMaxLanes], a1[kMaxLanes], a2[kMaxLanes];
        double s1[kMaxLanes], s2[kMaxLanes];
        double sectionIndex[kMaxLanes]; // within the group: tells which lanes have a sample at a step
        double roundsOutput[kMaxLanes]; // all bits set on lanes whose section ends a band
        bool anyRounding = false;
    };

    // Where a group's samples come from and go to: float channels, or interleaved left/right doubles.
    struct Stream
    {
        float* left = nullptr;
        float* right = nullptr;
        double* pairs = nullptr;
    };

private:
    static constexpr int kMaxRegisters = 32;
    static constexpr int kChunk = 256; // samples per pass when groups hand over through a buffer

    struct Group
    {
        int firstRegister = 0, numRegisters = 0;
    };

    static int sectionsPerRegister(Kernel kernel) noexcept;
    static int maxGroupRegisters(Kernel kernel) noexcept;
    void runGroup(const Group& group, const Stream& in, const Stream& out, int numSamples) noexcept;

    Kernel kernel = bestKernel();
    std::array<Register, kMaxRegisters> registers{};
    std::array<Group, kMaxRegisters> groups{};
    // Where each section's left lane is (the right one follows it).
    std::array<std::uint8_t, kMaxSections> registerOf{}, laneOf{};
    int numGroups = 0;
    int numSections = 0;
};

// The kernels, one per instruction set, each built for that set alone. Each runs one group's
// `numRegisters` registers over `numSamples` samples from `in` to `out` (which may be the same),
// filling and draining the pipeline, and leaves the sections' memories in the registers.
namespace SkewedCascadeKernels
{
void runAvx2Fma(SkewedStereoCascade::Register* registers, int numRegisters,
                const SkewedStereoCascade::Stream& in, const SkewedStereoCascade::Stream& out,
                int numSamples) noexcept;
void runAvx512(SkewedStereoCascade::Register* registers, int numRegisters,
               const SkewedStereoCascade::Stream& in, const SkewedStereoCascade::Stream& out,
               int numSamples) noexcept;
} // namespace SkewedCascadeKernels
} // namespace SorvantaDSP
