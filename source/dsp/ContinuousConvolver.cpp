/*
 * Runs a partitioned FIR convolution with no latency of its own, over a linear input history that
 * is addressed by absolute sample count. Each call appends its input through appendToHistory.
 * render then walks the partition grid and picks one of three paths for each piece: a whole block
 * in the frequency domain, one transform of a partly arrived block, or the direct-form head plus a
 * cached tail. processPair does the same walk for two convolvers through renderPair and reads the
 * shared kernel spectra once. Input block spectra live in a ring keyed by absolute block index and
 * are transformed lazily from history, which is why pushInputOnly only has to append. partitionFft
 * is scratch shared by every step, so each spectrum is copied out of it before the next transform
 * runs, and the rendering and staging calls return early until prepare has run.
 */
#include "dsp/ContinuousConvolver.h"

#include "dsp/ConvolverMath.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace SorvantaDSP
{
using namespace kestrano::dsp;

namespace
{
// Smallest order whose power of two reaches the argument: 256 gives 8, 300 gives 9, and 1 gives 0.
int orderOf(int powerOfTwo)
{
    int order = 0;
    while ((1 << order) < powerOfTwo)
        ++order;
    return order;
}

// The partition length follows the host's block: blocks that hold whole partitions are rendered
// entirely in the frequency domain, where a longer partition costs less per sample; the cap bounds the
// direct-form share of blocks that split partitions.
int partitionSizeFor(int maxBlockSize)
{
    // Starts at 1024 / 32 = 32 and doubles while the doubled size still fits in one block, up to
    // 256. A maximum block of 512 gives 256, one of 100 gives 64, and one of 1 stays at 32.
    int size = ContinuousConvolver::maxKernelLength / ContinuousConvolver::maxPartitions;
    while (size < 256 && size * 2 <= maxBlockSize)
        size *= 2;
    return size;
}

// One counter is shared by every convolver, so identities drawn in different instances differ.
// fetch_add returns the old value and freshIdentity adds one, so the first identity drawn is 1 and
// a kernel that was never staged keeps 0.
std::atomic<std::uint64_t> lastKernelIdentity{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "identities are drawn on the audio thread");
} // namespace

std::uint64_t ContinuousConvolver::freshIdentity() noexcept
{
    // Relaxed ordering is enough here because only the distinctness of the value matters.
    return lastKernelIdentity.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ContinuousConvolver::prepare(int maxBlock)
{
    // The partition spectra depend on the block size: the kernel in force is set again from its taps.
    std::vector<float> keptTaps;
    std::uint64_t keptIdentity = 0;
    // A convolver that is already prepared may have a kernel to keep. Committing first means a
    // staged kernel, if there is one, is the kernel that gets kept.
    if (partitionFft.isPrepared())
    {
        commitStagedKernel();
        if (currentKernel.shape.kind != KernelShape::Silent)
            keptTaps = currentKernel.taps;
        keptIdentity = currentKernel.identity;
    }

    maxBlockSize = std::max(1, maxBlock);
    // Worked example for a maximum block of 512: 512 + 1023 = 1535 rounds up to an fftSize of 2048
    // (order 11). Partitions are then 256 samples with 257 bins, there are 4 ring slots, the
    // partition transform has 512 points and the history transform has 4096.
    fftSize = (int)juce::nextPowerOfTwo(maxBlockSize + maxKernelLength - 1);
    fftOrder = orderOf(fftSize);
    partitionSize = partitionSizeFor(maxBlockSize);
    partitionShift = orderOf(partitionSize);
    partitionBins = partitionSize + 1;
    numSlots = maxKernelLength / partitionSize;
    partitionFft.prepare(orderOf(2 * partitionSize));
    historyFft.prepare(fftOrder + 1);

    // The oldest sample a call may need: the input block spectra of a whole kernel behind the first
    // partition block of the call, one partition before the call's first sample; and the kernel's
    // reach behind the history that renderHistory hands over.
    historyKeep = std::max(fftSize, maxBlockSize + partitionSize) + maxKernelLength;
    // For the same block of 512, historyKeep is 3072 and the buffer holds 6656 samples. historyEnd
    // starts at historyKeep with zeros behind it, so indices before the first input read as
    // silence.
    history.assign((size_t)(2 * historyKeep + maxBlockSize), 0.0f);
    historyEnd = historyKeep;
    samplesTaken = 0;

    const size_t spectrumFloats = (size_t)numSlots * (size_t)partitionBins;
    slotReal.assign(spectrumFloats, 0.0f);
    slotImag.assign(spectrumFloats, 0.0f);
    // noBlock marks every ring slot as empty, so the first rendering transforms its spectra from
    // the zeroed history.
    slotBlock.assign((size_t)numSlots, noBlock);
    accumulatorReal.assign((size_t)partitionBins, 0.0f);
    partialReal.assign((size_t)partitionBins, 0.0f);
    partialImag.assign((size_t)partitionBins, 0.0f);
    accumulatorImag.assign((size_t)partitionBins, 0.0f);

    // Both kernels are sized up front, so setKernel and the swap in commitPendingKernel never
    // allocate.
    for (auto* kernel : {&currentKernel, &nextKernel})
    {
        kernel->shape = {};
        kernel->taps.assign((size_t)maxKernelLength, 0.0f);
        kernel->headReversed.assign((size_t)partitionSize, 0.0f);
        kernel->spectraReal.assign(spectrumFloats, 0.0f);
        kernel->spectraImag.assign(spectrumFloats, 0.0f);
        kernel->numPartitions = 0;
        kernel->tail.assign((size_t)partitionSize, 0.0f);
        kernel->tailBlock = noBlock;
    }
    kernelPending = false;
    outputCurrent.assign((size_t)maxBlockSize, 0.0f);
    outputNext.assign((size_t)maxBlockSize, 0.0f);
    renderKernelSpectrum.assign((size_t)(2 * fftSize + 2), 0.0f);

    // keptTaps holds all maxKernelLength taps of the old kernel, zero-padded. setKernel therefore
    // reclassifies it and rebuilds its spectra at the new partition length.
    if (!keptTaps.empty())
    {
        // The same taps: a kernel shared with another convolver stays shared.
        setKernel(keptTaps.data(), (int)keptTaps.size());
        // setKernel drew a fresh identity, so the old one is written back before the commit makes
        // this kernel current.
        nextKernel.identity = keptIdentity;
        commitStagedKernel();
    }
}

void ContinuousConvolver::clearKernel() noexcept
{
    // Only the shapes and partition counts are reset; taps and spectra stay allocated for the next
    // setKernel. Because the staged kernel is dropped, the next process renders with no crossfade.
    currentKernel.shape = {};
    nextKernel.shape = {};
    currentKernel.numPartitions = nextKernel.numPartitions = 0;
    kernelPending = false;
}

void ContinuousConvolver::commitStagedKernel() noexcept
{
    if (kernelPending)
        commitPendingKernel();
}

void ContinuousConvolver::reset() noexcept
{
    // The whole buffer is cleared, not just the kept span, because reads behind historyEnd for
    // negative indices land in this zeroed region.
    std::fill(history.begin(), history.end(), 0.0f);
    historyEnd = historyKeep;
    // samplesTaken restarts at 0, so block indices repeat. forgetRenderings stops spectra and
    // tails cached under the old indices from being reused.
    samplesTaken = 0;
    forgetRenderings();
}

void ContinuousConvolver::forgetRenderings() noexcept
{
    // Marks cached work stale without touching any data: ring spectra and tails are recomputed
    // from history on their next use.
    std::fill(slotBlock.begin(), slotBlock.end(), noBlock);
    currentKernel.tailBlock = noBlock;
    nextKernel.tailBlock = noBlock;
}

void ContinuousConvolver::setKernel(const float* taps, int count) noexcept
{
    if (!partitionFft.isPrepared())
        return;

    // Counts above 1024 read only the first 1024 taps, and a negative count reads none.
    count = juce::jlimit(0, maxKernelLength, count);
    Kernel& kernel = nextKernel;
    kernel.shape = KernelShape::classify(taps, count);
    std::copy(taps, taps + count, kernel.taps.begin());
    std::fill(kernel.taps.begin() + count, kernel.taps.end(), 0.0f);
    kernel.tailBlock = noBlock;
    kernel.numPartitions = 0;

    // A silent or pure-delay kernel is rendered without its spectra, so none are computed.
    if (kernel.shape.needsSpectrum())
    {
        // numPartitions stops at the last non-zero tap, so trailing zeros cost no products. With
        // 64-sample partitions and the last non-zero tap at index 200, 200 / 64 + 1 = 4
        // partitions.
        int last = count - 1;
        while (last > 0 && kernel.taps[(size_t)last] == 0.0f)
            --last;
        kernel.numPartitions = last / partitionSize + 1;

        // The taps are reversed so that renderHead can take a plain dot product against history
        // read oldest first.
        for (int m = 0; m < partitionSize; ++m)
            kernel.headReversed[(size_t)m] = kernel.taps[(size_t)(partitionSize - 1 - m)];

        // The inverse transform leaves out its 1 / length, so the kernel carries it.
        const float scale = 1.0f / (float)partitionFft.size();
        float* time = partitionFft.timeData();
        for (int p = 0; p < kernel.numPartitions; ++p)
        {
            // Each partition is zero-padded to twice its length, so its product with two input
            // blocks gives linear convolution in the second half.
            std::copy_n(kernel.taps.begin() + p * partitionSize, partitionSize, time);
            std::fill(time + partitionSize, time + 2 * partitionSize, 0.0f);
            partitionFft.forward();
            float* real = kernel.spectraReal.data() + (size_t)p * (size_t)partitionBins;
            float* imag = kernel.spectraImag.data() + (size_t)p * (size_t)partitionBins;
            DSPSplitComplex split{real, imag};
            // Unpacks the interleaved bins from DC to Nyquist, partitionSize + 1 of them, into
            // split real and imaginary arrays.
            vDSP_ctoz(reinterpret_cast<const DSPComplex*>(partitionFft.spectrumData()), 2, &split, 1,
                      (vDSP_Length)partitionBins);
            vDSP_vsmul(real, 1, &scale, real, 1, (vDSP_Length)partitionBins);
            vDSP_vsmul(imag, 1, &scale, imag, 1, (vDSP_Length)partitionBins);
        }
    }
    // Each staging draws a fresh identity, so no partner matches until shareStagedKernel copies
    // one across. A second setKernel before the next process overwrites the staged kernel.
    kernel.identity = freshIdentity();
    kernelPending = true;
}

bool ContinuousConvolver::shareStagedKernel(const ContinuousConvolver& other) noexcept
{
    // Sharing applies only to kernels that have spectra, and both sets of spectra must have the
    // same layout.
    if (!kernelPending || !other.kernelPending || !nextKernel.shape.needsSpectrum() ||
        !other.nextKernel.shape.needsSpectrum() || partitionSize != other.partitionSize)
        return false;
    jassert(nextKernel.taps == other.nextKernel.taps);
    nextKernel.identity = other.nextKernel.identity;
    return true;
}

bool ContinuousConvolver::sharesKernelWith(const ContinuousConvolver& other) const noexcept
{
    // Equal identities alone are not enough. A pending kernel, or a kernel without spectra on
    // either side, would lead renderPair to read spectra that are not in force.
    return !kernelPending && !other.kernelPending && currentKernel.shape.needsSpectrum() &&
           other.currentKernel.shape.needsSpectrum() &&
           currentKernel.identity == other.currentKernel.identity;
}

void ContinuousConvolver::appendToHistory(const float* input, int numSamples) noexcept
{
    // The buffer is sized 2 * historyKeep + maxBlockSize, so after a shift any block fits. With
    // historyKeep 3072 and a size of 6656: at historyEnd 6400, appending 512 would overrun, so the
    // last 3072 samples move to the front and historyEnd becomes 3072.
    if (historyEnd + numSamples > (int)history.size())
    {
        // Source and destination overlap while historyEnd is under 2 * historyKeep, hence memmove.
        std::memmove(history.data(), history.data() + historyEnd - historyKeep,
                     sizeof(float) * (size_t)historyKeep);
        historyEnd = historyKeep;
    }
    std::memcpy(history.data() + historyEnd, input, sizeof(float) * (size_t)numSamples);
    historyEnd += numSamples;
    // The partition grid and every block index derive from samplesTaken, never from positions in
    // the buffer.
    samplesTaken += numSamples;
}

const float* ContinuousConvolver::historyAt(int64_t sampleIndex) const noexcept
{
    // Maps an absolute sample index into the buffer: samplesTaken - 1 is the newest sample, at
    // historyEnd - 1. Callers must stay within historyKeep samples behind historyEnd, the span
    // that a shift preserves.
    return history.data() + historyEnd - (samplesTaken - sampleIndex);
}

void ContinuousConvolver::commitPendingKernel() noexcept
{
    // Swapping rather than copying hands the old kernel's buffers to nextKernel, ready for the
    // next setKernel.
    std::swap(currentKernel, nextKernel);
    kernelPending = false;
}

void ContinuousConvolver::pushInputOnly(const float* input, int numSamples) noexcept
{
    if (numSamples <= 0 || !partitionFft.isPrepared())
        return;
    // Only the history advances. The spectra of these blocks are transformed from history later,
    // if a rendering needs them.
    appendToHistory(input, std::min(numSamples, maxBlockSize));
    if (kernelPending)
        commitPendingKernel();
}

void ContinuousConvolver::process(const float* input, float* output, int numSamples) noexcept
{
    if (numSamples <= 0 || !partitionFft.isPrepared())
        return;
    // Samples beyond the prepared maximum are dropped.
    numSamples = std::min(numSamples, maxBlockSize);

    // The input is appended before rendering so the block's own samples are in history; this is
    // also what lets output alias input.
    appendToHistory(input, numSamples);

    if (!kernelPending)
    {
        render(currentKernel, output, numSamples);
        return;
    }

    // Both kernels render the same block into separate buffers. They share the ring spectra, which
    // depend only on input, while each keeps its own tail.
    render(currentKernel, outputCurrent.data(), numSamples);
    render(nextKernel, outputNext.data(), numSamples);
    if (numSamples == 1)
    {
        // A single sample leaves no room for a fade, so it takes the new kernel outright.
        output[0] = outputNext[0];
    }
    else
    {
        // A linear fade, with t running from 0 at the first sample to 1 at the last. Five samples
        // give 0, 0.25, 0.5, 0.75 and 1, so the block starts on the old kernel and ends on the new
        // one.
        const float step = 1.0f / (float)(numSamples - 1);
        for (int i = 0; i < numSamples; ++i)
        {
            const float t = (float)i * step;
            output[i] = (1.0f - t) * outputCurrent[(size_t)i] + t * outputNext[(size_t)i];
        }
    }
    // After the swap, the next block renders with the new kernel alone.
    commitPendingKernel();
}

void ContinuousConvolver::processPair(ContinuousConvolver& first, const float* firstInput, float* firstOutput,
                                      ContinuousConvolver& second, const float* secondInput,
                                      float* secondOutput, int numSamples) noexcept
{
    jassert(&first != &second);
    // Blocks line up only while both have taken in the same samples at the same partition length.
    const bool together = first.partitionFft.isPrepared() && second.partitionFft.isPrepared() &&
                          first.maxBlockSize == second.maxBlockSize &&
                          first.partitionSize == second.partitionSize &&
                          first.samplesTaken == second.samplesTaken && first.sharesKernelWith(second);
    // Mismatched convolvers fall back to separate process calls. That path also covers unprepared
    // convolvers and staged kernels, which need the crossfade.
    if (!together)
    {
        first.process(firstInput, firstOutput, numSamples);
        second.process(secondInput, secondOutput, numSamples);
        return;
    }
    if (numSamples <= 0)
        return;
    // Both sides append before renderPair, so their samplesTaken stay equal for the next pair
    // call.
    numSamples = std::min(numSamples, first.maxBlockSize);

    first.appendToHistory(firstInput, numSamples);
    second.appendToHistory(secondInput, numSamples);
    renderPair(first, firstOutput, second, secondOutput, numSamples);
}

void ContinuousConvolver::render(Kernel& kernel, float* destination, int numSamples) noexcept
{
    // The block has already been appended, so start is the absolute index of its first sample.
    const int64_t start = samplesTaken - numSamples;
    switch (kernel.shape.kind)
    {
    case KernelShape::Silent:
        vDSP_vclr(destination, 1, (vDSP_Length)numSamples);
        return;

    case KernelShape::Delay:
    {
        // The history reaches maxKernelLength - 1 samples behind the oldest sample of the block.
        const float gain = kernel.shape.gain;
        // The output is the input from delay samples earlier, times gain.
        vDSP_vsmul(historyAt(start - kernel.shape.delay), 1, &gain, destination, 1, (vDSP_Length)numSamples);
        return;
    }

    case KernelShape::General:
        break;
    }

    // With 256-sample partitions, start 1000 and 512 samples: block 3 gives 24 samples in direct
    // form from offset 232, block 4 is rendered whole, and block 5 gives 232 samples by transform.
    // With partitions of 32 or 64, a split piece is always shorter than 64, so only the direct
    // form serves it.
    int done = 0;
    while (done < numSamples)
    {
        const int64_t sample = start + done;
        const int64_t block = sample >> partitionShift;
        // partitionSize is a power of two, so the mask gives the offset inside the block.
        const int offset = (int)(sample & (partitionSize - 1));
        const int length = std::min(partitionSize - offset, numSamples - done);
        // A whole length means offset 0 and a block whose last sample arrived in this call.
        if (length == partitionSize)
            renderWholeBlock(kernel, block, destination + done);
        else if (length >= minTransformedLength)
            renderPartOfBlockByTransform(kernel, block, offset, length, destination + done);
        else
            renderPartOfBlock(kernel, block, offset, length, destination + done);
        done += length;
    }
}

void ContinuousConvolver::renderWholeBlock(const Kernel& kernel, int64_t block, float* destination) noexcept
{
    accumulateAndInvert(kernel, block, 0);
    // The second half of the inverse is the block's output; the first half holds circular wrap and
    // is discarded.
    std::memcpy(destination, partitionFft.timeData() + partitionSize, sizeof(float) * (size_t)partitionSize);
}

void ContinuousConvolver::renderPair(ContinuousConvolver& first, float* firstDestination,
                                     ContinuousConvolver& second, float* secondDestination,
                                     int numSamples) noexcept
{
    // render's General case for both, piece by piece on the same grid. The kernel spectra are the
    // first convolver's (the second's are the same bits); inputs, tails and transforms stay each
    // convolver's own.
    Kernel& firstKernel = first.currentKernel;
    Kernel& secondKernel = second.currentKernel;
    // The grid values come from first alone, since processPair's check made them equal in second.
    const int size = first.partitionSize;
    const int64_t start = first.samplesTaken - numSamples;
    // The newest `length` samples of the inverse transforms, from `offset` into the block.
    const auto copyResults = [&](int done, int offset, int length)
    {
        const size_t bytes = sizeof(float) * (size_t)length;
        std::memcpy(firstDestination + done, first.partitionFft.timeData() + size + offset, bytes);
        std::memcpy(secondDestination + done, second.partitionFft.timeData() + size + offset, bytes);
    };
    int done = 0;
    while (done < numSamples)
    {
        const int64_t sample = start + done;
        const int64_t block = sample >> first.partitionShift;
        const int offset = (int)(sample & (size - 1));
        const int length = std::min(size - offset, numSamples - done);
        if (length == size)
        {
            accumulateAndInvertPair(first, second, block, 0);
            copyResults(done, 0, size);
        }
        else if (length >= minTransformedLength)
        {
            first.transformPartOfBlock(block);
            second.transformPartOfBlock(block);
            // Each side transforms its own partial block, and the pair accumulation reads those
            // spectra as the newest term.
            accumulateAndInvertPair(first, second, block, 0, true);
            copyResults(done, offset, length);
        }
        else
        {
            // Tails rendered for another block are redone together; a tail one of them already holds
            // stays.
            const bool firstStale = firstKernel.tailBlock != block;
            const bool secondStale = secondKernel.tailBlock != block;
            // Both kernels share numPartitions, so first's count decides. With a single partition,
            // updateTail below zeroes each tail.
            if (firstStale && secondStale && firstKernel.numPartitions > 1)
            {
                // Marking both tails before the pair accumulation does what updateTail would do
                // for each.
                firstKernel.tailBlock = secondKernel.tailBlock = block;
                accumulateAndInvertPair(first, second, block, 1);
                first.keepTail(firstKernel);
                second.keepTail(secondKernel);
            }
            else
            {
                // updateTail returns at once for a tail already rendered for this block; otherwise
                // it renders that side alone.
                first.updateTail(firstKernel, block);
                second.updateTail(secondKernel, block);
            }
            first.renderHead(firstKernel, block, offset, length, firstDestination + done);
            second.renderHead(secondKernel, block, offset, length, secondDestination + done);
        }
        done += length;
    }
}

void ContinuousConvolver::transformPartOfBlock(int64_t block) noexcept
{
    // The block as far as it has arrived, the rest silent: the outputs up to the newest sample only
    // depend on what has arrived, so they are exact.
    const int64_t firstSample = (block - 1) * partitionSize;
    // Example with 256-sample partitions, block 5 and 1512 samples taken: firstSample is 1024 and
    // available is 488. That is the whole previous block plus 232 arrived samples, and the last 24
    // are zeroed.
    const int available = (int)std::min<int64_t>(2 * partitionSize, samplesTaken - firstSample);
    float* time = partitionFft.timeData();
    std::copy_n(historyAt(firstSample), available, time);
    std::fill(time + available, time + 2 * partitionSize, 0.0f);
    partitionFft.forward();
    // The spectrum is copied out because gatherTerms may run further forward transforms for ring
    // slots before the inverse.
    DSPSplitComplex split{partialReal.data(), partialImag.data()};
    vDSP_ctoz(reinterpret_cast<const DSPComplex*>(partitionFft.spectrumData()), 2, &split, 1,
              (vDSP_Length)partitionBins);
}

void ContinuousConvolver::renderPartOfBlockByTransform(const Kernel& kernel, int64_t block, int offset,
                                                       int length, float* destination) noexcept
{
    transformPartOfBlock(block);
    accumulateAndInvert(kernel, block, 0, true);
    // The output for sample offset sits at partitionSize + offset in the inverse.
    std::memcpy(destination, partitionFft.timeData() + partitionSize + offset,
                sizeof(float) * (size_t)length);
}

void ContinuousConvolver::renderPartOfBlock(Kernel& kernel, int64_t block, int offset, int length,
                                            float* destination) noexcept
{
    // The later partitions only reach input from before this block, so they are rendered once for the
    // whole block; the first partition runs sample by sample on what has arrived.
    updateTail(kernel, block);
    renderHead(kernel, block, offset, length, destination);
}

void ContinuousConvolver::renderHead(const Kernel& kernel, int64_t block, int offset, int length,
                                     float* destination) noexcept
{
    // Output sample s is the reversed head dotted with history from s - partitionSize + 1 through
    // s, which is the sum of taps[k] times input s - k over the first partition.
    const int64_t first = block * partitionSize + offset;
    const float* head = kernel.headReversed.data();
    for (int i = 0; i < length; ++i)
        destination[i] =
            kernel.tail[(size_t)(offset + i)] +
            ConvolverMath::dotProduct(head, historyAt(first + i - partitionSize + 1), partitionSize);
}

void ContinuousConvolver::updateTail(Kernel& kernel, int64_t block) noexcept
{
    // A tail is computed once per block and reused by every later direct-form piece of that block,
    // across calls.
    if (kernel.tailBlock == block)
        return;
    kernel.tailBlock = block;
    // With one partition nothing reaches past the head, so the tail is silence.
    if (kernel.numPartitions <= 1)
    {
        std::fill(kernel.tail.begin(), kernel.tail.end(), 0.0f);
        return;
    }
    // Partitions from 1 on read only input blocks before this one, which have fully arrived, so
    // the tail is exact before the block ends.
    accumulateAndInvert(kernel, block, 1);
    keepTail(kernel);
}

void ContinuousConvolver::keepTail(Kernel& kernel) noexcept
{
    // Takes the valid second half of the inverse that accumulateAndInvert has just left in
    // partitionFft.
    std::copy_n(partitionFft.timeData() + partitionSize, partitionSize, kernel.tail.begin());
}

void ContinuousConvolver::gatherTerms(const Kernel& kernel, int64_t block, int firstPartition,
                                      bool newestIsPartial, Terms& terms) noexcept
{
    terms.count = 0;
    // count never exceeds maxPartitions: numPartitions is at most numSlots, which is 1024 /
    // partitionSize, and partitionSize is at least 32.
    for (int p = firstPartition; p < kernel.numPartitions; ++p, ++terms.count)
    {
        const size_t at = (size_t)p * (size_t)partitionBins;
        terms.kernelReal[terms.count] = kernel.spectraReal.data() + at;
        terms.kernelImag[terms.count] = kernel.spectraImag.data() + at;
        if (p == 0 && newestIsPartial)
        {
            terms.inputReal[terms.count] = partialReal.data();
            terms.inputImag[terms.count] = partialImag.data();
            continue;
        }
        // Term p pairs partition p with input blocks block - p - 1 and block - p. At most numSlots
        // consecutive blocks are requested, so they land in distinct ring slots and none is
        // overwritten during the gather.
        const size_t slot = (size_t)inputSpectrumSlot(block - p) * (size_t)partitionBins;
        terms.inputReal[terms.count] = slotReal.data() + slot;
        terms.inputImag[terms.count] = slotImag.data() + slot;
    }
}

void ContinuousConvolver::accumulateAndInvert(const Kernel& kernel, int64_t block, int firstPartition,
                                              bool newestIsPartial) noexcept
{
    // Every input block spectrum is made ready first, then all products are summed in one pass.
    Terms terms;
    gatherTerms(kernel, block, firstPartition, newestIsPartial, terms);
    ConvolverMath::sumComplexProducts(terms.kernelReal, terms.kernelImag, terms.inputReal, terms.inputImag,
                                      terms.count, accumulatorReal.data(), accumulatorImag.data(),
                                      partitionBins);
    invertAccumulated();
}

void ContinuousConvolver::accumulateAndInvertPair(ContinuousConvolver& first, ContinuousConvolver& second,
                                                  int64_t block, int firstPartition,
                                                  bool newestIsPartial) noexcept
{
    Terms firstTerms, secondTerms;
    first.gatherTerms(first.currentKernel, block, firstPartition, newestIsPartial, firstTerms);
    second.gatherTerms(second.currentKernel, block, firstPartition, newestIsPartial, secondTerms);
    jassert(firstTerms.count == secondTerms.count);
    // Only first's kernel spectra are passed; the shared identity stands for equal taps, so each
    // spectrum is read once for both inputs.
    ConvolverMath::sumComplexProductsPair(firstTerms.kernelReal, firstTerms.kernelImag, firstTerms.inputReal,
                                          firstTerms.inputImag, secondTerms.inputReal, secondTerms.inputImag,
                                          firstTerms.count, first.accumulatorReal.data(),
                                          first.accumulatorImag.data(), second.accumulatorReal.data(),
                                          second.accumulatorImag.data(), first.partitionBins);
    first.invertAccumulated();
    second.invertAccumulated();
}

void ContinuousConvolver::invertAccumulated() noexcept
{
    DSPSplitComplex sum{accumulatorReal.data(), accumulatorImag.data()};
    // Interleaves the sums back into partitionFft's spectrum layout.
    vDSP_ztoc(&sum, 1, reinterpret_cast<DSPComplex*>(partitionFft.spectrumData()), 2,
              (vDSP_Length)partitionBins);
    // Overlap-save: of the circular convolution of two input blocks with a zero-padded partition, the
    // second half equals the linear convolution.
    partitionFft.inverse();
}

int ContinuousConvolver::inputSpectrumSlot(int64_t block) noexcept
{
    // numSlots is a power of two: the mask is the remainder, also for the negative blocks before the
    // first input.
    const int slot = (int)(block & (int64_t)(numSlots - 1));
    // Slots are keyed by absolute block index, so a match is exact, and noBlock never equals a
    // real block.
    if (slotBlock[(size_t)slot] == block)
        return slot;

    // The block and the one before it; samples from before the history began are silence.
    std::copy_n(historyAt((block - 1) * partitionSize), 2 * partitionSize, partitionFft.timeData());
    partitionFft.forward();
    const size_t at = (size_t)slot * (size_t)partitionBins;
    DSPSplitComplex split{slotReal.data() + at, slotImag.data() + at};
    vDSP_ctoz(reinterpret_cast<const DSPComplex*>(partitionFft.spectrumData()), 2, &split, 1,
              (vDSP_Length)partitionBins);
    slotBlock[(size_t)slot] = block;
    return slot;
}

void ContinuousConvolver::renderHistory(float* destination) noexcept
{
    if (!historyFft.isPrepared())
        return;
    // A staged kernel is used because it is the one in force once processing resumes.
    const Kernel& kernel = kernelPending ? nextKernel : currentKernel;
    // recent points at the oldest of the last fftSize samples.
    const float* recent = historyAt(samplesTaken - fftSize);
    if (kernel.shape.kind != KernelShape::General)
    {
        // Silence, or the history moved by the delay (the retained input reaches behind it).
        if (kernel.shape.kind == KernelShape::Silent)
            vDSP_vclr(destination, 1, (vDSP_Length)fftSize);
        else
            vDSP_vsmul(recent - kernel.shape.delay, 1, &kernel.shape.gain, destination, 1,
                       (vDSP_Length)fftSize);
        return;
    }

    // Rare (once when a chain starts playing), so plain transforms serve. They span twice the history,
    // so the kernel's reach behind its oldest sample is taken from the retained input and every
    // rendered sample is exact, whatever the transform length.
    const int span = historyFft.size();
    float* time = historyFft.timeData();
    float* spectrum = historyFft.spectrumData();
    // The kernel, zero-padded to span points.
    std::copy(kernel.taps.begin(), kernel.taps.end(), time);
    std::fill(time + maxKernelLength, time + span, 0.0f);
    historyFft.forward();
    // The kernel spectrum is saved because the same transform buffer is reused for the input next.
    std::copy_n(spectrum, span + 2, renderKernelSpectrum.begin());

    // The fftSize samples plus the maxKernelLength - 1 before them, so the first kept output sees
    // the kernel's full reach.
    std::copy_n(recent - (maxKernelLength - 1), fftSize + maxKernelLength - 1, time);
    std::fill(time + fftSize + maxKernelLength - 1, time + span, 0.0f);
    historyFft.forward();
    // The 1 / span that the inverse leaves out is folded into the kernel spectrum.
    const float scale = 1.0f / (float)span;
    for (int bin = 0; bin <= span / 2; ++bin)
    {
        const float ar = spectrum[2 * bin], ai = spectrum[2 * bin + 1];
        const float br = renderKernelSpectrum[(size_t)(2 * bin)] * scale;
        const float bi = renderKernelSpectrum[(size_t)(2 * bin + 1)] * scale;
        spectrum[2 * bin] = ar * br - ai * bi;
        spectrum[2 * bin + 1] = ar * bi + ai * br;
    }
    historyFft.inverse();
    // Linear outputs for the recent samples start at maxKernelLength - 1. For fftSize 1024, the
    // linear result is 3070 long in a 2048-point span; the 1022 wrapped values fall on indices 0
    // to 1021, before the copied range.
    std::memcpy(destination, time + maxKernelLength - 1, sizeof(float) * (size_t)fftSize);
}

void ContinuousConvolver::replaceHistory(const float* samples) noexcept
{
    if (!historyFft.isPrepared())
        return;
    float* oldest = history.data() + historyEnd - historyKeep;
    // Zeroes the older part of the kept span so that samples before the hand-over read as silence.
    std::fill(oldest, oldest + (historyKeep - fftSize), 0.0f);
    // samplesTaken is unchanged, so the grid stays put; only the spectra and tails computed from
    // the replaced samples are dropped.
    std::memcpy(history.data() + historyEnd - fftSize, samples, sizeof(float) * (size_t)fftSize);
    forgetRenderings();
}
} // namespace SorvantaDSP
