#include "dsp/EQCurve.h"
#include "dsp/FilterDesign.h"
#include "dsp/PhaseEngine.h"
#include "processor/ParameterIDs.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <future>
#include <thread>

using namespace SorvantaDSP;
using Request = RebuildWorker::RequestSlot;

namespace
{
constexpr double kRate = 48000.0;

double blackmanHarris(int i, int N)
{
    const double x = 2.0 * M_PI * i / (N - 1);
    return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
}

Request flatRequest(int phaseMode)
{
    Request request;
    request.phaseMode = phaseMode;
    request.sampleRate = kRate;
    request.numBands = 6;
    designTiltSections(1000.0, 0.0, kRate, request.tiltLowShelf, request.tiltHighShelf);
    return request;
}

void addBand(Request& request, int index, int type, double frequency, double gainDb, double q, int order,
             int channelMode)
{
    BandDesign design;
    design.type = type;
    design.frequency = frequency;
    design.gainDb = gainDb;
    design.q = q;
    design.order = order;
    auto& band = request.bands[(size_t)index];
    band.numSections = designBandSections(design, kRate, band.sections);
    band.channelMode = channelMode;
}

// Magnitude in dB of a kernel at a frequency, by direct evaluation of its transform.
double kernelGainDb(const std::vector<float>& kernel, double frequency)
{
    std::complex<double> sum = 0.0;
    const double w = -2.0 * M_PI * frequency / kRate;
    for (size_t i = 0; i < kernel.size(); ++i)
        sum += (double)kernel[i] * std::polar(1.0, w * (double)i);
    return 20.0 * std::log10(std::abs(sum));
}

bool isPureDelay(const std::vector<float>& kernel)
{
    const size_t centre = kernel.size() / 2;
    for (size_t i = 0; i < kernel.size(); ++i)
        if (i != centre && std::abs(kernel[i]) > 1e-7f)
            return false;
    return std::abs(kernel[centre] - (float)blackmanHarris((int)centre, (int)kernel.size())) < 1e-6f;
}

// A wait on the kernel worker: twice the usual patience, since a race checker slows the design down
// several times over.
constexpr int patientDesignMilliseconds = 2 * testhelpers::patientWaitMilliseconds;

// The next set the worker publishes, taken as the audio thread takes it; an empty one if none comes
// within the patient limit.
KernelSet waitForSet(PhaseEngine& engine)
{
    KernelSet set;
    testhelpers::repeatUntil(
        [&]
        {
            set = engine.takeReadyKernelSet();
            if (set.kernelLength == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        [&] { return set.kernelLength > 0; }, patientDesignMilliseconds);
    return set;
}
} // namespace

TEST(PhaseEngineKernelDesign, FlatAndUniformResponsesGiveACentredScaledTap)
{
    for (int N : {1024, 8192})
    {
        juce::dsp::FFT fft(juce::roundToInt(std::log2((double)N)));
        for (float level : {1.0f, 0.5f})
        {
            std::vector<float> kernel;
            RebuildWorker::designOneKernel(kernel, std::vector<float>((size_t)N / 2 + 1, level), N, fft);
            ASSERT_EQ((int)kernel.size(), N);
            const double expectedCentre = level * blackmanHarris(N / 2, N);
            EXPECT_NEAR(kernel[(size_t)N / 2], expectedCentre, 1e-6) << N;
            for (int i = 0; i < N; ++i)
            {
                if (i != N / 2)
                {
                    ASSERT_NEAR(kernel[(size_t)i], 0.0f, 1e-7f) << N << " tap " << i;
                }
            }
        }
    }
    EXPECT_NEAR(blackmanHarris(512, 1024), 0.9999945, 1e-6);
    EXPECT_NEAR(blackmanHarris(0, 1024), 0.00006, 1e-6);
}

TEST(PhaseEngineKernelDesign, ShapedKernelIsSymmetricWithWindowedEnds)
{
    auto request = flatRequest(Linear);
    addBand(request, 2, Bell, 800.0, 9.0, 2.0, 2, Stereo);
    const auto set = RebuildWorker::designKernelSet(request);
    ASSERT_EQ(set.kernelLength, 8192);
    const auto& kernel = set.kernels[LeftKernel];
    for (int m = 1; m < 4096; ++m)
        ASSERT_NEAR(kernel[(size_t)(4096 + m)], kernel[(size_t)(4096 - m)], 1e-6f) << m;
    EXPECT_LT(std::abs(kernel[0]), 1e-6f);
}

// Each kernel carries the bands of its stage: Mid/Side in the mid/side stage, Stereo, Left, Right and
// the tilt in the left/right stage, and the mono kernel all but the side.
TEST(PhaseEngineKernelDesign, RoutingPicksTheKernelsABandShapes)
{
    struct Case
    {
        int channelMode;
        bool shapes[kNumKernelChannels]; // Mid, Side, Left, Right, Mono
        bool sidesShareKernel;           // the Left and Right kernels are the same bits
    };
    const Case cases[] = {{Stereo, {false, false, true, true, true}, true},
                          {Mid, {true, false, false, false, false}, true},
                          {Side, {false, true, false, false, false}, true},
                          {Left, {false, false, true, false, true}, false},
                          {Right, {false, false, false, true, true}, false}};
    for (const auto& testCase : cases)
    {
        auto request = flatRequest(Natural);
        addBand(request, 3, Bell, 2000.0, 12.0, 1.0, 2, testCase.channelMode);
        const auto set = RebuildWorker::designKernelSet(request);
        for (int c = 0; c < kNumKernelChannels; ++c)
            EXPECT_EQ(!isPureDelay(set.kernels[(size_t)c]), testCase.shapes[c])
                << "mode " << testCase.channelMode << " kernel " << c;
        EXPECT_EQ(set.sidesShareKernel, testCase.sidesShareKernel) << "mode " << testCase.channelMode;
    }

    auto tilted = flatRequest(Natural);
    designTiltSections(1000.0, 6.0, kRate, tilted.tiltLowShelf, tilted.tiltHighShelf);
    const auto set = RebuildWorker::designKernelSet(tilted);
    EXPECT_TRUE(isPureDelay(set.kernels[MidKernel]));
    EXPECT_TRUE(isPureDelay(set.kernels[SideKernel]));
    EXPECT_FALSE(isPureDelay(set.kernels[LeftKernel]));
    EXPECT_FALSE(isPureDelay(set.kernels[MonoKernel]));
}

TEST(PhaseEngineKernelDesign, AuditionedOutBandsAndMinimumModeAddNothing)
{
    auto request = flatRequest(Natural);
    addBand(request, 1, Bell, 300.0, 12.0, 1.0, 2, Stereo);
    request.bands[1].numSections = 0;
    const auto set = RebuildWorker::designKernelSet(request);
    for (const auto& kernel : set.kernels)
        EXPECT_TRUE(isPureDelay(kernel));

    request.phaseMode = Minimum;
    const auto empty = RebuildWorker::designKernelSet(request);
    EXPECT_EQ(empty.kernelLength, 0);
}

// The stereo-stage kernels follow the combined response curve: closely for 8192 taps, and for 1024
// taps where the response changes slowly against the 47 Hz bin spacing of a 1024-point design.
TEST(PhaseEngineKernelDesign, MagnitudeFollowsTheCombinedCurve)
{
    std::array<BandDisplayParams, 6> bands{};
    const float defaults[] = {60.0f, 150.0f, 500.0f, 1500.0f, 4000.0f, 10000.0f};
    for (int b = 0; b < 6; ++b)
    {
        bands[(size_t)b].type = Bell;
        bands[(size_t)b].frequency = defaults[b];
    }
    bands[0] = {HighPass, 40.0f, 0.0f, 0.71f, 2, false};
    bands[2].gainDb = 6.0f;
    bands[2].q = 1.2f;
    bands[4].gainDb = -4.5f;
    bands[5] = {HighShelf, 8000.0f, 3.0f, 0.71f, 4, false};
    const float tiltFrequency = 1200.0f, tiltGain = 2.0f;

    const std::vector<float> frequencies{30,   60,   100,  200,  350,   500,  700,
                                         1000, 2000, 4000, 6000, 10000, 15000};
    const auto curve = computeCombinedMagnitudeDb(bands, tiltFrequency, tiltGain, false, frequencies, kRate);

    for (int mode : {Linear, Natural})
    {
        auto request = flatRequest(mode);
        for (int b = 0; b < 6; ++b)
        {
            const auto& p = bands[(size_t)b];
            addBand(request, b, p.type, p.frequency, p.gainDb, p.q, p.order, Stereo);
        }
        designTiltSections(tiltFrequency, tiltGain, kRate, request.tiltLowShelf, request.tiltHighShelf);
        const auto set = RebuildWorker::designKernelSet(request);

        for (size_t i = 0; i < frequencies.size(); ++i)
        {
            const double f = frequencies[i];
            // 1024 taps cannot hold the 40 Hz high-pass: below about 200 Hz the short kernel smears it.
            if (mode == Natural && f < 200.0)
                continue;
            const double tolerance = mode == Linear ? (f < 100.0 ? 0.5 : 0.1) : 0.25;
            EXPECT_NEAR(kernelGainDb(set.kernels[LeftKernel], f), curve[i], tolerance)
                << "mode " << mode << " at " << f << " Hz";
        }
    }
}

// The low end of a 1024-tap kernel: a deep cut below 100 Hz is only partly reproduced, and a kernel
// never reaches below its window's resolution.
TEST(PhaseEngineKernelDesign, ShortKernelsLoseTheLowestOctaves)
{
    auto natural = flatRequest(Natural);
    addBand(natural, 0, HighPass, 80.0, 0.0, 0.71, 4, Stereo);
    auto linear = natural;
    linear.phaseMode = Linear;
    const auto shortSet = RebuildWorker::designKernelSet(natural);
    const auto longSet = RebuildWorker::designKernelSet(linear);

    // At 20 Hz the 4th-order high-pass at 80 Hz asks for about -48 dB.
    EXPECT_LT(kernelGainDb(longSet.kernels[LeftKernel], 20.0), -40.0);
    EXPECT_GT(kernelGainDb(shortSet.kernels[LeftKernel], 20.0), -30.0);
    // Well above the corner both are flat.
    EXPECT_NEAR(kernelGainDb(shortSet.kernels[LeftKernel], 2000.0), 0.0, 0.05);
    EXPECT_NEAR(kernelGainDb(longSet.kernels[LeftKernel], 2000.0), 0.0, 0.05);
}

//==============================================================================
TEST(PhaseEngineWorker, DesignsTheNewestRequestAndCarriesItsSettings)
{
    PhaseEngine engine;
    engine.prepare(kRate, 256);

    auto& staging = engine.stagingRequest();
    staging = flatRequest(Natural);
    staging.snapshot.fill(1.0f);
    engine.submitStagedRequest();
    auto first = waitForSet(engine);
    ASSERT_EQ(first.kernelLength, 1024);
    EXPECT_EQ(first.snapshot[0], 1.0f);
    engine.waitForPublishedSet(0); // the signal of the set just taken

    // Two sets published before the audio thread takes one: only the newer is there.
    staging.snapshot.fill(2.0f);
    engine.submitStagedRequest();
    ASSERT_TRUE(engine.waitForPublishedSet(patientDesignMilliseconds));
    staging.phaseMode = Linear;
    staging.snapshot.fill(3.0f);
    engine.submitStagedRequest();
    ASSERT_TRUE(engine.waitForPublishedSet(patientDesignMilliseconds));
    const auto latest = engine.takeReadyKernelSet();
    EXPECT_EQ(latest.snapshot[0], 3.0f);
    EXPECT_EQ(latest.kernelLength, 8192);
    EXPECT_EQ(latest.phaseMode, Linear);
    EXPECT_EQ(engine.takeReadyKernelSet().kernelLength, 0);
}

TEST(PhaseEngineWorker, SetsForAnotherRateOrWithoutKernelsAreNotInstalled)
{
    PhaseEngine engine;
    engine.prepare(kRate, 128);
    auto request = flatRequest(Natural);
    request.sampleRate = 44100.0;
    const auto stale = RebuildWorker::designKernelSet(request);
    EXPECT_FALSE(engine.installKernelSet(stale));
    EXPECT_FALSE(engine.installKernelSet(KernelSet{}));
    const auto current = RebuildWorker::designKernelSet(flatRequest(Natural));
    EXPECT_TRUE(engine.installKernelSet(current));
}

// The audio side of both hand-overs only ever tries the locks: while the worker side holds them the
// audio thread gets nothing back and carries on.
TEST(PhaseEngineWorker, AudioSideNeverWaitsForABusyLock)
{
    PhaseEngine engine;
    engine.prepare(kRate, 64);
    engine.stagingRequest() = flatRequest(Natural);

    auto& worker = engine.workerForTesting();
    std::promise<void> locked, release;
    auto holder =
        std::async(std::launch::async,
                   [&]
                   {
                       const juce::ScopedLock kernelHold(worker.kernelLockForTesting());
                       const juce::SpinLock::ScopedLockType requestHold(worker.requestLockForTesting());
                       locked.set_value();
                       release.get_future().wait();
                   });
    locked.get_future().wait();

    auto audioSide = std::async(std::launch::async,
                                [&]
                                {
                                    engine.submitStagedRequest();
                                    for (int i = 0; i < 100; ++i)
                                    {
                                        engine.tryPromoteAndNotify();
                                        if (engine.takeReadyKernelSet().kernelLength != 0)
                                            return false;
                                    }
                                    return true;
                                });
    const bool returned =
        audioSide.wait_for(std::chrono::milliseconds(testhelpers::patientWaitMilliseconds)) ==
        std::future_status::ready;
    release.set_value();
    holder.wait();
    ASSERT_TRUE(returned) << "the audio side blocked on a lock";
    EXPECT_TRUE(audioSide.get());

    // Once the locks are free the staged request goes through.
    engine.tryPromoteAndNotify();
    EXPECT_EQ(waitForSet(engine).kernelLength, 1024);
}

//==============================================================================
namespace
{
std::vector<float> impulseResponse(PhaseEngine& engine, int mode, int channels, int length, int blockSize)
{
    juce::AudioBuffer<float> signal(channels, length);
    signal.clear();
    for (int c = 0; c < channels; ++c)
        signal.setSample(c, 0, 1.0f);
    for (int start = 0; start < length; start += blockSize)
    {
        juce::AudioBuffer<float> view(signal.getArrayOfWritePointers(), channels, start,
                                      std::min(blockSize, length - start));
        engine.runFirChain(view, mode);
    }
    return std::vector<float>(signal.getReadPointer(0), signal.getReadPointer(0) + length);
}
} // namespace

TEST(PhaseEngineChains, FlatKernelsDelayByTheReportedLatency)
{
    const std::pair<int, int> cases[] = {{Natural, 1024}, {Linear, 9216}};
    for (const auto& [mode, latency] : cases)
        for (int channels : {1, 2})
        {
            PhaseEngine engine;
            engine.prepare(kRate, 100);
            ASSERT_TRUE(engine.installKernelSet(RebuildWorker::designKernelSet(flatRequest(mode))));
            const auto response = impulseResponse(engine, mode, channels, latency + 600, 100);
            for (size_t i = 0; i < response.size(); ++i)
                ASSERT_NEAR(response[i], i == (size_t)latency ? 1.0f : 0.0f, 2e-5f)
                    << "mode " << mode << " channels " << channels << " at " << i;
        }
}

TEST(PhaseEngineChains, LinearImpulseResponseIsSymmetricAroundItsCentre)
{
    PhaseEngine engine;
    engine.prepare(kRate, 512);
    auto request = flatRequest(Linear);
    addBand(request, 1, Bell, 200.0, -8.0, 1.5, 2, Mid);
    addBand(request, 3, Bell, 3000.0, 5.0, 0.7, 2, Stereo);
    ASSERT_TRUE(engine.installKernelSet(RebuildWorker::designKernelSet(request)));
    const auto response = impulseResponse(engine, Linear, 2, 9216 * 2 + 512, 512);
    for (int m = 1; m < 8192; ++m)
        ASSERT_NEAR(response[(size_t)(9216 + m)], response[(size_t)(9216 - m)], 2e-6f) << m;
    EXPECT_GT(std::abs(response[9216]), 0.5f);
}

// A taken set is adopted without copies: the engine renders exactly what installing the same set
// renders, and the storage of the prepared spectra travels back to the worker, whose later designs
// reuse it instead of allocating.
TEST(PhaseEngineChains, AdoptedSetsRenderLikeInstalledSetsAndReturnTheirSpectra)
{
    PhaseEngine adopting, installing;
    adopting.prepare(kRate, 256);
    installing.prepare(kRate, 256);
    auto request = flatRequest(Linear);
    std::vector<const float*> firstStorage;
    juce::AudioBuffer<float> adopted(2, 256), installed(2, 256);
    for (int round = 0; round < 4; ++round)
    {
        addBand(request, 2, Bell, 400.0 * (round + 1), 6.0, 1.0, 2, Stereo);
        addBand(request, 4, Bell, 5000.0, -3.0 * round, 2.0, 2, Side);
        adopting.stagingRequest() = request;
        adopting.submitStagedRequest();
        auto set = waitForSet(adopting);
        ASSERT_EQ(set.kernelLength, 8192);
        if (round == 0)
            for (const auto& prepared : set.prepared)
                firstStorage.push_back(prepared.spectrum.empty() ? nullptr : prepared.spectrum.data());
        // The convolver holds two kernels (current and next), so the storage the first set brought
        // comes back to the worker for the fourth design.
        if (round == 3)
        {
            EXPECT_EQ(set.prepared[LeftKernel].spectrum.data(), firstStorage[LeftKernel]);
        }

        ASSERT_TRUE(installing.installKernelSet(set));
        ASSERT_TRUE(adopting.adoptKernelSet(set));
        EXPECT_TRUE(set.prepared[LeftKernel].spectrum.empty()) << "the spectrum storage stayed with the set";

        for (int block = 0; block < 40; ++block)
        {
            for (auto* buffer : {&adopted, &installed})
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer->setSample(c, i, std::sin(0.01f * (float)(block * 256 + i) * (float)(c + 1)));
            adopting.runFirChain(adopted, Linear);
            installing.runFirChain(installed, Linear);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ(adopted.getSample(c, i), installed.getSample(c, i)) << round << " " << block;
        }
    }
}
