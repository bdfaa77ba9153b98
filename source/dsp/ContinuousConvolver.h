#pragma once

#include "dsp/KernelShape.h"
#include "dsp/RealFft.h"
#include "dsp/VectorOps.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace SorvantaDSP
{
// Applies one FIR kernel of up to 1024 taps with no latency of its own. A new kernel is crossfaded in
// across the block in which it arrives.
//
// The kernel is cut into partitions of equal length on a grid that counts input samples. A partition
// block whose samples all arrive in one call is rendered in the frequency domain from the spectra of
// the recent input blocks. A block split between calls is rendered piece by piece, so the output never
// waits for input that has not arrived: a long piece by one transform of the block as far as it has
// arrived, a short one with the first partition in direct form and the rest from a tail rendered once
// per block. Input block spectra are kept in a ring and computed only when a rendering needs them,
// which keeps a convolver that merely follows the signal (pushInputOnly) almost free.
//
// Two convolvers that hold the same kernel (the left and right sides of a stereo chain) can render
// together through processPair: each kernel partition spectrum is read once for both input histories,
// with exactly the bits of separate renders.
//
// Threading: one thread at a time uses a convolver (the audio thread once processing runs). Nothing
// here allocates, locks or waits except prepare.
class ContinuousConvolver
{
public:
    static constexpr int maxKernelLength = 1024;
    // Partitions of a full-length kernel at the shortest partition length (32 samples).
    static constexpr int maxPartitions = 32;

    // Sizes everything for the block size and empties the history. The kernel in force (the staged one,
    // when one is staged) stays.
    void prepare(int maxBlockSize);
    // Zeroes the input history; the kernel stays.
    void reset() noexcept;
    // Silence until a kernel is set (kernels designed for another sample rate are of no use).
    void clearKernel() noexcept;
    // A staged kernel takes over at once, without the crossfade: for a kernel set while no signal runs.
    void commitStagedKernel() noexcept;

    // Stages a kernel (at most 1024 taps are read); it is faded in by the next call of process.
    void setKernel(const float* taps, int count) noexcept;

    // Records that the kernel staged here is the one staged in `other` (the caller knows: both came
    // from the same taps), so that once both are in force processPair renders them together. Only
    // debug builds compare. False, and nothing recorded, unless both have a rendered kernel staged at
    // the same partition length.
    bool shareStagedKernel(const ContinuousConvolver& other) noexcept;
    // Whether the rendered kernels in force are one shared kernel (from shareStagedKernel) and neither
    // convolver has a new one staged.
    bool sharesKernelWith(const ContinuousConvolver& other) const noexcept;

    // input and output may be the same buffer; numSamples must not exceed the prepared maximum.
    void process(const float* input, float* output, int numSamples) noexcept;
    // The bits process on each convolver would give, for the same number of samples. While both have
    // taken in the same samples so far and share the kernel in force, with nothing staged, the products
    // of both are summed in one pass over the kernel spectra; otherwise each renders on its own. Each
    // output may be its own input, but no buffer of one convolver may be the other's.
    static void processPair(ContinuousConvolver& first, const float* firstInput, float* firstOutput,
                            ContinuousConvolver& second, const float* secondInput, float* secondOutput,
                            int numSamples) noexcept;

    // Takes the input into the history and commits a staged kernel exactly as process would, without
    // rendering: for a convolver whose output nobody uses, only its memory has to follow the signal.
    void pushInputOnly(const float* input, int numSamples) noexcept;

    // The output the kernel in force (a staged kernel counts as in force) gives for the last fftSize
    // input samples, oldest first.
    void renderHistory(float* destination) noexcept;
    // Replaces the history with fftSize samples, oldest first (anything older counts as silence).
    void replaceHistory(const float* samples) noexcept;

    // Length of the history hand-over: the power of two at or above the largest block + 1023.
    int getFftSize() const noexcept { return fftSize; }
    int getPartitionSize() const noexcept { return partitionSize; }

private:
    // Blocks before the first input have negative indices, so "none" is the lowest value.
    static constexpr int64_t noBlock = std::numeric_limits<int64_t>::min();
    // From this many samples of a split partition block on, one transform of what has arrived costs
    // less than the direct form.
    static constexpr int minTransformedLength = 64;

    struct Kernel
    {
        KernelShape shape;
        std::vector<float> taps;                     // maxKernelLength, zero beyond the given count
        std::vector<float> headReversed;             // the first partition, last tap first
        std::vector<float> spectraReal, spectraImag; // partitionBins per partition, scaled for the inverse
        int numPartitions = 0;                       // partitions up to the last non-zero tap
        std::vector<float> tail;                     // partitions 1.. of the block tailBlock
        int64_t tailBlock = noBlock;
        // Equal identities in two convolvers mean equal taps: each staging draws a fresh one, and
        // shareStagedKernel copies one across.
        std::uint64_t identity = 0;
    };

    // The products of one partition range summed by accumulateAndInvert, as pointers per term.
    struct Terms
    {
        const float* kernelReal[maxPartitions];
        const float* kernelImag[maxPartitions];
        const float* inputReal[maxPartitions];
        const float* inputImag[maxPartitions];
        int count = 0;
    };
    static std::uint64_t freshIdentity() noexcept;

    void appendToHistory(const float* input, int numSamples) noexcept;
    const float* historyAt(int64_t sampleIndex) const noexcept;
    void forgetRenderings() noexcept;
    void commitPendingKernel() noexcept;

    void render(Kernel& kernel, float* destination, int numSamples) noexcept;
    // render for two convolvers in step, with a shared general kernel in force in both.
    static void renderPair(ContinuousConvolver& first, float* firstDestination, ContinuousConvolver& second,
                           float* secondDestination, int numSamples) noexcept;
    void renderWholeBlock(const Kernel& kernel, int64_t block, float* destination) noexcept;
    void renderPartOfBlockByTransform(const Kernel& kernel, int64_t block, int offset, int length,
                                      float* destination) noexcept;
    void renderPartOfBlock(Kernel& kernel, int64_t block, int offset, int length,
                           float* destination) noexcept;
    // The block as far as it has arrived into partialReal/partialImag.
    void transformPartOfBlock(int64_t block) noexcept;
    // The first partition of the block in direct form, added to the kernel's tail.
    void renderHead(const Kernel& kernel, int64_t block, int offset, int length, float* destination) noexcept;
    void updateTail(Kernel& kernel, int64_t block) noexcept;
    // Ends updateTail once the tail has been transformed back.
    void keepTail(Kernel& kernel) noexcept;
    // Sums the partitions first..numPartitions-1 against the input block spectra (the newest one from
    // partialReal/partialImag when newestIsPartial) and transforms back;
    // the newest partitionSize samples of the result are left in partitionFft's time data from
    // partitionSize on.
    void accumulateAndInvert(const Kernel& kernel, int64_t block, int firstPartition,
                             bool newestIsPartial = false) noexcept;
    // The same for two convolvers in step holding the same kernel, in one pass over its spectra.
    static void accumulateAndInvertPair(ContinuousConvolver& first, ContinuousConvolver& second,
                                        int64_t block, int firstPartition,
                                        bool newestIsPartial = false) noexcept;
    // The terms of accumulateAndInvert, every input block spectrum made ready (a missing one is
    // transformed).
    void gatherTerms(const Kernel& kernel, int64_t block, int firstPartition, bool newestIsPartial,
                     Terms& terms) noexcept;
    // The rest of accumulateAndInvert once the sums are in the accumulators.
    void invertAccumulated() noexcept;
    // Index of the ring slot holding the spectrum of the input block; computed when missing.
    int inputSpectrumSlot(int64_t block) noexcept;

    int maxBlockSize = 0;
    int fftOrder = 0;
    int fftSize = 0;
    int partitionSize = 0; // a power of two
    int partitionShift = 0;
    int partitionBins = 0;
    int numSlots = 0;     // partitions of a full-length kernel
    RealFft partitionFft; // 2 x partitionSize points
    RealFft historyFft;   // 2 x fftSize points, for renderHistory alone

    std::vector<float> history; // linear, shifted down only when full
    int historyEnd = 0;
    int historyKeep = 0; // samples always kept behind historyEnd
    int64_t samplesTaken = 0;

    std::vector<float> slotReal, slotImag; // numSlots x partitionBins input block spectra
    std::vector<int64_t> slotBlock;        // which input block each slot holds, or noBlock
    std::vector<float> accumulatorReal, accumulatorImag;
    std::vector<float> partialReal, partialImag; // spectrum of a block that has partly arrived

    Kernel currentKernel, nextKernel;
    bool kernelPending = false;
    std::vector<float> outputCurrent, outputNext;
    std::vector<float> renderKernelSpectrum; // renderHistory's transform of the kernel
};
} // namespace SorvantaDSP
