#include "presets/DefaultParameterTreeHost.h"
#include "processor/ParameterLayout.h"
#include "processor/PhaseModeSwitch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// The switch driven as the audio callback drives it, with the kernel designer, the message thread and
// the FIR chains played by the test: FIR kernels count as ready `kernelDelay` blocks into a fade-out
// ("Minimum" needs none), the host takes a reported latency `latencyDelay` blocks after the report
// (never, when negative), and a FIR mode's path gives out fresh audio `freshDelay` samples after the
// switch towards it began (when its chain started from silence).
struct SwitchFixture : ::testing::Test
{
    SorvantaPresets::DefaultParameterTreeHost host{SorvantaParams::createParameterLayout()};
    LatencyReporter reporter{host};
    PhaseModeSwitch phaseSwitch{reporter};
    int kernelDelay = 4, latencyDelay = 3, freshDelay = 0;
    int blocksFadingOut = 0, blocksSinceReport = 0, switchSeen = -1;
    int samplesSinceRequest = 0;

    void prepare(int mode)
    {
        phaseSwitch.prepare(kRate, mode);
        phaseSwitch.setModeLatencies({0, 1024, 9216});
        reporter.report(mode == SorvantaDSP::Natural ? 1024 : (mode == SorvantaDSP::Linear ? 9216 : 0));
        reporter.applyPending();
    }

    // The gain of every sample of `samples` in blocks, with "phaseMode" at `requested`.
    std::vector<float> run(int requested, int samples)
    {
        std::vector<float> gains;
        while ((int)gains.size() < samples)
        {
            phaseSwitch.detectRequest(requested);
            const int pending = phaseSwitch.getPendingMode();
            const int thisSwitch = 3 * phaseSwitch.getCurrentMode() + pending;
            if (!phaseSwitch.isFadingOut() || thisSwitch != switchSeen)
                blocksFadingOut = 0;
            switchSeen = thisSwitch;
            if (phaseSwitch.isFadingOut())
                phaseSwitch.setPendingKernelsReady(pending == SorvantaDSP::Minimum ||
                                                   (kernelDelay >= 0 && blocksFadingOut++ >= kernelDelay));
            if (blocksFadingOut == 1)
                samplesSinceRequest = 0;
            const bool firCurrent = phaseSwitch.getCurrentMode() != SorvantaDSP::Minimum;
            phaseSwitch.setFirstFreshSample(firCurrent ? juce::jmax(0, freshDelay - samplesSinceRequest) : 0);
            samplesSinceRequest += kBlock;
            for (int i = 0; i < kBlock; ++i)
                gains.push_back(phaseSwitch.advance());
            if (!reporter.isApplyPending())
                blocksSinceReport = 0;
            else if (latencyDelay >= 0 && blocksSinceReport++ >= latencyDelay)
                reporter.applyPending();
        }
        gains.resize((size_t)samples);
        return gains;
    }

    static int firstZero(const std::vector<float>& gains)
    {
        for (size_t i = 0; i < gains.size(); ++i)
            if (gains[i] == 0.0f)
                return (int)i;
        return -1;
    }

    static int lastZero(const std::vector<float>& gains, int from)
    {
        int last = from;
        while (last + 1 < (int)gains.size() && gains[(size_t)last + 1] == 0.0f)
            ++last;
        return last;
    }
};
} // namespace

// Minimum -> Natural -> Minimum at 48 kHz: 576 samples down, silence while kernels and the host's
// latency are pending, then up over 1536 samples into Natural and over 576 into Minimum.
TEST_F(SwitchFixture, FadesOutWaitsAndFadesInOverTheModesLengths)
{
    prepare(SorvantaDSP::Minimum);
    struct Leg
    {
        int mode;
        int fadeIn;
    };
    for (const auto& leg : {Leg{SorvantaDSP::Natural, 1536}, Leg{SorvantaDSP::Minimum, 576}})
    {
        const auto out = run(leg.mode, 48000);

        const int zero = firstZero(out);
        ASSERT_NEAR(zero, 575, 1) << "mode " << leg.mode;
        for (int i = 0; i < 575; ++i)
            ASSERT_NEAR(out[(size_t)i], 1.0f - (float)(i + 1) / 576.0f, 1e-4f) << i;

        const int silentUntil = lastZero(out, zero);
        const float settled = out.back();
        EXPECT_NEAR(settled, 1.0f, 1e-4f);
        int reached = silentUntil + 1;
        while (reached < (int)out.size() && out[(size_t)reached] < settled - 1e-5f)
            ++reached;
        EXPECT_NEAR(reached - silentUntil, leg.fadeIn, 2) << "mode " << leg.mode;
        // The ramp is linear in between.
        EXPECT_NEAR(out[(size_t)(silentUntil + leg.fadeIn / 2)], 0.5f, 2e-3f);
        EXPECT_EQ(phaseSwitch.getCurrentMode(), leg.mode);
    }
    EXPECT_EQ(host.getLatencySamples(), 0);
}

// Kernels that never arrive hold the output at silence for half a second of samples, a latency the
// host never takes for 0.15 s more; then the switch goes on.
TEST_F(SwitchFixture, KernelAndLatencyWaitsAreBounded)
{
    prepare(SorvantaDSP::Minimum);
    kernelDelay = -1;
    latencyDelay = -1;
    const auto out = run(SorvantaDSP::Linear, 48000);
    const int zero = firstZero(out);
    const int silence = lastZero(out, zero) - zero + 1;
    EXPECT_NEAR(silence, 24000 + 7200, 2);
    EXPECT_EQ(phaseSwitch.getCurrentMode(), SorvantaDSP::Linear);
    EXPECT_EQ(reporter.getReported(), 9216);
    EXPECT_GT(out.back(), 0.0f);
}

TEST_F(SwitchFixture, RequestsDuringASwitch)
{
    // Back to the current mode before the fade-out ends: the pending mode still commits, and the way
    // back starts as a second switch in the next block.
    prepare(SorvantaDSP::Minimum);
    run(SorvantaDSP::Natural, kBlock);
    EXPECT_TRUE(phaseSwitch.isFadingOut());
    std::vector<int> modes;
    for (int block = 0; block < 8; ++block)
    {
        run(SorvantaDSP::Minimum, kBlock);
        if (modes.empty() || modes.back() != phaseSwitch.getCurrentMode())
            modes.push_back(phaseSwitch.getCurrentMode());
    }
    EXPECT_EQ(modes, (std::vector<int>{SorvantaDSP::Minimum, SorvantaDSP::Natural, SorvantaDSP::Minimum}));

    // A request during the fade-in turns the gain back down from where it was.
    prepare(SorvantaDSP::Minimum);
    const auto toNatural = run(SorvantaDSP::Natural, 12 * kBlock);
    ASSERT_TRUE(phaseSwitch.isFadingIn());
    const float reached = toNatural.back();
    ASSERT_GT(reached, 0.0f);
    const auto toLinear = run(SorvantaDSP::Linear, kBlock);
    EXPECT_NEAR(toLinear.front(), reached - 1.0f / 576.0f, 1e-5f);
    EXPECT_EQ(phaseSwitch.getPendingMode(), SorvantaDSP::Linear);
}

// A FIR chain that restarted from silence when the switch towards it began gives out nothing for its
// delay: the fade-in waits for its first fresh sample and rises from 0 there, over its full length.
TEST_F(SwitchFixture, FadeInStartsAtTheFirstFreshSample)
{
    prepare(SorvantaDSP::Minimum);
    kernelDelay = 1;
    latencyDelay = 1;
    freshDelay = 9216;
    const auto out = run(SorvantaDSP::Linear, 9216 + 12288 + 1024);
    for (int i = 576; i < 9216; ++i)
        ASSERT_EQ(out[(size_t)i], 0.0f) << i;
    for (int i = 9216; i < 9216 + 12288; ++i)
        ASSERT_NEAR(out[(size_t)i], (float)(i - 9215) / 12288.0f, 1e-4f) << i;
    EXPECT_EQ(out.back(), 1.0f);
}
