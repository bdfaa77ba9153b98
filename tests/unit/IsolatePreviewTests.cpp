#include "processor/IsolatePreview.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using testhelpers::setParameter;

constexpr double kPi = 3.14159265358979323846;

enum class Shape
{
    bandPass,
    lowPass,
    highPass
};

// The second-order analogue prototypes (s/Q, 1 and s^2 over s^2 + s/Q + 1) taken to the digital domain
// by the bilinear transform with the centre prewarped: the gain at `frequency` of a listening filter
// centred at `centre`.
double designGain(Shape shape, double centre, double q, double frequency, double rate)
{
    const double w = std::tan(kPi * frequency / rate) / std::tan(kPi * centre / rate);
    const double denominator = std::sqrt((1.0 - w * w) * (1.0 - w * w) + (w / q) * (w / q));
    const double numerator = shape == Shape::bandPass ? w / q : (shape == Shape::lowPass ? 1.0 : w * w);
    return numerator / denominator;
}

// The complex gain of `process` for a sine at `frequency` (amplitude 0.5 on both channels), measured by
// projection on one second of its output after half a second to settle; `latency` samples of delay are
// taken out of the phase.
template <typename Process>
std::complex<double> measureSine(Process&& process, double frequency, double rate, int block, int latency = 0)
{
    const int settle = (int)rate / 2;
    const int measured = (int)rate;
    juce::AudioBuffer<float> buffer(2, block);
    std::complex<double> projection{};
    for (int done = 0; done < settle + measured; done += block)
    {
        for (int i = 0; i < block; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, i, (float)(0.5 * std::sin(2.0 * kPi * frequency * (done + i) / rate)));
        process(buffer);
        for (int i = 0; i < block; ++i)
            if (done + i >= settle && done + i < settle + measured)
                projection += (double)buffer.getSample(1, i) *
                              std::polar(1.0, -2.0 * kPi * frequency * (double)(done + i - latency) / rate);
    }
    // A sine's projection is half its amplitude times the length, in phase with -i: undo both.
    return projection * std::complex<double>(0.0, 1.0) * 2.0 / (double)measured / 0.5;
}

struct IsolatePreviewStage : ::testing::Test
{
    void prepare(double rate, int blockSize = 256)
    {
        sampleRate = rate;
        block = blockSize;
        stage.prepare(rate, blockSize);
    }

    // Blocks of `input` (one value for every sample) crossfaded against an equalized signal of ones,
    // the route of each block and every output sample of the first channel.
    std::vector<float> run(int heldBand, int numSamples, float input,
                           std::vector<IsolatePreview::Route>* routes)
    {
        std::vector<float> out;
        for (int done = 0; done < numSamples; done += block)
        {
            const int n = std::min(block, numSamples - done);
            juce::AudioBuffer<float> buffer(2, n);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), input, n);
            const auto route = stage.dispatch(heldBand, buffer);
            if (routes != nullptr)
                routes->push_back(route);
            if (route == IsolatePreview::Route::previewOnly)
                stage.renderPreview(buffer);
            else
            {
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 1.0f, n);
                if (route == IsolatePreview::Route::crossfade)
                    stage.crossfade(buffer);
            }
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
        }
        return out;
    }

    // The preview's gain for a sine at `frequency`.
    double measuredGain(int band, double frequency)
    {
        return std::abs(measureSine(
            [&](juce::AudioBuffer<float>& buffer)
            {
                stage.dispatch(band, buffer);
                stage.renderPreview(buffer);
            },
            frequency, sampleRate, block));
    }

    // Holds `band` until the crossfade is over.
    void isolate(int band)
    {
        juce::AudioBuffer<float> silence(2, block);
        for (int i = 0; i <= stage.getRampLengthSamples() / block + 1; ++i)
        {
            silence.clear();
            if (stage.dispatch(band, silence) == IsolatePreview::Route::crossfade)
                stage.crossfade(silence);
        }
    }

    // Band 3 narrow at 100 Hz, held, then fed a step: its listening filter rings for a long time.
    void isolateARingingBand()
    {
        setParameter(processor, SorvantaParams::bandFreq(3), 100.0f);
        setParameter(processor, SorvantaParams::bandQ(3), 10.0f);
        prepare(48000.0);
        isolate(3);
        run(3, 4096, 1.0f, nullptr);
    }

    SorvantaAudioProcessor processor;
    AllBandParameters bands{processor.apvts};
    IsolatePreview stage{bands};
    double sampleRate = 48000.0;
    int block = 256;
};
} // namespace

TEST_F(IsolatePreviewStage, CrossfadesInFifteenMillisecondsOfEqualStepsBothWays)
{
    for (const double rate : {32000.0, 44100.0, 48000.0, 96000.0})
    {
        prepare(rate);
        const int length = (int)std::floor(0.015 * rate);
        ASSERT_EQ(stage.getRampLengthSamples(), length);

        // Silent input, so the preview is silence and the output is the equalized signal's weight.
        std::vector<IsolatePreview::Route> routes;
        const auto in = run(3, length + 2 * block, 0.0f, &routes);
        for (int i = 0; i < length; ++i)
            ASSERT_NEAR(in[(size_t)i], 1.0f - (float)(i + 1) / (float)length, 1e-4f) << rate << " at " << i;
        // Exactly `length` samples: the last step lands on the preview alone.
        EXPECT_GT(in[(size_t)length - 2], 0.0f);
        EXPECT_EQ(in[(size_t)length - 1], 0.0f);
        EXPECT_EQ(routes.front(), IsolatePreview::Route::crossfade);
        EXPECT_EQ(routes.back(), IsolatePreview::Route::previewOnly);

        routes.clear();
        const auto out = run(0, length + 2 * block, 0.0f, &routes);
        for (int i = 0; i < length; ++i)
            ASSERT_NEAR(out[(size_t)i], (float)(i + 1) / (float)length, 1e-4f) << rate << " at " << i;
        EXPECT_LT(out[(size_t)length - 2], 1.0f);
        EXPECT_EQ(out[(size_t)length - 1], 1.0f);
        EXPECT_EQ(routes.front(), IsolatePreview::Route::crossfade);
        EXPECT_EQ(routes.back(), IsolatePreview::Route::normal);
        EXPECT_EQ(stage.getPreviewBand(), 3) << "the fade back previews the band last held";
    }
}

TEST_F(IsolatePreviewStage, AReleaseDuringTheFadeInTurnsBackFromWhereTheRampIs)
{
    prepare(48000.0, 64);
    const auto in = run(2, 320, 0.0f, nullptr);
    const float reached = 1.0f - in.back();
    EXPECT_NEAR(reached, 320.0f / 720.0f, 1e-5f);
    const auto out = run(0, 720, 0.0f, nullptr);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(1.0f - out[i], reached * (1.0f - (float)(i + 1) / 720.0f), 1e-5f) << i;
}

TEST_F(IsolatePreviewStage, EachBandTypeIsHeardThroughItsListeningFilter)
{
    struct Case
    {
        const char* what;
        int band;
        float typeChoice, frequency, q;
        double rate;
        Shape shape;
        double designedCentre, designedQ;
    };
    const Case cases[] = {
        {"bell: band-pass", 3, 0.0f, 1000.0f, 0.71f, 48000.0, Shape::bandPass, 1000.0, 0.71},
        {"HP: low-pass", 1, 0.0f, 80.0f, 0.71f, 48000.0, Shape::lowPass, 80.0, 0.71},
        {"low shelf: low-pass", 1, 1.0f, 250.0f, 2.0f, 44100.0, Shape::lowPass, 250.0, 2.0},
        {"band 1 bell", 1, 2.0f, 400.0f, 1.0f, 48000.0, Shape::bandPass, 400.0, 1.0},
        {"LP: high-pass", 6, 0.0f, 12000.0f, 0.71f, 48000.0, Shape::highPass, 12000.0, 0.71},
        {"high shelf: high-pass", 6, 1.0f, 6000.0f, 0.5f, 96000.0, Shape::highPass, 6000.0, 0.5},
        {"Q above 10 is designed at 10", 4, 0.0f, 2000.0f, 20.0f, 48000.0, Shape::bandPass, 2000.0, 10.0},
        {"Q below 0.1 is designed at 0.1", 2, 0.0f, 300.0f, 0.05f, 48000.0, Shape::bandPass, 300.0, 0.1},
        {"20 kHz at 32 kHz is designed at 0.49 x rate", 5, 0.0f, 20000.0f, 0.71f, 32000.0, Shape::bandPass,
         15680.0, 0.71},
    };
    for (const auto& c : cases)
    {
        if (BandParameterView::hasTypeAndSlope(c.band))
            setParameter(processor, SorvantaParams::bandType(c.band), c.typeChoice);
        setParameter(processor, SorvantaParams::bandFreq(c.band), c.frequency);
        // Stored raw: a preset or an older state may hold a Q the parameter's range would clamp.
        processor.apvts.getRawParameterValue(SorvantaParams::bandQ(c.band))->store(c.q);
        prepare(c.rate);

        for (const double ratio : {0.25, 0.5, 1.0, 2.0, 4.0})
        {
            const double frequency = c.designedCentre * ratio;
            if (frequency > 0.47 * c.rate)
                continue;
            const double expected = designGain(c.shape, c.designedCentre, c.designedQ, frequency, c.rate);
            const double measured = measuredGain(c.band, frequency);
            EXPECT_NEAR(20.0 * std::log10(measured), 20.0 * std::log10(expected), 0.1)
                << c.what << " at " << frequency << " Hz";
        }
    }
}

TEST_F(IsolatePreviewStage, ATwentyKilohertzBandStaysStableAndFiniteAtThirtyTwoKilohertz)
{
    for (const auto& [band, typeChoice] :
         {std::pair{1, 0.0f}, std::pair{1, 1.0f}, std::pair{3, 0.0f}, std::pair{6, 0.0f}, std::pair{6, 1.0f}})
    {
        if (BandParameterView::hasTypeAndSlope(band))
            setParameter(processor, SorvantaParams::bandType(band), typeChoice);
        setParameter(processor, SorvantaParams::bandFreq(band), 20000.0f);
        setParameter(processor, SorvantaParams::bandQ(band), 10.0f);
        prepare(32000.0);
        isolate(band);

        // Ten seconds of full-scale noise.
        juce::Random random(band);
        juce::AudioBuffer<float> buffer(2, block);
        float largest = 0.0f;
        for (int b = 0; b < 320000 / block; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
            ASSERT_EQ(stage.dispatch(band, buffer), IsolatePreview::Route::previewOnly);
            stage.renderPreview(buffer);
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto range = buffer.findMinMax(ch, 0, block);
                ASSERT_TRUE(std::isfinite(range.getStart()) && std::isfinite(range.getEnd()))
                    << "band " << band << " block " << b;
                largest = std::max({largest, std::abs(range.getStart()), std::abs(range.getEnd())});
            }
        }
        // A resonance of Q 10 in a 0 dB passband: a few times the input at most, never a blow-up.
        EXPECT_LT(largest, 30.0f) << "band " << band;
    }
}

TEST_F(IsolatePreviewStage, ASwitchToAnotherBandPreviewsItAtOnceFromACleanState)
{
    isolateARingingBand();

    std::vector<IsolatePreview::Route> routes;
    const auto out = run(5, block, 0.0f, &routes);
    EXPECT_EQ(routes.front(), IsolatePreview::Route::previewOnly) << "no crossfade between bands";
    for (const float sample : out)
        ASSERT_EQ(sample, 0.0f) << "band 3's ringing never reaches band 5's preview";
}

// An isolation that starts from none plays the preview of the present input only: the listening filter
// does not replay what it held when the last isolation ended.
TEST_F(IsolatePreviewStage, AnIsolationFromNoneStartsTheListeningFilterFromSilence)
{
    isolateARingingBand();
    run(0, 4096, 1.0f, nullptr); // released: the fade back runs the filter on it as well
    run(0, 4096, 0.0f, nullptr);

    // Silent input, so the preview is silence (below -120 dBFS) and during the crossfade the output is
    // the equalized signal's weight alone (to within the ramp's rounding).
    const int length = stage.getRampLengthSamples();
    const auto again = run(3, 4096, 0.0f, nullptr);
    for (int i = 0; i < length; ++i)
        ASSERT_NEAR(again[(size_t)i], 1.0f - (float)(i + 1) / (float)length, 1e-5f) << i;
    for (int i = length; i < (int)again.size(); ++i)
        ASSERT_LT(std::abs(again[(size_t)i]), 1e-6f) << i;
}

namespace
{
struct IsolateInTheProcessor : ::testing::Test
{
    void prepare(int phaseMode)
    {
        setParameter(processor, "phaseMode", (float)phaseMode);
        processor.setRateAndBufferSizeDetails(48000.0, 512);
        processor.prepareToPlay(48000.0, 512);
    }

    // Blocks of noise until the FIR kernels for the current settings are in place.
    void settle()
    {
        int blocks = 0;
        const auto step = [&]
        {
            process(noise());
            testhelpers::pumpMessages(2);
            ++blocks;
        };
        ASSERT_TRUE(
            testhelpers::repeatUntil(step, [&] { return blocks >= 20 && processor.isFirResponseCurrent(); }));
    }

    juce::AudioBuffer<float> noise()
    {
        juce::AudioBuffer<float> buffer(2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(ch, i, random.nextFloat() - 0.5f);
        return buffer;
    }

    void process(juce::AudioBuffer<float>&& buffer) { process(buffer); }
    void process(juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
    }

    // The largest sample of `blocks` blocks of silence.
    float largestOverSilence(int blocks)
    {
        float largest = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> silence(2, 512);
            silence.clear();
            process(silence);
            largest = std::max(largest, silence.getMagnitude(0, 512));
        }
        return largest;
    }

    SorvantaAudioProcessor processor;
    juce::Random random{11};
};
} // namespace

struct IsolateRelease : IsolateInTheProcessor, ::testing::WithParamInterface<int>
{
};

TEST_P(IsolateRelease, TheWayBackPlaysOnlyAudioFromThePresent)
{
    // A narrow boost, so every path holds memory of what it played.
    setParameter(processor, SorvantaParams::bandGain(2), 6.0f);
    setParameter(processor, SorvantaParams::bandQ(2), 8.0f);
    prepare(GetParam());
    settle();
    for (int b = 0; b < 40; ++b)
        process(noise());

    // The noise stops as the band is taken; the fade in (two blocks) still plays the equalized noise.
    processor.isolatedBand.store(3);
    largestOverSilence(2);
    EXPECT_LT(largestOverSilence(98), 1e-6f) << "the preview of silence";
    // Let go after a second: everything the equalized path plays on the way back comes after the noise
    // stopped, so it is silent too. A path that sat the preview out would replay the noise it held (up
    // to 9216 samples of it in "Linear").
    processor.isolatedBand.store(0);
    EXPECT_LT(largestOverSilence(40), 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(PhaseModes, IsolateRelease,
                         ::testing::Values(SorvantaDSP::Minimum, SorvantaDSP::Natural, SorvantaDSP::Linear));

TEST_F(IsolateInTheProcessor, ThePreviewIsTheBandPassedInputWithTrimAndPolarityButNoAutoGain)
{
    setParameter(processor, SorvantaParams::bandFreq(3), 1000.0f);
    setParameter(processor, SorvantaParams::bandGain(3), 9.0f);
    setParameter(processor, "autoGain", 1.0f);
    setParameter(processor, "outputTrim", -6.0f);
    setParameter(processor, "polarity", 1.0f);
    prepare(SorvantaDSP::Linear); // the preview carries none of the equalizer's latency
    processor.recomputeAutoGainCompensation();
    ASSERT_LT(processor.autoGainCompensationDb.load(), -0.5f);
    processor.isolatedBand.store(3);

    const double trim = std::pow(10.0, -6.0 / 20.0);
    for (const double frequency : {250.0, 1000.0, 4000.0})
    {
        const auto gain = measureSine([this](juce::AudioBuffer<float>& buffer) { process(buffer); },
                                      frequency, 48000.0, 512);
        EXPECT_NEAR(20.0 * std::log10(std::abs(gain)),
                    20.0 * std::log10(trim * designGain(Shape::bandPass, 1000.0, 0.71, frequency, 48000.0)),
                    0.1)
            << frequency;
        if (frequency == 1000.0)
            EXPECT_NEAR(std::abs(std::arg(gain)), kPi, 0.01) << "inverted, and in phase at the centre";
    }
}

TEST_F(IsolateInTheProcessor, WithAutoGainOnTakingAndLettingGoGlideWithoutAStep)
{
    // A wide boost, so auto gain takes about -12 dB off the equalized path but not off the preview.
    setParameter(processor, SorvantaParams::bandFreq(3), 1000.0f);
    setParameter(processor, SorvantaParams::bandGain(3), 18.0f);
    setParameter(processor, SorvantaParams::bandQ(3), 0.1f);
    setParameter(processor, "autoGain", 1.0f);
    prepare(SorvantaDSP::Minimum);
    processor.recomputeAutoGainCompensation();
    ASSERT_LT(processor.autoGainCompensationDb.load(), -6.0f);

    // A sine through the whole take-and-let-go. Its second difference is at most A w^2 while the gain
    // holds or ramps; a gain that jumps by a factor at a point where the sine is not near zero shows as
    // a second difference of the order of the amplitude itself.
    const double w = 2.0 * kPi * 997.0 / 48000.0;
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, 512);
    for (int b = 0; b < 120; ++b)
    {
        if (b == 40)
            processor.isolatedBand.store(3);
        if (b == 80)
            processor.isolatedBand.store(0);
        for (int i = 0; i < 512; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, i, (float)(0.5 * std::sin(w * (512 * b + i))));
        process(buffer);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 512);
    }

    float largest = 0.0f, largestBend = 0.0f;
    for (size_t n = 2; n < out.size(); ++n)
    {
        largest = std::max(largest, std::abs(out[n]));
        if (n >= 20 * 512) // past the auto gain's first ramp
            largestBend = std::max(largestBend, std::abs(out[n] - 2.0f * out[n - 1] + out[n - 2]));
    }
    EXPECT_LT(largestBend, 1.5 * largest * w * w + 1e-4);
}

TEST_F(IsolateInTheProcessor, WhileBypassedIsolatingChangesNothing)
{
    setParameter(processor, "bypass", 1.0f);
    prepare(SorvantaDSP::Minimum);
    processor.isolatedBand.store(4);
    for (int b = 0; b < 10; ++b)
    {
        auto buffer = noise();
        const juce::AudioBuffer<float> input(buffer);
        process(buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ(buffer.getSample(ch, i), input.getSample(ch, i)) << b;
    }
}
