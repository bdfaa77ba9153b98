/*
 * Picks once, at start-up, the widest fused multiply-add kernel the processor supports, lays the
 * cascade's sections out into register groups for that kernel, and runs blocks through those
 * groups. setSections() builds the layout from the kernel's sections per register and its group
 * size, so it must follow any kernel change. process() then runs a single group directly on the
 * float channels. With several groups, it passes each chunk through the groups in order, using an
 * interleaved double buffer.
 */
#include "dsp/SkewedStereoCascade.h"

#include "dsp/CpuFeatures.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace SorvantaDSP
{
namespace
{
SkewedStereoCascade::Kernel detectKernel() noexcept
{
    using Kernel = SkewedStereoCascade::Kernel;
    // The 512-bit kernel is tried first, so a processor with both kernels gets the wider
    // registers.
    for (const auto kernel : {Kernel::Avx512, Kernel::Avx2Fma})
        if (SkewedStereoCascade::isSupported(kernel))
            return kernel;
    return Kernel::None;
}

// The build's baseline instruction set lacks these, so the choice is made once at start-up.
const SkewedStereoCascade::Kernel detectedKernel = detectKernel();
} // namespace

SkewedStereoCascade::Kernel SkewedStereoCascade::bestKernel() noexcept
{
    return detectedKernel;
}

bool SkewedStereoCascade::isSupported(Kernel candidate) noexcept
{
#if SORVANTA_X86_DISPATCH
    switch (candidate)
    {
    case Kernel::Avx2Fma:
        return CpuFeatures::hasAvx2AndFma();
    case Kernel::Avx512:
        return CpuFeatures::hasAvx512();
    case Kernel::None:
        break;
    }
#endif
    (void)candidate;
    // Reached for None, and for every kernel when the build has no x86 dispatch, in which case
    // bestKernel() yields None and process() does nothing.
    return false;
}

int SkewedStereoCascade::sectionsPerRegister(Kernel candidate) noexcept
{
    // Any kernel other than Avx512, None included, gets the 256-bit layout.
    return candidate == Kernel::Avx512 ? kSectionsPerRegisterAvx512 : kSectionsPerRegisterAvx2;
}

int SkewedStereoCascade::maxGroupRegisters(Kernel candidate) noexcept
{
    return candidate == Kernel::Avx512 ? kMaxGroupRegistersAvx512 : kMaxGroupRegistersAvx2;
}

void SkewedStereoCascade::setSections(const BiquadSection* sections, const int* bandEnds,
                                      int numBands) noexcept
{
    // The last band's end gives the section count, clamped to kMaxSections; an empty band list
    // gives no sections and so no groups.
    numSections = std::clamp(numBands > 0 ? bandEnds[numBands - 1] : 0, 0, kMaxSections);
    bool roundsAfter[kMaxSections] = {};
    // The last band's output is stored as float anyway.
    for (int band = 0; band + 1 < numBands; ++band)
        if (bandEnds[band] >= 1 && bandEnds[band] <= numSections)
            roundsAfter[bandEnds[band] - 1] = true;

    const int perRegister = sectionsPerRegister(kernel);
    const int perGroup = perRegister * maxGroupRegisters(kernel);
    // Ceiling division: for example, 23 sections on the 256-bit kernel (2 per register, 5
    // registers, so 10 per group) make 3 groups.
    numGroups = (numSections + perGroup - 1) / perGroup;
    int firstSection = 0, firstRegister = 0;
    for (int g = 0; g < numGroups; ++g)
    {
        // Groups of nearly equal length keep the padding small.
        const int size = numSections / numGroups + (g < numSections % numGroups ? 1 : 0);
        const int numRegisters = (size + perRegister - 1) / perRegister;
        groups[(size_t)g] = {firstRegister, numRegisters};
        for (int j = 0; j < numRegisters; ++j)
        {
            auto& reg = registers[(size_t)(firstRegister + j)];
            // Resetting the whole register clears both memories as well as the coefficients.
            reg = Register{};
            for (int m = 0; m < kMaxLanes / 2; ++m)
            {
                const int local = j + m * numRegisters;
                // Lane pairs past the kernel's width, and slots past the group's end, keep a
                // default section and record no position in registerOf or laneOf.
                const bool real = m < perRegister && local < size;
                const int k = firstSection + local;
                const BiquadSection section = real ? sections[k] : BiquadSection{};
                const bool rounds = real && roundsAfter[k];
                // The all-ones bit pattern is the per-lane mask that the kernel's rounding step
                // reads.
                const std::uint64_t roundBits = rounds ? ~std::uint64_t{0} : 0;
                if (real)
                {
                    registerOf[(size_t)k] = (std::uint8_t)(firstRegister + j);
                    laneOf[(size_t)k] = (std::uint8_t)(2 * m);
                }
                for (int lane = 2 * m; lane < 2 * m + 2; ++lane)
                {
                    reg.b0[lane] = section.b0;
                    reg.b1[lane] = section.b1;
                    reg.b2[lane] = section.b2;
                    reg.a1[lane] = section.a1;
                    reg.a2[lane] = section.a2;
                    // The local position is also the first step at which this section has a
                    // sample, since section s works while s <= t < s + numSamples.
                    reg.sectionIndex[lane] = (double)local;
                    std::memcpy(&reg.roundsOutput[lane], &roundBits, sizeof(roundBits));
                }
                reg.anyRounding = reg.anyRounding || rounds;
            }
        }
        firstSection += size;
        firstRegister += numRegisters;
    }
}

void SkewedStereoCascade::runGroup(const Group& group, const Stream& in, const Stream& out,
                                   int numSamples) noexcept
{
    auto* first = registers.data() + group.firstRegister;
#if SORVANTA_X86_DISPATCH
    if (kernel == Kernel::Avx512)
        SkewedCascadeKernels::runAvx512(first, group.numRegisters, in, out, numSamples);
    else if (kernel == Kernel::Avx2Fma)
        SkewedCascadeKernels::runAvx2Fma(first, group.numRegisters, in, out, numSamples);
#else
    (void)first;
    (void)in;
    (void)out;
    (void)numSamples;
#endif
}

void SkewedStereoCascade::process(float* left, float* right, int numSamples) noexcept
{
    // Returns without touching the channels for an empty block, for no sections, or for no usable
    // kernel.
    if (numGroups == 0 || numSamples <= 0 || kernel == Kernel::None)
        return;
    if (numGroups == 1)
    {
        // A single group reads and writes the float channels in place, with no hand-over buffer.
        const Stream channels{left, right, nullptr};
        runGroup(groups[0], channels, channels, numSamples);
        return;
    }

    // A group takes its input and gives its output in the same order, one sample per step, so one
    // buffer serves all the hand-overs in place.
    alignas(64) double handOver[2 * kChunk];
    const Stream buffer{nullptr, nullptr, handOver};
    // Chunks of kChunk bound the stack buffer. Each chunk passes through every group before the
    // next chunk starts, and each group saves its memories between chunks.
    for (int start = 0; start < numSamples; start += kChunk)
    {
        // Example: 600 samples run as chunks of 256, 256 and 88.
        const int length = std::min(kChunk, numSamples - start);
        const Stream channels{left + start, right + start, nullptr};
        // The first group reads floats and writes double pairs, the middle groups rewrite the
        // buffer in place, and the last converts back to floats in the channels.
        runGroup(groups[0], channels, buffer, length);
        for (int g = 1; g + 1 < numGroups; ++g)
            runGroup(groups[(size_t)g], buffer, buffer, length);
        runGroup(groups[(size_t)(numGroups - 1)], buffer, channels, length);
    }
}
} // namespace SorvantaDSP
