#pragma once

#include "dsp/KernelSet.h"
#include "dsp/KernelShape.h"
#include "dsp/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace SorvantaDSP
{
// Applies one 8192-tap FIR kernel by uniformly partitioned fast convolution: 16 partitions of 512
// taps, rendered in fixed 512-sample blocks behind an input and an output ring, which adds exactly
// 512 samples of latency. A new kernel is crossfaded in across the next rendered block.
//
// Spectra (the kernel's partitions and the delay line of input frames) are stored bin-chunk major:
// for each run of 8 bins, the 16 partitions' real parts and imaginary parts side by side. A render
// then walks memory once, summing all 16 products of a chunk in registers. The real-valued bin at
// half the transform rate follows separately, one value per partition.
//
// Two convolvers that hold the same kernel (the left and right sides of a stereo chain) can render
// together through processPair: one pass over the kernel spectrum serves both delay lines, which
// halves the kernel's share of the memory traffic and gives exactly the bits of separate renders.
//
// Threading: one thread at a time uses a convolver (the audio thread once processing runs), apart
// from the static prepareKernel, which any thread may call. Nothing here allocates, locks or waits
// except prepare and prepareKernel.
class PartitionedContinuousConvolver
{
public:
    static constexpr int maxKernelLength = 8192;
    static constexpr int partitionSize = 512;
    static constexpr int numPartitions = 16;
    static constexpr int fftSize = 1024;
    static constexpr int fftOrder = 10;

    static constexpr int chunkWidth = 8;
    static constexpr int numChunks = partitionSize / chunkWidth; // bins 0 .. 511
    static constexpr int chunkStride = numPartitions * 2 * chunkWidth;
    static constexpr int topBinOffset = numChunks * chunkStride; // bin 512, one real value each
    static constexpr int spectrumSize = topBinOffset + numPartitions;

    // Sizes the rings for the block size and clears the signal memory. The kernel in force (the staged
    // one, when one is staged) stays: its spectra do not depend on the block size.
    void prepare(int maxBlockSize);
    // Clears the signal memory and restores the 512 samples of latency; the kernel stays.
    void reset() noexcept;
    // Silence until a kernel is set (kernels designed for another sample rate are of no use).
    void clearKernel() noexcept;
    // A staged kernel takes over at once, without the crossfade: for a kernel set while no signal runs.
    void commitStagedKernel() noexcept;

    // Stages a kernel (at most 8192 taps are read); it is faded in across the next rendered block.
    void setKernel(const float* taps, int count) noexcept;
    void setKernel(const std::vector<float>& taps) noexcept { setKernel(taps.data(), (int)taps.size()); }
    // The same from a kernel prepared by prepareKernel: a copy, no transforms. Returns false (and
    // stages nothing) when `kernel` is not a prepared kernel of this convolver.
    bool setPreparedKernel(const PreparedKernel& kernel) noexcept;
    // The same without the copy: the spectrum storage is exchanged, so `kernel` leaves holding storage
    // this convolver no longer needs (and is no longer ready).
    bool adoptPreparedKernel(PreparedKernel& kernel) noexcept;
    // Records that the kernel staged here holds bit for bit the spectrum staged in `other` (the caller
    // knows: both came from the same taps), so that once both are in force processPair reads it once
    // for the two. Only debug builds compare. False, and nothing recorded, unless both have a rendered kernel
    // staged.
    bool shareStagedKernel(const PartitionedContinuousConvolver& other) noexcept;
    // Whether the rendered kernels in force are one shared kernel (from shareStagedKernel) and neither
    // convolver has a new one staged: processPair then renders the blocks of both with one pass.
    bool sharesKernelWith(const PartitionedContinuousConvolver& other) const noexcept;

    // Any thread: the kernel's shape and partition spectra, ready for setPreparedKernel.
    static void prepareKernel(const float* taps, int count, PreparedKernel& kernel);
    // The same with a transform of fftOrder the caller keeps (the same kind as a convolver's own, so
    // a prepared kernel renders exactly like one set from its taps).
    static void prepareKernel(const float* taps, int count, PreparedKernel& kernel, RealFft& transform);

    // Chooses between the 8-wide fused multiply-add path (where the processor has it) and the portable
    // one for every convolver; returns whether the wide path is now in use. For tests: call it while
    // no convolver is processing.
    static bool useWideVectors(bool wanted) noexcept;

    // input and output may be the same buffer; numSamples must not exceed the prepared maximum.
    void process(const float* input, float* output, int numSamples) noexcept;
    // The bits process on each convolver would give, for the same number of samples. Blocks both render
    // with a shared kernel (shareStagedKernel), neither crossfading, take one pass over its spectrum. Each
    // output may be its own input, but no buffer of one convolver may be the other's.
    static void processPair(PartitionedContinuousConvolver& first, const float* firstInput,
                            float* firstOutput, PartitionedContinuousConvolver& second,
                            const float* secondInput, float* secondOutput, int numSamples) noexcept;

private:
    // Blocks of input kept in the time domain: the 16 frames of the delay line span 17 blocks.
    static constexpr int numHistoryBlocks = numPartitions + 1;

    struct Kernel
    {
        std::vector<float> spectrum; // spectrumSize floats, layout as described above
        KernelShape shape;
        // Equal identities in two convolvers mean equal spectra: each staging draws a fresh one, and
        // shareStagedKernel copies one across.
        std::uint64_t identity = 0;
    };
    static std::uint64_t freshIdentity() noexcept;

    bool canTake(const PreparedKernel& kernel) const noexcept;
    // Scatters an interleaved transform into the chunked layout at `slot`, times `scale`.
    static void storeSpectrum(const float* interleaved, float* spectrum, int slot, float scale) noexcept;
    // The spectra of all partitions of `count` taps (at most maxKernelLength) into `spectrum`.
    static void transformPartitions(const float* taps, int count, float* spectrum,
                                    RealFft& transform) noexcept;

    void takeInput(const float* input, int numSamples) noexcept;
    void giveOutput(float* output, int numSamples) noexcept;
    void renderNextBlock() noexcept;
    // The two halves of renderNextBlock: the next input block into the delay line, then the output.
    void advanceInputBlock() noexcept;
    void renderOutputBlock() noexcept;
    static void renderPairedBlock(PartitionedContinuousConvolver& first,
                                  PartitionedContinuousConvolver& second) noexcept;
    void updateDelayLine(bool spectraNeeded) noexcept;
    void transformFrame(int delaySlot, int newerBlock) noexcept;
    void renderWithKernel(const Kernel& kernel, float* destination) noexcept;
    void accumulateAndInvert(const Kernel& kernel, float* destination) noexcept;
    // The rest of accumulateAndInvert once the summed bins 0 .. 511 are in the transform's spectrum.
    void invertAccumulated(const Kernel& kernel, float* destination) noexcept;
    void appendToOutput(const float* block) noexcept;

    RealFft transform; // one frame at a time: forward of the input, inverse of the products
    int maxBlockSize = 0;
    Kernel currentKernel, nextKernel;
    bool kernelPending = false;
    std::vector<float> blockOutCurrent, blockOutNext, blockOut;

    // Spectra of the last 16 input frames (slot s in place of partition p). They are only kept up to
    // date while a kernel needs them; otherwise they are rebuilt from the time-domain blocks when such
    // a kernel arrives.
    std::vector<float> delayLine;
    int delayLineIndex = 0;
    bool delayLineValid = true;
    std::vector<float> inputBlocks; // numHistoryBlocks x 512 samples, a ring of whole blocks
    int newestBlock = 0;

    std::vector<float> inputFifo;
    int inputWriteIndex = 0, inputReadIndex = 0, inputCount = 0;
    std::vector<float> outputFifo;
    int outputWriteIndex = 0, outputReadIndex = 0, outputCount = 0;
};
} // namespace SorvantaDSP
