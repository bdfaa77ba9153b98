/*
 * Convolves a sample stream with one kernel by uniformly partitioned overlap-save. Incoming
 * samples queue in an input ring; each full 512-sample block is kept in a ring of time-domain
 * blocks, and its frame (previous block plus this one) is transformed into the next delay-line
 * slot. The delay line is multiplied bin by bin with the kernel's partition spectra, the products
 * are summed and inverted, and the frame's second half is queued in an output ring. A staged
 * kernel is crossfaded with the one in force over one block and then takes its place. A
 * process-wide switch picks the 8-wide or portable accumulators, and a shared counter hands out
 * the identities that let two convolvers share one kernel pass.
 */
#include "dsp/PartitionedContinuousConvolver.h"

#include "dsp/CpuFeatures.h"
#include "dsp/WideVectorSwitch.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace SorvantaDSP
{
namespace
{
// A power of two: folding the inverse transform's scale into the kernel spectra is exact.
constexpr float inverseScale = 1.0f / (float)PartitionedContinuousConvolver::fftSize;
using Convolver = PartitionedContinuousConvolver;
constexpr int kChunkWidth = Convolver::chunkWidth;
constexpr int kEntry = 2 * kChunkWidth; // one partition's (or slot's) share of a chunk
constexpr int kPartitions = Convolver::numPartitions;
// With 16 partitions the mask is 15, so a negative slot wraps: newestSlot 2, p 5 gives -3 & 15 =
// 13.
constexpr int kSlotMask = kPartitions - 1;
static_assert((kPartitions & kSlotMask) == 0, "the delay line is indexed with a mask");

// The products of one kernel chunk with the delay line's chunk, summed over all partitions and written
// as 8 interleaved bins. Partition p meets the frame in slot (newestSlot - p).
inline void accumulateChunkPortable(const float* x, const float* h, int newestSlot, float* out) noexcept
{
    // Real and imaginary sums stay apart across all 16 partitions and are only interleaved at the
    // end.
    float re[kChunkWidth] = {}, im[kChunkWidth] = {};
    for (int p = 0; p < kPartitions; ++p)
    {
        const float* xs = x + ((newestSlot - p) & kSlotMask) * kEntry;
        const float* hp = h + p * kEntry;
        for (int k = 0; k < kChunkWidth; ++k)
        {
            // Complex product (a+bi)(c+di) = (ac-bd) + (ad+bc)i; an entry holds its 8 real parts
            // first, then its 8 imaginary parts.
            re[k] += xs[k] * hp[k] - xs[kChunkWidth + k] * hp[kChunkWidth + k];
            im[k] += xs[k] * hp[kChunkWidth + k] + xs[kChunkWidth + k] * hp[k];
        }
    }
    for (int k = 0; k < kChunkWidth; ++k)
    {
        out[2 * k] = re[k];
        out[2 * k + 1] = im[k];
    }
}

// The products of one kernel with the delay line, written as the interleaved spectrum the inverse
// transform takes (bins 0 .. 511; bin 512 is the caller's).
void accumulatePortable(const float* frames, const float* kernel, int newestSlot, float* interleaved) noexcept
{
    // numChunks is 512 / 8 = 64; chunk c covers bins 8c .. 8c+7 and fills 16 floats from
    // interleaved + 16c, so 1024 floats in all.
    for (int c = 0; c < Convolver::numChunks; ++c)
        accumulateChunkPortable(frames + c * Convolver::chunkStride, kernel + c * Convolver::chunkStride,
                                newestSlot, interleaved + 2 * kChunkWidth * c);
}

// The same for two delay lines and one kernel: each kernel chunk is still in the first-level cache
// for the second line.
void accumulatePairPortable(const float* framesA, const float* framesB, const float* kernel, int newestSlotA,
                            int newestSlotB, float* interleavedA, float* interleavedB) noexcept
{
    for (int c = 0; c < Convolver::numChunks; ++c)
    {
        // One kernel pointer serves both calls; the two lines differ only in their frames and
        // newest slot.
        const float* h = kernel + c * Convolver::chunkStride;
        accumulateChunkPortable(framesA + c * Convolver::chunkStride, h, newestSlotA,
                                interleavedA + 2 * kChunkWidth * c);
        accumulateChunkPortable(framesB + c * Convolver::chunkStride, h, newestSlotB,
                                interleavedB + 2 * kChunkWidth * c);
    }
}

#if SORVANTA_X86_DISPATCH
// The build's baseline instruction set lacks 8-wide vectors and fused multiply-add; processors that
// have them sum two chunks at a time, in eight independent chains that keep the adders busy.
__attribute__((target("avx2,fma"))) inline void storeInterleaved(float* out, __m256 re, __m256 im) noexcept
{
    const __m256 low = _mm256_unpacklo_ps(re, im);  // r0 i0 r1 i1 | r4 i4 r5 i5
    const __m256 high = _mm256_unpackhi_ps(re, im); // r2 i2 r3 i3 | r6 i6 r7 i7
    // Selector 0x20 joins the low lanes of both into r0 i0 .. r3 i3, and 0x31 joins the high lanes
    // into r4 i4 .. r7 i7.
    _mm256_storeu_ps(out, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(low, high, 0x31));
}

__attribute__((target("avx2,fma"))) void accumulateAvx(const float* frames, const float* kernel,
                                                       int newestSlot, float* interleaved) noexcept
{
    static_assert(kChunkWidth == 8 && Convolver::numChunks % 2 == 0, "two chunks of eight per step");
    for (int c = 0; c < Convolver::numChunks; c += 2)
    {
        const float* x0 = frames + c * Convolver::chunkStride;
        const float* h0 = kernel + c * Convolver::chunkStride;
        const float* x1 = x0 + Convolver::chunkStride;
        const float* h1 = h0 + Convolver::chunkStride;
        // The four partial products stay in separate accumulators and are combined only after all
        // partitions. This groups the sums differently from the portable path, so the two paths
        // may differ in the last bits.
        __m256 rr0 = _mm256_setzero_ps(), ii0 = rr0, ri0 = rr0, ir0 = rr0;
        __m256 rr1 = rr0, ii1 = rr0, ri1 = rr0, ir1 = rr0;
        for (int p = 0; p < kPartitions; ++p)
        {
            // Same wrap as the portable path; the offset is in floats, 16 per slot.
            const int slot = ((newestSlot - p) & kSlotMask) * kEntry;
            const int part = p * kEntry;
            const __m256 xr0 = _mm256_loadu_ps(x0 + slot), xi0 = _mm256_loadu_ps(x0 + slot + 8);
            const __m256 hr0 = _mm256_loadu_ps(h0 + part), hi0 = _mm256_loadu_ps(h0 + part + 8);
            const __m256 xr1 = _mm256_loadu_ps(x1 + slot), xi1 = _mm256_loadu_ps(x1 + slot + 8);
            const __m256 hr1 = _mm256_loadu_ps(h1 + part), hi1 = _mm256_loadu_ps(h1 + part + 8);
            rr0 = _mm256_fmadd_ps(xr0, hr0, rr0);
            ii0 = _mm256_fmadd_ps(xi0, hi0, ii0);
            ri0 = _mm256_fmadd_ps(xr0, hi0, ri0);
            ir0 = _mm256_fmadd_ps(xi0, hr0, ir0);
            rr1 = _mm256_fmadd_ps(xr1, hr1, rr1);
            ii1 = _mm256_fmadd_ps(xi1, hi1, ii1);
            ri1 = _mm256_fmadd_ps(xr1, hi1, ri1);
            ir1 = _mm256_fmadd_ps(xi1, hr1, ir1);
        }
        // Real part = sum(xr*hr) - sum(xi*hi); imaginary part = sum(xr*hi) + sum(xi*hr).
        storeInterleaved(interleaved + 2 * kChunkWidth * c, _mm256_sub_ps(rr0, ii0), _mm256_add_ps(ri0, ir0));
        storeInterleaved(interleaved + 2 * kChunkWidth * (c + 1), _mm256_sub_ps(rr1, ii1),
                         _mm256_add_ps(ri1, ir1));
    }
}

// Two delay lines against one kernel, one chunk per step: each kernel vector is loaded once for both
// lines, and the two lines' accumulators again make eight independent chains. Every accumulator sums
// the same products in the same order as accumulateAvx, so each line gets the same bits.
__attribute__((target("avx2,fma"))) void accumulatePairAvx(const float* framesA, const float* framesB,
                                                           const float* kernel, int newestSlotA,
                                                           int newestSlotB, float* interleavedA,
                                                           float* interleavedB) noexcept
{
    for (int c = 0; c < Convolver::numChunks; ++c)
    {
        const float* xa = framesA + c * Convolver::chunkStride;
        const float* xb = framesB + c * Convolver::chunkStride;
        const float* h = kernel + c * Convolver::chunkStride;
        __m256 rrA = _mm256_setzero_ps(), iiA = rrA, riA = rrA, irA = rrA;
        __m256 rrB = rrA, iiB = rrA, riB = rrA, irB = rrA;
        for (int p = 0; p < kPartitions; ++p)
        {
            const int slotA = ((newestSlotA - p) & kSlotMask) * kEntry;
            const int slotB = ((newestSlotB - p) & kSlotMask) * kEntry;
            const int part = p * kEntry;
            // The kernel vectors are loaded once and used by both lines' four multiply-adds.
            const __m256 hr = _mm256_loadu_ps(h + part), hi = _mm256_loadu_ps(h + part + 8);
            const __m256 xrA = _mm256_loadu_ps(xa + slotA), xiA = _mm256_loadu_ps(xa + slotA + 8);
            const __m256 xrB = _mm256_loadu_ps(xb + slotB), xiB = _mm256_loadu_ps(xb + slotB + 8);
            rrA = _mm256_fmadd_ps(xrA, hr, rrA);
            iiA = _mm256_fmadd_ps(xiA, hi, iiA);
            riA = _mm256_fmadd_ps(xrA, hi, riA);
            irA = _mm256_fmadd_ps(xiA, hr, irA);
            rrB = _mm256_fmadd_ps(xrB, hr, rrB);
            iiB = _mm256_fmadd_ps(xiB, hi, iiB);
            riB = _mm256_fmadd_ps(xrB, hi, riB);
            irB = _mm256_fmadd_ps(xiB, hr, irB);
        }
        storeInterleaved(interleavedA + 2 * kChunkWidth * c, _mm256_sub_ps(rrA, iiA),
                         _mm256_add_ps(riA, irA));
        storeInterleaved(interleavedB + 2 * kChunkWidth * c, _mm256_sub_ps(rrB, iiB),
                         _mm256_add_ps(riB, irB));
    }
}
#endif

// Shared by every convolver in the process; useWideVectors changes it, and each render reads it.
WideVectorSwitch wideVectors;

void accumulatePartitions(const float* frames, const float* kernel, int newestSlot,
                          float* interleaved) noexcept
{
#if SORVANTA_X86_DISPATCH
    // Only when the switch is on; otherwise the portable code runs, which is also the only path in
    // builds without x86 dispatch.
    if (wideVectors.isOn())
    {
        accumulateAvx(frames, kernel, newestSlot, interleaved);
        return;
    }
#endif
    accumulatePortable(frames, kernel, newestSlot, interleaved);
}

void accumulatePairPartitions(const float* framesA, const float* framesB, const float* kernel,
                              int newestSlotA, int newestSlotB, float* interleavedA,
                              float* interleavedB) noexcept
{
#if SORVANTA_X86_DISPATCH
    if (wideVectors.isOn())
    {
        accumulatePairAvx(framesA, framesB, kernel, newestSlotA, newestSlotB, interleavedA, interleavedB);
        return;
    }
#endif
    accumulatePairPortable(framesA, framesB, kernel, newestSlotA, newestSlotB, interleavedA, interleavedB);
}

// Starts at 0, so freshIdentity returns 1 first and never returns the default identity 0 of a
// Kernel.
std::atomic<std::uint64_t> lastKernelIdentity{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "identities are drawn on the audio thread");

// Ring copies in at most two contiguous runs.
void writeToRing(const float* source, int count, std::vector<float>& ring, int& writeIndex) noexcept
{
    // Expects count <= size and writeIndex < size. Example: size 2049, writeIndex 2000, count 100
    // copies 49 floats to the end, then 51 to the start, and leaves writeIndex at 51.
    const int size = (int)ring.size();
    const int first = std::min(count, size - writeIndex);
    std::memcpy(ring.data() + writeIndex, source, sizeof(float) * (size_t)first);
    std::memcpy(ring.data(), source + first, sizeof(float) * (size_t)(count - first));
    writeIndex = (writeIndex + count) % size;
}

// The read-side mirror of writeToRing, with the same preconditions; the second copy is empty when
// no wrap occurs.
void readFromRing(float* destination, int count, const std::vector<float>& ring, int& readIndex) noexcept
{
    const int size = (int)ring.size();
    const int first = std::min(count, size - readIndex);
    std::memcpy(destination, ring.data() + readIndex, sizeof(float) * (size_t)first);
    std::memcpy(destination + first, ring.data(), sizeof(float) * (size_t)(count - first));
    readIndex = (readIndex + count) % size;
}
} // namespace

std::uint64_t PartitionedContinuousConvolver::freshIdentity() noexcept
{
    // fetch_add returns the previous value, so +1 gives this call's unique number; relaxed order
    // suffices because only distinctness matters.
    return lastKernelIdentity.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool PartitionedContinuousConvolver::useWideVectors(bool wanted) noexcept
{
    return wideVectors.choose(wanted);
}

void PartitionedContinuousConvolver::prepare(int maxBlock)
{
    // Never below 1, so the rings always have room for a block.
    maxBlockSize = std::max(1, maxBlock);
    // On a repeat prepare the kernels are kept, and a staged one is put in force without a
    // crossfade because the signal memory is about to be cleared.
    if (transform.isPrepared())
    {
        commitStagedKernel();
    }
    else
    {
        transform.prepare(fftOrder);
        // Both spectra are sized here so setKernel, setPreparedKernel and the render-time swaps
        // never allocate.
        for (auto* kernel : {&currentKernel, &nextKernel})
            kernel->spectrum.assign((size_t)spectrumSize, 0.0f);
        clearKernel();
    }
    blockOutCurrent.assign(partitionSize, 0.0f);
    blockOutNext.assign(partitionSize, 0.0f);
    blockOut.assign(partitionSize, 0.0f);
    delayLine.assign((size_t)spectrumSize, 0.0f);
    // 17 blocks of 512: the oldest delay-line frame needs the block before its partition's block.
    inputBlocks.assign((size_t)numHistoryBlocks * partitionSize, 0.0f);

    // Odd ring sizes keep the read and write positions from settling into step with the block size.
    const int ringSize = (2 * maxBlockSize + fftSize) | 1;
    // Example: maxBlock 512 gives (1024 + 1024) | 1 = 2049 floats per ring.
    inputFifo.assign((size_t)ringSize, 0.0f);
    outputFifo.assign((size_t)ringSize, 0.0f);
    reset();
}

void PartitionedContinuousConvolver::reset() noexcept
{
    // Before the first prepare the buffers are empty and there is nothing to clear.
    if (!transform.isPrepared())
        return;
    std::fill(delayLine.begin(), delayLine.end(), 0.0f);
    std::fill(inputBlocks.begin(), inputBlocks.end(), 0.0f);
    delayLineIndex = 0;
    newestBlock = 0;
    delayLineValid = true; // the spectra of silence are zero
    std::fill(inputFifo.begin(), inputFifo.end(), 0.0f);
    std::fill(outputFifo.begin(), outputFifo.end(), 0.0f);
    inputWriteIndex = inputReadIndex = inputCount = 0;
    outputReadIndex = 0;
    // The output ring starts with 512 zeros already present from the fill, which is the latency.
    // Each process call then keeps inputCount + outputCount at 512: takeInput adds n, each render
    // moves 512 from input to output, and giveOutput removes n.
    outputCount = partitionSize;
    outputWriteIndex = partitionSize % (int)outputFifo.size();
}

void PartitionedContinuousConvolver::clearKernel() noexcept
{
    // Both shapes go back to their default, and any staged kernel is dropped; spectrum storage is
    // kept for reuse.
    currentKernel.shape = {};
    nextKernel.shape = {};
    kernelPending = false;
}

void PartitionedContinuousConvolver::commitStagedKernel() noexcept
{
    if (!kernelPending)
        return;
    // Swapping exchanges storage without copying, so the old kernel's buffer becomes the staging
    // buffer.
    std::swap(currentKernel, nextKernel);
    kernelPending = false;
}

void PartitionedContinuousConvolver::storeSpectrum(const float* interleaved, float* spectrum, int slot,
                                                   float scale) noexcept
{
    for (int c = 0; c < numChunks; ++c)
    {
        const float* source = interleaved + 2 * chunkWidth * c;
        // Example: chunk 2, slot 3 lands at 2*256 + 3*16 = 560, with reals at 560..567 and
        // imaginaries at 568..575.
        float* entry = spectrum + c * chunkStride + slot * kEntry;
        for (int k = 0; k < chunkWidth; ++k)
        {
            entry[k] = scale * source[2 * k];
            entry[chunkWidth + k] = scale * source[2 * k + 1];
        }
    }
    // A real frame's bin at half the transform rate is real.
    spectrum[topBinOffset + slot] = scale * interleaved[fftSize];
}

void PartitionedContinuousConvolver::transformPartitions(const float* taps, int count, float* spectrum,
                                                         RealFft& transform) noexcept
{
    float* frame = transform.timeData();
    for (int p = 0; p < numPartitions; ++p)
    {
        // Each partition fills only the first 512 of the 1024 frame samples; the zeroed second
        // half is what overlap-save needs.
        std::fill(frame, frame + fftSize, 0.0f);
        const int first = p * partitionSize;
        // Example: count 1000 gives 512 taps to partition 0, 488 to partition 1, and 0 to
        // partitions 2..15, which still get transformed as all-zero spectra.
        const int available = juce::jlimit(0, partitionSize, count - first);
        if (available > 0)
            std::copy(taps + first, taps + first + available, frame);
        transform.forward();
        // The 1/1024 inverse scale is applied here, so the render's inverse needs none.
        storeSpectrum(transform.spectrumData(), spectrum, p, inverseScale);
    }
}

void PartitionedContinuousConvolver::prepareKernel(const float* taps, int count, PreparedKernel& kernel)
{
    // A local transform, so this static path touches no convolver and may run on any thread;
    // preparing it may allocate.
    RealFft transform;
    transform.prepare(fftOrder);
    prepareKernel(taps, count, kernel, transform);
}

void PartitionedContinuousConvolver::prepareKernel(const float* taps, int count, PreparedKernel& kernel,
                                                   RealFft& transform)
{
    jassert(transform.size() == fftSize);
    count = juce::jlimit(0, maxKernelLength, count);
    kernel.shape = KernelShape::classify(taps, count);
    // Shapes that need no spectrum leave it empty, which canTake accepts.
    kernel.spectrum.clear();
    if (kernel.shape.needsSpectrum())
    {
        kernel.spectrum.assign((size_t)spectrumSize, 0.0f);
        transformPartitions(taps, count, kernel.spectrum.data(), transform);
    }
    kernel.ready = true;
}

void PartitionedContinuousConvolver::setKernel(const float* taps, int count) noexcept
{
    // Ignored before prepare, because the transform and the spectrum storage do not exist yet.
    if (!transform.isPrepared())
        return;

    count = juce::jlimit(0, maxKernelLength, count);
    nextKernel.shape = KernelShape::classify(taps, count);
    // The storage was sized in prepare; for other shapes its old contents stay but are never read.
    if (nextKernel.shape.needsSpectrum())
    {
        transformPartitions(taps, count, nextKernel.spectrum.data(), transform);
    }
    // A fresh identity ends any pairing made by an earlier shareStagedKernel.
    nextKernel.identity = freshIdentity();
    // A second call before the next render overwrites the first staged kernel; only the last is
    // faded in.
    kernelPending = true;
}

bool PartitionedContinuousConvolver::canTake(const PreparedKernel& kernel) const noexcept
{
    // Rejects unready kernels and spectra of the wrong size, such as one whose storage was given
    // away by adoptPreparedKernel.
    return transform.isPrepared() && kernel.ready &&
           (!kernel.shape.needsSpectrum() || kernel.spectrum.size() == (size_t)spectrumSize);
}

bool PartitionedContinuousConvolver::adoptPreparedKernel(PreparedKernel& kernel) noexcept
{
    if (!canTake(kernel))
        return false;

    nextKernel.shape = kernel.shape;
    if (kernel.shape.needsSpectrum())
        nextKernel.spectrum.swap(kernel.spectrum);
    nextKernel.identity = freshIdentity();
    kernel.ready = false;
    kernelPending = true;
    return true;
}

bool PartitionedContinuousConvolver::setPreparedKernel(const PreparedKernel& kernel) noexcept
{
    if (!canTake(kernel))
        return false;

    nextKernel.shape = kernel.shape;
    if (kernel.shape.needsSpectrum())
        std::memcpy(nextKernel.spectrum.data(), kernel.spectrum.data(), sizeof(float) * (size_t)spectrumSize);
    nextKernel.identity = freshIdentity();
    kernelPending = true;
    return true;
}

bool PartitionedContinuousConvolver::shareStagedKernel(const PartitionedContinuousConvolver& other) noexcept
{
    if (!kernelPending || !other.kernelPending || !nextKernel.shape.needsSpectrum() ||
        !other.nextKernel.shape.needsSpectrum())
        return false;
    jassert(std::memcmp(nextKernel.spectrum.data(), other.nextKernel.spectrum.data(),
                        sizeof(float) * (size_t)spectrumSize) == 0);
    // The identity travels with the kernel through the render-time swap or commitStagedKernel, so
    // both convolvers match once both are in force.
    nextKernel.identity = other.nextKernel.identity;
    return true;
}

void PartitionedContinuousConvolver::process(const float* input, float* output, int numSamples) noexcept
{
    if (numSamples <= 0 || !transform.isPrepared())
        return;
    // Samples past the prepared maximum are neither read nor written.
    numSamples = std::min(numSamples, maxBlockSize);

    // The input is copied into its ring before any output is written, which is what lets input and
    // output share a buffer.
    takeInput(input, numSamples);
    while (inputCount >= partitionSize)
        renderNextBlock();
    giveOutput(output, numSamples);
}

void PartitionedContinuousConvolver::processPair(PartitionedContinuousConvolver& first,
                                                 const float* firstInput, float* firstOutput,
                                                 PartitionedContinuousConvolver& second,
                                                 const float* secondInput, float* secondOutput,
                                                 int numSamples) noexcept
{
    jassert(&first != &second);
    // Blocks can only be rendered side by side while both have taken in the same number of samples.
    const bool inStep = first.transform.isPrepared() && second.transform.isPrepared() &&
                        first.maxBlockSize == second.maxBlockSize && first.inputCount == second.inputCount;
    // The separate path gives the same bits, so out-of-step pairs lose only the shared kernel
    // pass.
    if (!inStep)
    {
        first.process(firstInput, firstOutput, numSamples);
        second.process(secondInput, secondOutput, numSamples);
        return;
    }
    if (numSamples <= 0)
        return;
    numSamples = std::min(numSamples, first.maxBlockSize);

    first.takeInput(firstInput, numSamples);
    second.takeInput(secondInput, numSamples);
    // Checking only first suffices: both counts were equal and grow by the same numSamples, and
    // each paired render takes 512 from both.
    while (first.inputCount >= partitionSize)
        renderPairedBlock(first, second);
    first.giveOutput(firstOutput, numSamples);
    second.giveOutput(secondOutput, numSamples);
}

void PartitionedContinuousConvolver::takeInput(const float* input, int numSamples) noexcept
{
    writeToRing(input, numSamples, inputFifo, inputWriteIndex);
    inputCount += numSamples;
}

void PartitionedContinuousConvolver::giveOutput(float* output, int numSamples) noexcept
{
    // Given the invariant in reset, process always finds more than numSamples queued, so the zero
    // fill only covers a shortfall.
    const int available = std::min(numSamples, outputCount);
    readFromRing(output, available, outputFifo, outputReadIndex);
    outputCount -= available;
    std::fill(output + available, output + numSamples, 0.0f);
}

void PartitionedContinuousConvolver::renderNextBlock() noexcept
{
    // The delay line must take the new block before any output is rendered from it.
    advanceInputBlock();
    renderOutputBlock();
}

void PartitionedContinuousConvolver::advanceInputBlock() noexcept
{
    // Block ring of 17; the previous newest block becomes the older half of the new frame.
    newestBlock = (newestBlock + 1) % numHistoryBlocks;
    readFromRing(inputBlocks.data() + newestBlock * partitionSize, partitionSize, inputFifo, inputReadIndex);
    inputCount -= partitionSize;

    // The slot advances even when no spectrum is computed, so a later rebuild finds the slots
    // where the render expects them.
    delayLineIndex = (delayLineIndex + 1) % numPartitions;
    // Spectra are kept current while the kernel in force needs them, or a staged kernel about to
    // be faded in does.
    updateDelayLine(currentKernel.shape.needsSpectrum() ||
                    (kernelPending && nextKernel.shape.needsSpectrum()));
}

void PartitionedContinuousConvolver::renderOutputBlock() noexcept
{
    if (!kernelPending)
    {
        renderWithKernel(currentKernel, blockOut.data());
        appendToOutput(blockOut.data());
        return;
    }

    // Both kernels render the same input block, so the blend is a per-sample crossfade between two
    // outputs.
    renderWithKernel(currentKernel, blockOutCurrent.data());
    renderWithKernel(nextKernel, blockOutNext.data());
    // Dividing by 511 makes t run from exactly 0 at i = 0 to exactly 1 at i = 511; i = 256 gives
    // about 0.501.
    constexpr float step = 1.0f / (float)(partitionSize - 1);
    for (int i = 0; i < partitionSize; ++i)
    {
        const float t = (float)i * step;
        blockOut[(size_t)i] = (1.0f - t) * blockOutCurrent[(size_t)i] + t * blockOutNext[(size_t)i];
    }
    appendToOutput(blockOut.data());
    // After one crossfaded block the staged kernel is in force, and the old kernel's storage
    // becomes the staging buffer.
    std::swap(currentKernel, nextKernel);
    kernelPending = false;
}

bool PartitionedContinuousConvolver::sharesKernelWith(
    const PartitionedContinuousConvolver& other) const noexcept
{
    // Matching identities alone are not enough: a staged kernel on either side means a crossfade,
    // and a kernel without spectra has no pass to share.
    return !kernelPending && !other.kernelPending && currentKernel.shape.needsSpectrum() &&
           other.currentKernel.shape.needsSpectrum() &&
           currentKernel.identity == other.currentKernel.identity;
}

void PartitionedContinuousConvolver::renderPairedBlock(PartitionedContinuousConvolver& first,
                                                       PartitionedContinuousConvolver& second) noexcept
{
    first.advanceInputBlock();
    second.advanceInputBlock();
    // Without a shared kernel each renders alone, with the input blocks already advanced above.
    if (!first.sharesKernelWith(second))
    {
        first.renderOutputBlock();
        second.renderOutputBlock();
        return;
    }

    // What renderWithKernel does for each, with one pass over the shared spectrum.
    accumulatePairPartitions(first.delayLine.data(), second.delayLine.data(),
                             first.currentKernel.spectrum.data(), first.delayLineIndex, second.delayLineIndex,
                             first.transform.spectrumData(), second.transform.spectrumData());
    // Each convolver's transform now holds its summed bins 0..511; the top bin and the inverse use
    // its own delay line and its own kernel, whose spectrum equals first's.
    for (auto* convolver : {&first, &second})
    {
        convolver->invertAccumulated(convolver->currentKernel, convolver->blockOut.data());
        convolver->appendToOutput(convolver->blockOut.data());
    }
}

void PartitionedContinuousConvolver::updateDelayLine(bool spectraNeeded) noexcept
{
    // The spectra go stale and are marked for a full rebuild when a kernel needing them arrives.
    if (!spectraNeeded)
    {
        delayLineValid = false;
        return;
    }
    // Only the newest frame changes; the other 15 slots are still correct.
    if (delayLineValid)
    {
        transformFrame(delayLineIndex, newestBlock);
        return;
    }
    // Rebuild: slot (index - p) gets the frame ending in block (newest - p). Example: index 0,
    // newest 5, p 1 fills slot 15 from blocks 3 and 4.
    for (int p = 0; p < numPartitions; ++p)
        transformFrame((delayLineIndex + numPartitions - p) % numPartitions,
                       (newestBlock + numHistoryBlocks - p) % numHistoryBlocks);
    delayLineValid = true;
}

void PartitionedContinuousConvolver::transformFrame(int delaySlot, int newerBlock) noexcept
{
    // Overlap-save frame: the block before `newerBlock` followed by `newerBlock` itself.
    const int olderBlock = (newerBlock + numHistoryBlocks - 1) % numHistoryBlocks;
    // The older block, wrapped in the 17-block ring.
    float* frame = transform.timeData();
    std::memcpy(frame, inputBlocks.data() + olderBlock * partitionSize, sizeof(float) * partitionSize);
    std::memcpy(frame + partitionSize, inputBlocks.data() + newerBlock * partitionSize,
                sizeof(float) * partitionSize);
    transform.forward();
    // Scale 1: the input spectra stay unscaled because the kernel spectra already carry 1/1024.
    storeSpectrum(transform.spectrumData(), delayLine.data(), delaySlot, 1.0f);
}

void PartitionedContinuousConvolver::renderWithKernel(const Kernel& kernel, float* destination) noexcept
{
    switch (kernel.shape.kind)
    {
    case KernelShape::Silent:
        std::fill(destination, destination + partitionSize, 0.0f);
        return;

    case KernelShape::Delay:
    {
        // At most two runs of the block ring.
        const int ringLength = numHistoryBlocks * partitionSize;
        // Start of the newest block minus the delay. Example: newestBlock 0, delay 100 gives -100,
        // wrapped to 8604 of the 8704-sample ring; 100 samples come from the end, then 412 from
        // the start.
        int index = newestBlock * partitionSize - kernel.shape.delay;
        if (index < 0)
            index += ringLength;
        const float gain = kernel.shape.gain;
        const int first = std::min(partitionSize, ringLength - index);
        const float* source = inputBlocks.data() + index;
        for (int i = 0; i < first; ++i)
            destination[i] = gain * source[i];
        for (int i = first; i < partitionSize; ++i)
            destination[i] = gain * inputBlocks[(size_t)(i - first)];
        return;
    }

    case KernelShape::General:
        accumulateAndInvert(kernel, destination);
        return;
    }
}

void PartitionedContinuousConvolver::accumulateAndInvert(const Kernel& kernel, float* destination) noexcept
{
    // The sums are built in the transform's own spectrum buffer so the inverse can run in place.
    float* spectrum = transform.spectrumData();
    accumulatePartitions(delayLine.data(), kernel.spectrum.data(), delayLineIndex, spectrum);
    invertAccumulated(kernel, destination);
}

void PartitionedContinuousConvolver::invertAccumulated(const Kernel& kernel, float* destination) noexcept
{
    float* spectrum = transform.spectrumData();
    float top = 0.0f;
    for (int p = 0; p < numPartitions; ++p)
        top += delayLine[(size_t)(topBinOffset + ((delayLineIndex - p) & kSlotMask))] *
               kernel.spectrum[(size_t)(topBinOffset + p)];
    // The bin at half the transform rate of a real signal has no imaginary part.
    spectrum[fftSize] = top;
    spectrum[fftSize + 1] = 0.0f;

    // Unscaled inverse: the kernel spectra carry its 1 / fftSize.
    transform.inverse();
    // The second half of the overlap-save frame is free of wrap-around.
    std::memcpy(destination, transform.timeData() + partitionSize, sizeof(float) * partitionSize);
}

void PartitionedContinuousConvolver::appendToOutput(const float* block) noexcept
{
    // One full block is appended per render; the ring sizing from prepare must leave room for it.
    writeToRing(block, partitionSize, outputFifo, outputWriteIndex);
    outputCount += partitionSize;
}
} // namespace SorvantaDSP
