#include "dsp/PartitionedContinuousConvolver.h"
#include "support/ConvolverTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using SorvantaDSP::PartitionedContinuousConvolver;
using namespace convolvertest;

namespace
{
constexpr int kLatency = 512;

std::vector<float> runInBlocks(PartitionedContinuousConvolver& convolver, const std::vector<float>& input,
                               int blockSize)
{
    std::vector<float> output(input.size(), 0.0f);
    for (size_t position = 0; position < input.size(); position += (size_t)blockSize)
    {
        const int length = (int)std::min<size_t>((size_t)blockSize, input.size() - position);
        convolver.process(input.data() + position, output.data() + position, length);
    }
    return output;
}

// The reference output 512 samples late; the first rendered block fades the first kernel in from
// silence (a freshly prepared convolver holds a zero kernel).
double delayedReference(const std::vector<double>& reference, size_t n, bool firstKernel = true)
{
    if (n < (size_t)kLatency)
        return 0.0;
    const size_t source = n - kLatency;
    return firstKernel && source < 512 ? reference[source] * (double)source / 511.0 : reference[source];
}
} // namespace

TEST(PartitionedContinuousConvolver, SilentBeforeTheFirstKernelAndForTheFirst512Samples)
{
    PartitionedContinuousConvolver convolver;
    convolver.prepare(100);
    const auto input = noise(3000, 1);
    auto output = runInBlocks(convolver, input, 100);
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](float v) { return v == 0.0f; }));

    PartitionedContinuousConvolver withKernel;
    withKernel.prepare(100);
    const auto kernel = decayingKernel(8192, 2);
    withKernel.setKernel(kernel);
    output = runInBlocks(withKernel, input, 100);
    EXPECT_TRUE(std::all_of(output.begin(), output.begin() + kLatency, [](float v) { return v == 0.0f; }));
    EXPECT_NE(output[kLatency + 1], 0.0f);
}

// The full 8192-tap convolution, 512 samples late, whatever the host block pattern.
TEST(PartitionedContinuousConvolver, MatchesDirectConvolutionDelayedBy512)
{
    const auto kernel = decayingKernel(8192, 3);
    const auto input = noise(8192 + 4000, 4);
    const auto expected = convolveDirect(input, kernel);
    for (int blockSize : {512, 100, 64, 1000})
    {
        PartitionedContinuousConvolver convolver;
        convolver.prepare(blockSize);
        convolver.setKernel(kernel);
        const auto output = runInBlocks(convolver, input, blockSize);
        for (size_t n = 0; n < input.size(); ++n)
            ASSERT_NEAR(output[n], delayedReference(expected, n), 5e-5) << blockSize << " " << n;
    }
}

TEST(PartitionedContinuousConvolver, FlatDesignKernelDelaysBy4608)
{
    PartitionedContinuousConvolver convolver;
    convolver.prepare(256);
    const auto kernel = flatDesignKernel(8192);
    EXPECT_NEAR(kernel[4096], 0.9999999f, 1e-6);
    convolver.setKernel(kernel);
    const auto input = noise(12000, 5);
    const auto output = runInBlocks(convolver, input, 256);
    for (size_t n = 0; n < output.size(); ++n)
        ASSERT_FLOAT_EQ(output[n], n >= 4608 ? kernel[4096] * input[n - 4608] : 0.0f) << n;
}

// A change of kernel fades across the next rendered 512-sample block, sample 0 old and sample 511 new,
// whatever the host block size, and between kernel shapes that are rendered differently.
TEST(PartitionedContinuousConvolver, KernelChangeCrossfadesAcrossOneRenderedBlock)
{
    const auto input = noise(512 * 36, 8);
    const std::vector<float> kernels[] = {flatDesignKernel(8192), decayingKernel(8192, 6),
                                          decayingKernel(8192, 7)};
    std::vector<double> outputs[3];
    for (int k = 0; k < 3; ++k)
        outputs[k] = convolveDirect(input, kernels[k]);
    const std::pair<int, int> pairs[] = {{1, 2}, {0, 1}, {1, 0}};

    for (const auto& [from, to] : pairs)
    {
        const auto* before = &kernels[from];
        const auto* after = &kernels[to];
        const auto& oldOutput = outputs[from];
        const auto& newOutput = outputs[to];
        for (int blockSize : {512, 100})
        {
            PartitionedContinuousConvolver convolver;
            convolver.prepare(blockSize);
            convolver.setKernel(*before);
            std::vector<float> output(input.size());
            // Change the kernel at the first call that starts past input sample 30 x 512: 512-sample
            // calls have rendered blocks 0..30 by then, 100-sample calls (at 15400) blocks 0..29.
            size_t position = 0;
            bool changed = false;
            while (position < input.size())
            {
                if (!changed && position > 30 * 512)
                {
                    convolver.setKernel(*after);
                    changed = true;
                }
                const int length = (int)std::min<size_t>((size_t)blockSize, input.size() - position);
                convolver.process(input.data() + position, output.data() + position, length);
                position += (size_t)length;
            }
            const int fadeBlock = blockSize == 512 ? 31 : 30;
            for (size_t n = kLatency; n < input.size(); ++n)
            {
                const size_t source = n - kLatency;
                const int block = (int)(source / 512);
                double expected = block < fadeBlock ? oldOutput[source] : newOutput[source];
                if (block == 0)
                    expected *= (double)source / 511.0;
                if (block == fadeBlock)
                {
                    const double t = (double)(source % 512) / 511.0;
                    expected = (1.0 - t) * oldOutput[source] + t * newOutput[source];
                }
                ASSERT_NEAR(output[n], expected, 5e-5) << blockSize << " " << n;
            }
        }
    }
}

TEST(PartitionedContinuousConvolver, ResetRestoresTheLatencyAndKeepsTheKernel)
{
    PartitionedContinuousConvolver convolver;
    convolver.prepare(128);
    const auto kernel = decayingKernel(8192, 9);
    convolver.setKernel(kernel);
    runInBlocks(convolver, noise(5000, 10), 128);
    convolver.reset();

    const auto fresh = noise(4096, 11);
    const auto output = runInBlocks(convolver, fresh, 128);
    const auto expected = convolveDirect(fresh, kernel);
    for (size_t n = 0; n < fresh.size(); ++n)
        ASSERT_NEAR(output[n], delayedReference(expected, n, false), 5e-5) << n;

    std::vector<float> untouched(4, 1.0f);
    convolver.process(fresh.data(), untouched.data(), 0);
    EXPECT_EQ(untouched[0], 1.0f);
}

// A kernel prepared on another thread installs as a copy and renders exactly what the same kernel set
// from its taps renders, across kernel changes and random host block sizes; anything that is not a
// prepared kernel of this convolver is refused and leaves the kernel in use alone.
TEST(PartitionedContinuousConvolver, PreparedKernelsRenderLikeKernelsSetFromTaps)
{
    const auto input = noise(512 * 40, 9);
    const std::vector<float> kernels[] = {decayingKernel(8192, 10), flatDesignKernel(8192),
                                          decayingKernel(3000, 11)};
    SorvantaDSP::PreparedKernel prepared[3];
    for (int k = 0; k < 3; ++k)
        PartitionedContinuousConvolver::prepareKernel(kernels[k].data(), (int)kernels[k].size(), prepared[k]);

    PartitionedContinuousConvolver fromTaps, fromPrepared;
    fromTaps.prepare(700);
    fromPrepared.prepare(700);
    std::mt19937 generator(12);
    std::uniform_int_distribution<int> blockSizes(1, 700);
    std::vector<float> expected(input.size()), output(input.size());
    size_t position = 0;
    int nextKernel = 0;
    while (position < input.size())
    {
        if (position >= (size_t)nextKernel * 4000 && nextKernel < 3)
        {
            fromTaps.setKernel(kernels[nextKernel]);
            ASSERT_TRUE(fromPrepared.setPreparedKernel(prepared[nextKernel]));
            ++nextKernel;
        }
        const int length = (int)std::min<size_t>((size_t)blockSizes(generator), input.size() - position);
        fromTaps.process(input.data() + position, expected.data() + position, length);
        fromPrepared.process(input.data() + position, output.data() + position, length);
        position += (size_t)length;
    }
    for (size_t n = 0; n < input.size(); ++n)
        ASSERT_EQ(output[n], expected[n]) << n;

    // The last kernel (3000 taps, zero beyond) against the direct convolution, well after the change.
    const auto reference = convolveDirect(input, kernels[2]);
    for (size_t n = 3 * 4000 + 2048 + kLatency; n < input.size(); ++n)
        ASSERT_NEAR(output[n], reference[n - kLatency], 5e-5) << n;

    SorvantaDSP::PreparedKernel notReady, truncated = prepared[0];
    truncated.spectrum.pop_back();
    EXPECT_FALSE(fromPrepared.setPreparedKernel(notReady));
    EXPECT_FALSE(fromPrepared.setPreparedKernel(truncated));
    std::vector<float> silence(2048, 0.0f), tail(2048);
    fromPrepared.process(silence.data(), tail.data(), 2048); // only the last kernel's tail, no fade
    fromTaps.process(silence.data(), silence.data(), 2048);
    for (size_t n = 0; n < tail.size(); ++n)
        ASSERT_EQ(tail[n], silence[n]) << n;
}

// The portable summation (the only one on processors without 8-wide fused multiply-add) renders the
// same convolution as the wide one, both against the double-precision reference.
TEST(PartitionedContinuousConvolver, PortableAndWideSummationsAgree)
{
    const auto kernel = decayingKernel(8192, 13);
    const auto input = noise(8192 + 3000, 14);
    const auto expected = convolveDirect(input, kernel);
    const bool wideAvailable = PartitionedContinuousConvolver::useWideVectors(true);
    std::vector<float> outputs[2];
    for (bool wide : {false, true})
    {
        PartitionedContinuousConvolver::useWideVectors(wide);
        PartitionedContinuousConvolver convolver;
        convolver.prepare(128);
        convolver.setKernel(kernel);
        outputs[wide] = runInBlocks(convolver, input, 128);
        for (size_t n = 0; n < input.size(); ++n)
            ASSERT_NEAR(outputs[wide][n], delayedReference(expected, n), 5e-5) << wide << " " << n;
    }
    PartitionedContinuousConvolver::useWideVectors(true);
    if (!wideAvailable)
        GTEST_SKIP() << "no 8-wide path on this processor: only the portable one was checked";
    for (size_t n = 0; n < input.size(); ++n)
        ASSERT_NEAR(outputs[1][n], outputs[0][n], 1e-5) << n;
}

// Two convolvers rendered as a pair give exactly the bits of the same two rendered one by one, with
// the wide and the portable summation and whatever the host block pattern: while they share a kernel
// (one pass over its spectrum), across a change of the shared kernel (the crossfade renders apart), while
// the kernels differ or are not rendered by fast convolution, and after one of them took input alone.
TEST(PartitionedContinuousConvolver, PairedRenderGivesTheBitsOfSeparateRenders)
{
    const std::vector<float> taps[] = {decayingKernel(8192, 20), decayingKernel(8192, 21),
                                       flatDesignKernel(8192), decayingKernel(5000, 22)};
    const bool fastConvolution[] = {true, true, false, true};
    struct Stage
    {
        int left, right; // kernels staged on each side (-1: none)
        bool shared;     // staged as one kernel for both
        bool leftAlone;  // the left side first takes 37 samples alone, out of step from then on
        size_t length;   // samples rendered in this stage
    };
    const Stage stages[] = {{0, 0, true, false, 6000},  {1, 1, true, false, 5000},
                            {0, 1, false, false, 4000}, {2, 2, true, false, 3000},
                            {3, 3, true, false, 4000},  {-1, -1, false, true, 3000}};
    const auto leftInput = noise(26000, 23);
    const auto rightInput = noise(26000, 24);

    const bool wideAvailable = PartitionedContinuousConvolver::useWideVectors(true);
    for (bool wide : {false, true})
    {
        if (wide && !wideAvailable)
            continue;
        PartitionedContinuousConvolver::useWideVectors(wide);
        for (int maxBlock : {512, 64, 100, 700})
        {
            PartitionedContinuousConvolver pairedLeft, pairedRight, separateLeft, separateRight;
            for (auto* convolver : {&pairedLeft, &pairedRight, &separateLeft, &separateRight})
                convolver->prepare(maxBlock);
            std::vector<float> paired[2], separate[2];
            for (auto* output : {&paired[0], &paired[1], &separate[0], &separate[1]})
                output->assign(leftInput.size(), 0.0f);
            std::mt19937 generator((unsigned)maxBlock);
            std::uniform_int_distribution<int> blockSizes(1, maxBlock);

            // The paired side adopts prepared kernels, the separate side sets them from their taps.
            const auto stageKernel = [&](int kernel, PartitionedContinuousConvolver& adopting,
                                         PartitionedContinuousConvolver& transforming)
            {
                SorvantaDSP::PreparedKernel prepared;
                PartitionedContinuousConvolver::prepareKernel(taps[kernel].data(), (int)taps[kernel].size(),
                                                              prepared);
                EXPECT_TRUE(adopting.adoptPreparedKernel(prepared));
                transforming.setKernel(taps[kernel]);
            };
            size_t position = 0;
            bool sharedInForce = false;
            for (const auto& stage : stages)
            {
                if (stage.left >= 0)
                {
                    stageKernel(stage.left, pairedLeft, separateLeft);
                    stageKernel(stage.right, pairedRight, separateRight);
                    sharedInForce = stage.shared && fastConvolution[stage.right];
                    if (stage.shared)
                    {
                        EXPECT_EQ(pairedRight.shareStagedKernel(pairedLeft), sharedInForce);
                    }
                    EXPECT_FALSE(pairedRight.sharesKernelWith(pairedLeft))
                        << "a staged kernel crossfades apart";
                }
                if (stage.leftAlone)
                {
                    pairedLeft.process(leftInput.data() + position, paired[0].data() + position, 37);
                    separateLeft.process(leftInput.data() + position, separate[0].data() + position, 37);
                    position += 37;
                }
                const size_t end = position + stage.length;
                while (position < end)
                {
                    const int length = (int)std::min<size_t>((size_t)blockSizes(generator), end - position);
                    PartitionedContinuousConvolver::processPair(
                        pairedLeft, leftInput.data() + position, paired[0].data() + position, pairedRight,
                        rightInput.data() + position, paired[1].data() + position, length);
                    separateLeft.process(leftInput.data() + position, separate[0].data() + position, length);
                    separateRight.process(rightInput.data() + position, separate[1].data() + position,
                                          length);
                    position += (size_t)length;
                }
                EXPECT_EQ(pairedRight.sharesKernelWith(pairedLeft), sharedInForce)
                    << "wide " << wide << " block " << maxBlock << " at " << position;
            }

            for (int side = 0; side < 2; ++side)
            {
                const auto mismatch =
                    std::mismatch(paired[side].begin(), paired[side].end(), separate[side].begin(),
                                  [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; });
                EXPECT_EQ(mismatch.first, paired[side].end())
                    << "wide " << wide << " block " << maxBlock << " side " << side << " differs at "
                    << (mismatch.first - paired[side].begin());
                EXPECT_NE(paired[side][10000], 0.0f);
            }
        }
    }
    PartitionedContinuousConvolver::useWideVectors(true);
}
