#pragma once

namespace SorvantaDSP
{
// What a kernel does to a signal, found once when the kernel is set so the convolvers can skip the
// transforms for the commonest kernels: silence before the first design, and the pure delay of a
// flat response.
struct KernelShape
{
    enum Kind
    {
        Silent, // every tap is zero
        Delay,  // one tap carries the kernel: y[n] = gain x x[n - delay]
        General // anything else: rendered by fast convolution
    };

    Kind kind = Silent;
    int delay = 0;
    float gain = 0.0f;

    bool needsSpectrum() const noexcept { return kind == General; }

    // Taps whose summed magnitude stays below float rounding of the main tap count as zero: the
    // output of the shortcut then matches fast convolution to within rounding.
    static KernelShape classify(const float* taps, int count) noexcept;
};
} // namespace SorvantaDSP
