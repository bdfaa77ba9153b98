#pragma once

#include "dsp/KernelShape.h"
#include "dsp/ResponseSnapshot.h"

#include <array>
#include <vector>

namespace SorvantaDSP
{
// Index of a kernel in a set and of a convolver in each convolver array.
enum KernelChannel
{
    MidKernel = 0,
    SideKernel = 1,
    LeftKernel = 2,
    RightKernel = 3,
    MonoKernel = 4,
    kNumKernelChannels = 5
};

// A kernel made ready for its convolver on the worker, so that installing it on the audio thread is
// a copy: no transforms and no scan of the taps.
struct PreparedKernel
{
    bool ready = false;          // false: the convolver prepares the taps itself
    KernelShape shape;           // what the taps do
    std::vector<float> spectrum; // the convolver's frequency-domain form; empty unless the shape needs it
};

// Five kernels designed together for one request, handed to the audio thread as a unit. The set
// remembers what it was designed for (mode, rate and the snapshot of the settings), so a set that
// arrives after the settings or the rate moved on is never mistaken for a current one.
struct KernelSet
{
    KernelSet() = default;
    KernelSet(KernelSet&&) noexcept = default;
    KernelSet& operator=(KernelSet&&) noexcept = default;
    KernelSet(const KernelSet&) = delete;
    KernelSet& operator=(const KernelSet&) = delete;

    std::array<std::vector<float>, kNumKernelChannels> kernels;
    std::array<PreparedKernel, kNumKernelChannels> prepared; // optional, per kernel
    int kernelLength = 0;                                    // 0: nothing to install
    // The Left and Right kernels are the same bits (no band acts on one side only), so the two
    // convolvers of that stage can share one kernel spectrum.
    bool sidesShareKernel = false;
    double sampleRate = 44100.0;
    int phaseMode = 0;
    ResponseSnapshot snapshot{};
};
} // namespace SorvantaDSP
