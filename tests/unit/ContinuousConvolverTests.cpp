/*
 * Checks a zero-latency block convolver against direct convolution from the test signals support,
 * through its whole life: the first kernel fading in from silence, the transform size chosen at
 * preparation, silence before any kernel, uneven and in-place blocks, one-block crossfades when
 * kernels change, following the signal without rendering, reset, and paired stereo rendering.
 * Every convolver is prepared with a maximum block before kernels are set or samples processed.
 * Kernels are staged by setKernel and only take effect across the next call that carries samples,
 * which is why installAtOnce pushes one zero sample. Expected outputs come from convolveDirect,
 * compared within 2e-5 or bit for bit.
 */
#include "dsp/ContinuousConvolver.h"
#include "dsp/ConvolverMath.h"
#include "support/ConvolverTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

using SorvantaDSP::ContinuousConvolver;
using namespace convolvertest;

namespace
{
// Runs the whole signal through in blocks of the given sizes, cycling through them.
std::vector<float> runInBlocks(ContinuousConvolver& convolver, const std::vector<float>& input,
                               const std::vector<int>& blockSizes)
{
    std::vector<float> output(input.size(), 0.0f);
    size_t position = 0, which = 0;
    // The block sizes cycle through the pattern; for 2000 samples with {256, 100}, five pairs
    // reach 1780 and the next 256 is cut to the 220 samples left.
    while (position < input.size())
    {
        const int length =
            (int)std::min<size_t>((size_t)blockSizes[which++ % blockSizes.size()], input.size() - position);
        convolver.process(input.data() + position, output.data() + position, length);
        position += (size_t)length;
    }
    return output;
}

// A freshly prepared convolver fades its first kernel in from silence; taking in one zero commits the
// kernel at once without changing the (all-zero) history.
void installAtOnce(ContinuousConvolver& convolver, const std::vector<float>& kernel)
{
    convolver.setKernel(kernel.data(), (int)kernel.size());
    const float zero = 0.0f;
    // The one-sample block carries the whole crossfade from silence to the kernel; a zero input
    // adds nothing new to the all-zero history, so the output stays aligned with direct
    // convolution from sample 0.
    convolver.pushInputOnly(&zero, 1);
}
} // namespace

TEST(ContinuousConvolver, FirstKernelFadesInFromSilence)
{
    ContinuousConvolver convolver;
    convolver.prepare(256);
    const auto kernel = decayingKernel(1024, 5);
    convolver.setKernel(kernel.data(), 1024);
    const auto input = noise(256, 2);
    std::vector<float> output(256);
    // The whole 256-sample block is the arrival block, so the weight of the new kernel rises from
    // 0 at sample 0 to 1 at sample 255, as the expectation below encodes.
    convolver.process(input.data(), output.data(), 256);
    const auto expected = convolveDirect(input, kernel);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(output[(size_t)i], expected[(size_t)i] * i / 255.0, 2e-5) << i;
}

TEST(ContinuousConvolver, TransformSizeCoversBlockPlusKernel)
{
    // These pairs are the smallest power of two at least block + 1023: 1025 + 1023 = 2048 fits,
    // while 1026 + 1023 = 2049 needs 4096, and a one-sample block needs 1024.
    const std::pair<int, int> cases[] = {{512, 2048}, {1025, 2048}, {1026, 4096}, {64, 2048}, {1, 1024}};
    for (const auto& [block, expected] : cases)
    {
        ContinuousConvolver convolver;
        convolver.prepare(block);
        EXPECT_EQ(convolver.getFftSize(), expected) << block;
    }
}

TEST(ContinuousConvolver, SilentUntilTheFirstKernel)
{
    ContinuousConvolver convolver;
    convolver.prepare(256);
    const auto input = noise(2000, 1);
    // Uneven blocks with no kernel staged must still produce exact zeros, not leftover memory.
    const auto output = runInBlocks(convolver, input, {256, 100});
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](float v) { return v == 0.0f; }));
}

// Linear convolution with no added delay, for block patterns that do and don't fill the prepared size,
// with in-place and separate buffers, and for a general kernel and a pure delay.
TEST(ContinuousConvolver, MatchesDirectConvolutionWithoutLatency)
{
    struct Case
    {
        int maxBlock;
        std::vector<int> blocks;
        bool flatKernel;
    };
    // The patterns cover full blocks, a one-sample block, blocks below the prepared size, a
    // maximum above the 1024-tap kernel, and the flat design kernel.
    const Case cases[] = {{512, {512}, false},
                          {512, {100, 37, 512, 1}, false},
                          {64, {64, 13}, false},
                          {1200, {1200, 700}, false},
                          {256, {256, 100}, true}};
    for (const auto& testCase : cases)
    {
        ContinuousConvolver convolver;
        convolver.prepare(testCase.maxBlock);
        const auto kernel = testCase.flatKernel ? flatDesignKernel(1024) : decayingKernel(1024, 7);
        installAtOnce(convolver, kernel);

        auto signal = noise(6000, 3);
        const auto expected = convolveDirect(signal, kernel);
        const auto separate = runInBlocks(convolver, signal, testCase.blocks);

        ContinuousConvolver inPlace;
        inPlace.prepare(testCase.maxBlock);
        installAtOnce(inPlace, kernel);
        size_t position = 0, which = 0;
        while (position < signal.size())
        {
            const int length = (int)std::min<size_t>(
                (size_t)testCase.blocks[which++ % testCase.blocks.size()], signal.size() - position);
            // The same pointer serves as input and output, so the convolver must have read each
            // input sample before overwriting it; the result must agree with the separate-buffer
            // run within 1e-6.
            inPlace.process(signal.data() + position, signal.data() + position, length);
            position += (size_t)length;
        }

        for (size_t n = 0; n < expected.size(); ++n)
        {
            ASSERT_NEAR(separate[n], expected[n], 2e-5) << "block " << testCase.maxBlock << " n " << n;
            ASSERT_NEAR(signal[n], separate[n], 1e-6) << "in place, n " << n;
        }
    }
}

TEST(ContinuousConvolver, FlatDesignKernelIsAScaledDelayOf512)
{
    ContinuousConvolver convolver;
    convolver.prepare(128);
    const auto kernel = flatDesignKernel(1024);
    EXPECT_NEAR(kernel[512], 0.9999945f, 1e-6);
    installAtOnce(convolver, kernel);
    const auto input = noise(3000, 4);
    const auto output = runInBlocks(convolver, input, {128});
    for (size_t n = 0; n < output.size(); ++n)
        ASSERT_FLOAT_EQ(output[n], n >= 512 ? kernel[512] * input[n - 512] : 0.0f) << n;
}

// The new kernel arrives inside one 256-sample block: sample 0 is all old kernel, sample 255 all new,
// and the weights move linearly in between. Covered for every pairing of kernel shapes.
TEST(ContinuousConvolver, KernelChangeCrossfadesAcrossTheArrivalBlock)
{
    // A silent kernel as the old one covers a crossfade that starts from nothing in mid-stream.
    const std::vector<float> silent(1024, 0.0f);
    const auto flat = flatDesignKernel(1024);
    const auto general = decayingKernel(1024, 11), other = decayingKernel(1024, 12);
    const std::pair<const std::vector<float>*, const std::vector<float>*> pairs[] = {
        {&general, &other}, {&flat, &general}, {&general, &flat}, {&silent, &general}};

    for (const auto& [before, after] : pairs)
    {
        ContinuousConvolver convolver;
        convolver.prepare(256);
        installAtOnce(convolver, *before);
        const auto input = noise(256 * 12, 5);
        std::vector<float> output(input.size());
        for (int block = 0; block < 12; ++block)
        {
            if (block == 8)
            {
                convolver.setKernel(after->data(), 1024);
                // A call without samples has no block to fade across: the change waits for one.
                convolver.process(input.data(), output.data(), 0);
                // Zero-length calls between staging and block 8 must leave the staged kernel
                // waiting, so the crossfade still falls on samples 2048 to 2303.
                convolver.pushInputOnly(input.data(), 0);
            }
            convolver.process(input.data() + block * 256, output.data() + block * 256, 256);
        }

        const auto oldOutput = convolveDirect(input, *before), newOutput = convolveDirect(input, *after);
        for (int n = 0; n < 12 * 256; ++n)
        {
            double expected = n < 8 * 256 ? oldOutput[(size_t)n] : newOutput[(size_t)n];
            if (n >= 8 * 256 && n < 9 * 256)
            {
                // For example n = 2048 gives t = 0 (all old), n = 2303 gives t = 1 (all new), and
                // n = 2176 weighs them about 0.498 and 0.502.
                const double t = (n - 8 * 256) / 255.0;
                expected = (1.0 - t) * oldOutput[(size_t)n] + t * newOutput[(size_t)n];
            }
            ASSERT_NEAR(output[(size_t)n], expected, 2e-5) << n;
        }
    }
}

TEST(ContinuousConvolver, OneSampleBlockTakesTheNewKernelAndLaterKernelsReplaceStagedOnes)
{
    ContinuousConvolver convolver;
    convolver.prepare(1000);
    const auto first = decayingKernel(1024, 21), replaced = decayingKernel(1024, 22);
    const auto flat = flatDesignKernel(1024);
    installAtOnce(convolver, first);
    convolver.setKernel(first.data(), 1024);
    // Staging first again and then flat leaves only flat pending, so the 999-sample block fades
    // from first to flat.
    convolver.setKernel(flat.data(), 1024); // only the newest staged kernel is faded in
    const auto input = noise(1000, 6);
    std::vector<float> output(input.size());
    // The fade reaches weight 1 on the block's last sample, so output[998] is the flat kernel
    // alone: its single tap at 512 times input[486].
    convolver.process(input.data(), output.data(), 999);
    convolver.setKernel(replaced.data(), 1024);
    // A one-sample block puts the whole fade on its only sample, so sample 999 is the replaced
    // kernel applied to all 1000 samples of history.
    convolver.process(input.data() + 999, output.data() + 999, 1);

    const auto expectedLast = convolveDirect(input, replaced);
    EXPECT_NEAR(output[999], expectedLast[999], 2e-5);
    EXPECT_FLOAT_EQ(output[998], flat[512] * input[998 - 512]);
}

// A convolver that only follows the signal ends in the state of one that rendered every block.
TEST(ContinuousConvolver, PushingInputOnlyKeepsTheSameMemoryAndKernel)
{
    const auto kernelA = decayingKernel(1024, 31), kernelB = decayingKernel(1024, 32);
    ContinuousConvolver rendering, following;
    for (auto* convolver : {&rendering, &following})
    {
        convolver->prepare(128);
        // Both convolvers start identical, then differ only in whether blocks 0 to 14 are rendered
        // or just pushed.
        installAtOnce(*convolver, kernelA);
    }
    const auto input = noise(128 * 20, 8);
    std::vector<float> a(128), b(128);
    for (int block = 0; block < 20; ++block)
    {
        if (block == 5)
        {
            // The change at block 5 falls in the follow-only stretch, so pushInputOnly must also
            // advance the crossfade for the two to agree from block 15.
            rendering.setKernel(kernelB.data(), 1024);
            following.setKernel(kernelB.data(), 1024);
        }
        const float* in = input.data() + block * 128;
        rendering.process(in, a.data(), 128);
        if (block < 15)
        {
            following.pushInputOnly(in, 128);
            continue;
        }
        following.process(in, b.data(), 128);
        for (int i = 0; i < 128; ++i)
            ASSERT_FLOAT_EQ(a[(size_t)i], b[(size_t)i]) << block << " " << i;
    }
}

TEST(ContinuousConvolver, ResetClearsTheHistoryButKeepsTheKernel)
{
    ContinuousConvolver convolver;
    convolver.prepare(256);
    const auto kernel = decayingKernel(1024, 41);
    installAtOnce(convolver, kernel);
    const auto input = noise(2048, 9);
    runInBlocks(convolver, input, {256});
    // Output after this point must match convolution of the fresh signal alone: no tail of the
    // earlier 2048 samples, and no new fade-in because the kernel stays.
    convolver.reset();

    const auto fresh = noise(1024, 10);
    const auto output = runInBlocks(convolver, fresh, {256});
    const auto expected = convolveDirect(fresh, kernel);
    for (size_t n = 0; n < fresh.size(); ++n)
        ASSERT_NEAR(output[n], expected[n], 2e-5) << n;

    std::vector<float> none(4, 1.0f);
    // A zero-length call must not write to the output, so the 1.0 survives.
    convolver.process(fresh.data(), none.data(), 0);
    EXPECT_EQ(none[0], 1.0f);
}

// Two convolvers rendered as a pair give exactly the bits of the same two rendered one by one, with the
// wide and the portable sums, at several partition lengths and random call lengths (whole blocks, parts
// by transform and parts in direct form): while they share a kernel, across a change of the shared
// kernel (the crossfade renders apart), while the kernels differ or are not rendered by transforms,
// after a history hand-over to one side or both, and after one side took input alone.
TEST(ContinuousConvolver, PairedRenderGivesTheBitsOfSeparateRenders)
{
    const std::vector<float> taps[] = {decayingKernel(1024, 50), decayingKernel(1024, 51),
                                       flatDesignKernel(1024), decayingKernel(40, 52)};
    // Marks which of the taps lists are rendered by transforms: the flat design kernel is not, so
    // sharing it is expected to be refused.
    const bool transformed[] = {true, true, false, true};
    struct Stage
    {
        int left, right; // kernels staged on each side (-1: none)
        bool shared;     // staged as one kernel for both
        int handOver;    // histories replaced first: 0 none, 1 the left side's, 2 both
        bool leftAlone;  // the left side first takes 37 samples alone, out of step from then on
        size_t length;   // samples rendered in this stage
    };
    // Each stage traces one situation; for instance {-1, -1, false, 2, false, 1500} stages
    // nothing, hands the same history to both sides, then renders 1500 samples.
    const Stage stages[] = {
        {0, 0, true, 0, false, 3000},    {1, 1, true, 0, false, 2500},  {-1, -1, false, 1, false, 1500},
        {-1, -1, false, 2, false, 1500}, {0, 1, false, 0, false, 2000}, {2, 2, true, 0, false, 1500},
        {3, 3, true, 0, false, 2000},    {0, 0, true, 0, false, 2000},  {-1, -1, false, 0, true, 1500}};
    const auto leftInput = noise(18000, 53);
    const auto rightInput = noise(18000, 54);

    // Its result is taken as whether wide sums exist; the portable pass runs always and the wide
    // pass only when they do.
    const bool wideAvailable = SorvantaDSP::ConvolverMath::useWideVectors(true);
    for (bool wide : {false, true})
    {
        if (wide && !wideAvailable)
            continue;
        SorvantaDSP::ConvolverMath::useWideVectors(wide);
        for (int maxBlock : {32, 64, 100, 512, 700})
        {
            ContinuousConvolver pairedLeft, pairedRight, separateLeft, separateRight;
            ContinuousConvolver* const lefts[] = {&pairedLeft, &separateLeft};
            ContinuousConvolver* const rights[] = {&pairedRight, &separateRight};
            for (auto* convolver : {&pairedLeft, &pairedRight, &separateLeft, &separateRight})
                convolver->prepare(maxBlock);
            std::vector<float> paired[2], separate[2];
            for (auto* output : {&paired[0], &paired[1], &separate[0], &separate[1]})
                output->assign(leftInput.size(), 0.0f);
            // Seeding with the partition length makes each pass reproducible, and lengths range
            // from 1 to the prepared maximum.
            std::mt19937 generator((unsigned)maxBlock);
            std::uniform_int_distribution<int> blockSizes(1, maxBlock);
            // The handed-over history is one transform length of noise, as replaceHistory is fed
            // here.
            const auto handedOver = noise((size_t)pairedLeft.getFftSize(), 55);

            size_t position = 0;
            bool sharedInForce = false;
            for (const auto& stage : stages)
            {
                if (stage.left >= 0)
                {
                    for (auto* convolver : lefts)
                        convolver->setKernel(taps[stage.left].data(), (int)taps[stage.left].size());
                    for (auto* convolver : rights)
                        convolver->setKernel(taps[stage.right].data(), (int)taps[stage.right].size());
                    // Sharing holds only when one kernel is staged for both sides and that kernel
                    // is rendered by transforms.
                    sharedInForce = stage.shared && transformed[stage.right];
                    if (stage.shared)
                    {
                        EXPECT_EQ(pairedRight.shareStagedKernel(pairedLeft), sharedInForce);
                    }
                    // Right after staging, the sides must still render the crossfade apart, even
                    // when sharing was accepted.
                    EXPECT_FALSE(pairedRight.sharesKernelWith(pairedLeft))
                        << "a staged kernel crossfades apart";
                }
                for (int side = 0; side < stage.handOver; ++side)
                    for (auto* convolver : side == 0 ? lefts : rights)
                        convolver->replaceHistory(handedOver.data());
                if (stage.leftAlone)
                {
                    // The left side goes 37 samples ahead alone, so every later paired call must
                    // cope with sides out of step; sharedInForce keeps its value from the stage
                    // before.
                    pairedLeft.process(leftInput.data() + position, paired[0].data() + position, 37);
                    separateLeft.process(leftInput.data() + position, separate[0].data() + position, 37);
                    position += 37;
                }
                const size_t end = position + stage.length;
                while (position < end)
                {
                    const int length = (int)std::min<size_t>((size_t)blockSizes(generator), end - position);
                    ContinuousConvolver::processPair(
                        pairedLeft, leftInput.data() + position, paired[0].data() + position, pairedRight,
                        rightInput.data() + position, paired[1].data() + position, length);
                    separateLeft.process(leftInput.data() + position, separate[0].data() + position, length);
                    separateRight.process(rightInput.data() + position, separate[1].data() + position,
                                          length);
                    position += (size_t)length;
                }
                // By the end of the stage the crossfade is over, so sharing must now match the
                // expectation.
                EXPECT_EQ(pairedRight.sharesKernelWith(pairedLeft), sharedInForce)
                    << "wide " << wide << " block " << maxBlock << " at " << position;
            }

            for (int side = 0; side < 2; ++side)
            {
                // memcmp compares raw bits, so even a sign of zero or a different NaN counts as a
                // mismatch.
                const auto mismatch =
                    std::mismatch(paired[side].begin(), paired[side].begin() + (std::ptrdiff_t)position,
                                  separate[side].begin(),
                                  [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; });
                EXPECT_EQ(mismatch.first, paired[side].begin() + (std::ptrdiff_t)position)
                    << "wide " << wide << " block " << maxBlock << " side " << side << " differs at "
                    << (mismatch.first - paired[side].begin());
                // A nonzero sample rules out both renders matching merely because both stayed
                // silent.
                EXPECT_NE(paired[side][2000], 0.0f);
            }
        }
    }
    // Wide sums are switched back on so later tests run with the default setting.
    SorvantaDSP::ConvolverMath::useWideVectors(true);
}
