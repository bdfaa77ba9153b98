/*
 * Checks the equalizer against its design formulas by measurement: each EqSetting is written to a
 * fresh processor's parameters by applySetting, the processor is prepared and fed an impulse, and
 * the response is read by a direct DFT at probe frequencies. The expected decibels come from the
 * reference filters, evaluated at the processing rate (host rate times the oversampling factor)
 * and fed with the raw values the parameters actually hold. The same expectation also checks the
 * display curve from computeCombinedMagnitudeDb. Further tests cover per-band channel routing,
 * stability of low-corner cuts at high processing rates, the gain glide's length in samples, and
 * edge cases of the combined curve.
 */
#include "dsp/EQCurve.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/ReferenceFilters.h"

#include <gtest/gtest.h>

#include <complex>

using namespace testhelpers;
using namespace referencefilters;

namespace
{
// Filter orders indexed by BandSetting::slope; the seven entries are why the slope loops run 0..6.
// The default slope 3 picks order 4, and slope 6 picks order 16.
const int kOrders[] = {1, 2, 3, 4, 6, 8, 16};

// Filled by aggregate initialization in field order, so {3, 2, 500, 9, 0.71} is band 3, a bell at
// 500 Hz, +9 dB, Q 0.71, with the default slope, mode and audition.
struct BandSetting
{
    int band;     // 1..6
    int typeCode; // 0 HP, 1 low shelf, 2 bell, 3 high shelf, 4 LP
    float freq, gain, q;
    int slope = 3; // index into the slope choices
    // Written to bandMode. The BandRouting cases expect 0 to filter both channels, 1 only the mid,
    // 2 only the side, 3 only the left and 4 only the right.
    int mode = 0;
    // When any band in a setting sets this, expectedDb keeps only the auditioned bands, plus the
    // tilt.
    bool audition = false;
};

// A named whole-processor configuration; the defaults leave the tilt flat (0 dB at 1 kHz) and the
// contour off.
struct EqSetting
{
    const char* name;
    std::vector<BandSetting> bands;
    float tiltFreq = 1000.0f, tiltGain = 0.0f;
    bool smooth = false;
};

// Band 1 type choice: 0 HP, 1 low shelf, 2 bell; band 6: 0 LP, 1 high shelf, 2 bell.
int typeChoiceFor(const BandSetting& b)
{
    // HP (0) and LP (4) share choice 0 because they sit at the same index on bands 1 and 6; the
    // shelves share 1, and everything else, bell included, maps to 2.
    if (b.typeCode == 0 || b.typeCode == 4)
        return 0;
    if (b.typeCode == 1 || b.typeCode == 3)
        return 1;
    return 2;
}

// Reads the value the parameter holds after setParameter, so expectations follow any snapping or
// range limit instead of the value the setting asked for.
double rawValue(SorvantaAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

// Only the listed bands are written; the others keep their defaults. Tilt, contour and quality are
// written every time, so a reused processor cannot carry them over.
void applySetting(SorvantaAudioProcessor& p, const EqSetting& setting, int quality)
{
    for (const auto& b : setting.bands)
    {
        // Only bands 1 and 6 get type and slope here; the other bands are written with frequency,
        // gain, Q, mode and audition only.
        if (b.band == 1 || b.band == 6)
        {
            setParameter(p, SorvantaParams::bandType(b.band), (float)typeChoiceFor(b));
            setParameter(p, SorvantaParams::bandSlope(b.band), (float)b.slope);
        }
        setParameter(p, SorvantaParams::bandFreq(b.band), b.freq);
        setParameter(p, SorvantaParams::bandGain(b.band), b.gain);
        setParameter(p, SorvantaParams::bandQ(b.band), b.q);
        setParameter(p, SorvantaParams::bandMode(b.band), (float)b.mode);
        setParameter(p, SorvantaParams::bandAudition(b.band), b.audition ? 1.0f : 0.0f);
    }
    setParameter(p, "tiltFreq", setting.tiltFreq);
    setParameter(p, "tiltGain", setting.tiltGain);
    setParameter(p, "contour", setting.smooth ? 1.0f : 0.0f);
    setParameter(p, "quality", (float)quality);
}

// Expected magnitude of one band (as set on the processor) at f, designed at the processing rate.
double expectedBand(SorvantaAudioProcessor& p, const BandSetting& b, bool smooth, double f, double fs)
{
    // The frequency is limited to [20, 0.49 fs], with fs the processing rate: a 16 kHz low-pass at
    // 44.1 kHz quality 0 stays at 16 kHz (the limit is 21609 Hz).
    const double freq = std::min(std::max(rawValue(p, SorvantaParams::bandFreq(b.band)), 20.0), 0.49 * fs);
    const double gain = rawValue(p, SorvantaParams::bandGain(b.band));
    const double q = rawValue(p, SorvantaParams::bandQ(b.band));
    // Cuts ignore gain and take q as resonance with their order from kOrders; shelves and bells
    // pass q through contouredQ, which also depends on gain and smooth.
    switch (b.typeCode)
    {
    case 0:
        return analogCut(true, f, freq, kOrders[b.slope], q, fs);
    case 4:
        return analogCut(false, f, freq, kOrders[b.slope], q, fs);
    case 1:
        return cookbookShelf(true, f, freq, gain, contouredQ(q, gain, smooth), fs);
    case 3:
        return cookbookShelf(false, f, freq, gain, contouredQ(q, gain, smooth), fs);
    default:
        return cookbookBell(f, freq, gain, contouredQ(q, gain, smooth), fs);
    }
}

// The tilt is modelled as two opposite shelves at one pivot, each with half the tilt gain and Q
// 1/√2: a tilt of +6 dB gives a -3 dB low shelf times a +3 dB high shelf.
double expectedTilt(SorvantaAudioProcessor& p, double f, double fs)
{
    const double pivot = std::min(std::max(rawValue(p, "tiltFreq"), 20.0), 0.49 * fs);
    const double half = 0.5 * rawValue(p, "tiltGain");
    const double q = 1.0 / std::sqrt(2.0);
    return cookbookShelf(true, f, pivot, -half, q, fs) * cookbookShelf(false, f, pivot, half, q, fs);
}

// Response of the whole setting as heard on a channel that every band reaches.
double expectedDb(SorvantaAudioProcessor& p, const EqSetting& setting, double f, double fs)
{
    // Any audition flag switches to solo: only auditioned bands multiply in, so in "band 3
    // auditioned" band 2's +9 dB bell drops out while the tilt stays.
    bool anyAudition = false;
    for (const auto& b : setting.bands)
        anyAudition = anyAudition || b.audition;
    // Linear magnitudes are multiplied and converted to decibels once at the end.
    double total = expectedTilt(p, f, fs);
    for (const auto& b : setting.bands)
        if (!anyAudition || b.audition)
            total *= expectedBand(p, b, setting.smooth, f, fs);
    return 20.0 * std::log10(total);
}

//==============================================================================
// Measurement: the processor's impulse response, evaluated by a direct DFT at any frequency.

std::complex<double> spectrumAt(const std::vector<float>& ir, double f, double fs)
{
    // Sums ir[k]·e^(-j2πfk/fs), advancing the phasor by one complex multiply per sample instead of
    // a fresh polar call each time.
    std::complex<double> sum = 0.0;
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi * f / fs);
    std::complex<double> phasor = 1.0;
    for (size_t k = 0; k < ir.size(); ++k)
    {
        sum += (double)ir[k] * phasor;
        phasor *= step;
        // Renormalizes the phasor every 1024 samples so rounding in the repeated products cannot
        // drift its magnitude away from 1 over responses of up to 96000 samples.
        if ((k & 1023) == 0)
            phasor /= std::abs(phasor);
    }
    return sum;
}

double measuredDb(const std::vector<float>& ir, double f, double fs)
{
    // The 1e-12 floor turns an exactly zero sum into -240 dB instead of minus infinity.
    return 20.0 * std::log10(std::max(1e-12, std::abs(spectrumAt(ir, f, fs))));
}

// The bus layout is set before preparing, so the processor is prepared for the channel count under
// test: one channel means mono, any other count stereo.
void prepareProcessor(SorvantaAudioProcessor& p, double rate, int block, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    p.setBusesLayout(layout);
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);
}

// Feeds one impulse (scaled per channel) and returns each output channel.
std::vector<std::vector<float>> impulseResponse(SorvantaAudioProcessor& p, int channels, int length,
                                                std::array<float, 2> impulse = {1.0f, 1.0f})
{
    // Only sample 0 is non-zero, scaled per channel: {1, -1} is the pure-side impulse of the
    // routing test. The response is cut off at `length` samples.
    juce::AudioBuffer<float> buffer(channels, length);
    buffer.clear();
    for (int c = 0; c < channels; ++c)
        buffer.setSample(c, 0, impulse[(size_t)c]);
    processInBlocks(p, buffer, 512);
    std::vector<std::vector<float>> out((size_t)channels);
    for (int c = 0; c < channels; ++c)
        out[(size_t)c].assign(buffer.getReadPointer(c), buffer.getReadPointer(c) + length);
    return out;
}

int factorFor(int quality)
{
    // Oversampling factor per quality index: 0 gives 1, 1 gives 2, and anything else gives 4, so
    // 48 kHz at quality 2 is processed at 192 kHz.
    return quality == 0 ? 1 : (quality == 1 ? 2 : 4);
}

std::vector<double> probeFrequencies(double rate)
{
    std::vector<double> f;
    // Probes rise geometrically from 25 Hz by 1.37 up to min(20 kHz, 0.4 × rate), with the top
    // appended; at 44.1 kHz the top is 17640 Hz.
    const double top = std::min(20000.0, 0.4 * rate);
    for (double x = 25.0; x < top; x *= 1.37)
        f.push_back(x);
    f.push_back(top);
    return f;
}

std::vector<EqSetting> responseCases()
{
    std::vector<EqSetting> cases = {
        {"bell boost transparent", {{3, 2, 500.0f, 9.0f, 0.71f}}},
        {"bell cut smooth narrow", {{4, 2, 2500.0f, -12.0f, 4.0f}}, 1000.0f, 0.0f, true},
        {"bell boost smooth wide", {{2, 2, 150.0f, 6.0f, 0.3f}}, 1000.0f, 0.0f, true},
        {"bell cut transparent q8", {{5, 2, 6000.0f, -18.0f, 8.0f}}},
        {"low shelf boost", {{1, 1, 200.0f, 6.0f, 0.71f}}},
        {"high shelf cut smooth", {{6, 3, 5000.0f, -9.0f, 1.2f}}, 1000.0f, 0.0f, true},
        {"tilt plus six", {}, 1000.0f, 6.0f},
        {"tilt minus four at 300 Hz", {}, 300.0f, -4.0f},
        {"reference mix",
         {{1, 0, 100.0f, 0.0f, 0.71f, 6},
          {2, 2, 120.0f, 3.0f, 0.7f},
          {3, 2, 500.0f, -4.0f, 1.5f},
          {4, 2, 2000.0f, 2.0f, 1.0f},
          {5, 2, 6000.0f, -3.0f, 2.0f},
          {6, 4, 16000.0f, 0.0f, 0.71f, 6}},
         800.0f,
         1.5f},
        {"band 3 auditioned",
         {{2, 2, 150.0f, 9.0f, 1.0f}, {3, 2, 900.0f, -6.0f, 2.0f, 3, 0, true}},
         1000.0f,
         2.0f},
    };
    // Every slope of both cuts, with and without resonance.
    for (int slope = 0; slope < 7; ++slope)
        for (float resonance : {0.71f, 1.42f})
        {
            // Seven slopes, two resonances and two cuts add 28 cases to the ten above.
            cases.push_back({"high-pass", {{1, 0, 300.0f, 0.0f, resonance, slope}}});
            cases.push_back({"low-pass", {{6, 4, 3000.0f, 0.0f, resonance, slope}}});
        }
    return cases;
}

struct RateAndQuality
{
    double rate;
    int quality;
};

class MeasuredResponse : public ::testing::TestWithParam<RateAndQuality>
{
};

// Impulse responses long enough for the slowest case to decay below float rounding.
int irLength(double rate)
{
    return (int)(0.5 * rate);
}
} // namespace

TEST_P(MeasuredResponse, MatchesDesignFormulasAndCombinedCurve)
{
    // Expectations and the display curve use the processing rate, while the DFT of the output uses
    // the host rate, because the output comes back at the host rate.
    const auto [rate, quality] = GetParam();
    const double processingRate = rate * factorFor(quality);
    const auto probes = probeFrequencies(rate);

    // The oversampler's own (tiny) passband ripple is measured once and taken out.
    std::vector<double> flatDb;
    {
        // No bands and a flat tilt, but the same quality, so this processor's response is only the
        // resampling path; it is subtracted from every measurement.
        SorvantaAudioProcessor flat;
        applySetting(flat, {"flat", {}}, quality);
        prepareProcessor(flat, rate, 512, 2);
        const auto ir = impulseResponse(flat, 2, irLength(rate));
        for (double f : probes)
            flatDb.push_back(measuredDb(ir[0], f, rate));
    }

    for (const auto& setting : responseCases())
    {
        SorvantaAudioProcessor p;
        applySetting(p, setting, quality);
        prepareProcessor(p, rate, 512, 2);
        const auto ir = impulseResponse(p, 2, irLength(rate));

        // Every band starts as a 0 dB bell at its default frequency, so the display stays flat
        // except for the bands the setting overwrites with raw parameter values.
        std::array<SorvantaDSP::BandDisplayParams, 6> display{};
        for (int n = 0; n < 6; ++n)
            display[(size_t)n] = {2, kDefaultBandFrequencies[(size_t)n], 0.0f, 0.71f, 4, false};
        for (const auto& b : setting.bands)
            display[(size_t)(b.band - 1)] = {b.typeCode,
                                             (float)rawValue(p, SorvantaParams::bandFreq(b.band)),
                                             (float)rawValue(p, SorvantaParams::bandGain(b.band)),
                                             (float)rawValue(p, SorvantaParams::bandQ(b.band)),
                                             kOrders[b.slope],
                                             b.audition};
        const std::vector<float> queries(probes.begin(), probes.end());
        const auto curve = SorvantaDSP::computeCombinedMagnitudeDb(display, (float)rawValue(p, "tiltFreq"),
                                                                   (float)rawValue(p, "tiltGain"),
                                                                   setting.smooth, queries, processingRate);

        for (size_t i = 0; i < probes.size(); ++i)
        {
            const double expected = expectedDb(p, setting, probes[i], processingRate);
            // Probes more than 60 dB down, deep in a cut's stopband, are not compared.
            if (expected < -60.0)
                continue;
            const double measured = measuredDb(ir[0], probes[i], rate) - flatDb[i];
            // The tolerance grows with the expected level: 0.03 dB plus 0.2%, so an expected -18
            // dB allows 0.066 dB.
            const double tolerance = 0.03 + 0.002 * std::abs(expected);
            EXPECT_NEAR(measured, expected, tolerance)
                << setting.name << " at " << probes[i] << " Hz, rate " << rate << ", quality " << quality;
            // The display curve is held to 0.01 dB of the formulas, tighter than the audio
            // measurement.
            EXPECT_NEAR(curve[i], expected, 0.01)
                << "curve, " << setting.name << " at " << probes[i] << " Hz";
            // Both channels got the same impulse, so the right channel must match the left to
            // within 0.001 dB.
            EXPECT_NEAR(measuredDb(ir[1], probes[i], rate) - flatDb[i], measured, 1e-3) << "right channel";
        }
    }
}

// Qualities 1 and 2 run only at some rates. The names read like "96000Hz_quality1".
INSTANTIATE_TEST_SUITE_P(RatesAndQualities, MeasuredResponse,
                         ::testing::Values(RateAndQuality{44100.0, 0}, RateAndQuality{48000.0, 0},
                                           RateAndQuality{96000.0, 0}, RateAndQuality{192000.0, 0},
                                           RateAndQuality{44100.0, 1}, RateAndQuality{48000.0, 2},
                                           RateAndQuality{96000.0, 1}, RateAndQuality{192000.0, 2}),
                         [](const auto& info) {
                             return std::to_string((int)info.param.rate) + "Hz_quality" +
                                    std::to_string(info.param.quality);
                         });

//==============================================================================
TEST(BandRouting, EachModeFiltersOnlyItsSignalOnStereoAndMonoBuses)
{
    // A +12 dB bell at 1 kHz; "same" feeds L = R (pure mid), "opposite" L = -R (pure side).
    const double rate = 48000.0, f = 1000.0;
    struct Case
    {
        int mode;
        bool opposite;
        std::array<bool, 2> filtered; // expected on L, R
    };
    // Each case gives the expected filtering per channel: for example, mode 1 filters the
    // same-sign (mid) impulse on both channels and leaves the opposite-sign (side) impulse at 0
    // dB.
    const Case stereoCases[] = {
        {0, false, {true, true}},  {0, true, {true, true}},    {1, false, {true, true}},
        {1, true, {false, false}}, {2, false, {false, false}}, {2, true, {true, true}},
        {3, false, {true, false}}, {3, true, {true, false}},   {4, false, {false, true}},
        {4, true, {false, true}},
    };
    for (int quality : {0, 2})
    {
        for (const auto& c : stereoCases)
        {
            SorvantaAudioProcessor p;
            applySetting(p, {"routed", {{3, 2, (float)f, 12.0f, 1.0f, 3, c.mode}}}, quality);
            prepareProcessor(p, rate, 512, 2);
            // 24000 samples are half a second at 48 kHz. The right channel's impulse is negated
            // for the opposite cases.
            const auto ir = impulseResponse(p, 2, 24000, {1.0f, c.opposite ? -1.0f : 1.0f});
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR(measuredDb(ir[(size_t)ch], f, rate), c.filtered[(size_t)ch] ? 12.0 : 0.0, 0.05)
                    << "mode " << c.mode << (c.opposite ? " opposite" : " same") << " channel " << ch
                    << " quality " << quality;
        }

        // A mono bus: every mode filters the one channel except Side, which has nothing to act on.
        for (int mode = 0; mode < 5; ++mode)
        {
            SorvantaAudioProcessor p;
            applySetting(p, {"routed mono", {{3, 2, (float)f, 12.0f, 1.0f, 3, mode}}}, quality);
            prepareProcessor(p, rate, 512, 1);
            const auto ir = impulseResponse(p, 1, 24000);
            // The only 0 dB expectation on mono is mode 2.
            EXPECT_NEAR(measuredDb(ir[0], f, rate), mode == 2 ? 0.0 : 12.0, 0.05)
                << "mono, mode " << mode << " quality " << quality;
        }
    }
}

//==============================================================================
// Single precision misplaces the poles of low corners at high processing rates; these settings
// must give the designed response and stay bounded.

namespace
{
std::vector<float> whiteNoise(int length, juce::uint32 seed)
{
    // A fixed seed gives the same noise on every run; the values lie in [-0.5, 0.5).
    juce::Random random((juce::int64)seed);
    std::vector<float> noise((size_t)length);
    for (auto& x : noise)
        x = random.nextFloat() - 0.5f;
    return noise;
}
} // namespace

TEST(CutStability, EveryCutAtTwentyHertzStaysBoundedAtUltraOn192k)
{
    const double rate = 192000.0;
    const int seconds = 3;
    const int channels = 1;
    const auto noise = whiteNoise((int)rate * seconds, 7);
    for (int slope = 0; slope < 7; ++slope)
        for (float resonance : {0.71f, 10.0f})
        {
            SorvantaAudioProcessor p;
            // A high-pass and a low-pass, both at 20 Hz, on one processor at quality 2, so 192 kHz
            // is processed at 768 kHz.
            applySetting(p,
                         {"cuts at 20 Hz",
                          {{1, 0, 20.0f, 0.0f, resonance, slope}, {6, 4, 20.0f, 0.0f, resonance, slope}}},
                         2);
            prepareProcessor(p, rate, 512, channels);
            juce::AudioBuffer<float> buffer(channels, (int)noise.size());
            for (int c = 0; c < channels; ++c)
                std::copy(noise.begin(), noise.end(), buffer.getWritePointer(c));
            processInBlocks(p, buffer, 512);

            float peak = 0.0f;
            bool finite = true;
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                finite = finite && std::isfinite(buffer.getSample(0, i));
                peak = std::max(peak, std::abs(buffer.getSample(0, i)));
            }
            EXPECT_TRUE(finite) << "slope " << slope << " resonance " << resonance;
            // The input never exceeds 0.5 in magnitude, so a peak of 4 or more means a resonance
            // is running away.
            EXPECT_LT(peak, 4.0f) << "slope " << slope << " resonance " << resonance;
            // The last second carries no more than the first: nothing grows.
            const int second = (int)rate;
            const float early = buffer.getMagnitude(0, 0, second);
            const float late = buffer.getMagnitude(0, (seconds - 1) * second, second);
            // The 1e-6 term lets an output that is almost silent in both seconds pass.
            EXPECT_LT(late, early * 2.0f + 1e-6f) << "slope " << slope << " resonance " << resonance;
        }
}

TEST(CutStability, ResonantSteepHighPassPeaksAsDesignedAtUltra)
{
    // 96 dB/oct high-pass at 30 Hz with Q 10 at 48 kHz "Ultra" (192 kHz processing): a +20 dB peak.
    const double rate = 48000.0, processingRate = 4 * rate;
    // Scans the designed response from 25 to 40 Hz in 0.05 Hz steps to find its peak; the
    // assertion checks that the design itself resonates before the processor is measured.
    double peakFrequency = 30.0, peakDb = -1000.0;
    for (double f = 25.0; f < 40.0; f += 0.05)
    {
        const double db = 20.0 * std::log10(analogCut(true, f, 30.0, 16, 10.0, processingRate));
        if (db > peakDb)
            peakDb = db, peakFrequency = f;
    }
    ASSERT_GT(peakDb, 18.0);

    SorvantaAudioProcessor p;
    // Slope index 6 is order 16, the 96 dB/oct case; quality 2 makes the processing rate four
    // times 48 kHz.
    applySetting(p, {"resonant", {{1, 0, 30.0f, 0.0f, 10.0f, 6}}}, 2);
    prepareProcessor(p, rate, 512, 1);
    const int length = (int)(9 * rate), measure = (int)rate;
    const auto input = makeSine(peakFrequency, rate, length, 0.01f);
    juce::AudioBuffer<float> buffer(1, length);
    std::copy(input.begin(), input.end(), buffer.getWritePointer(0));
    processInBlocks(p, buffer, 512);
    const std::vector<float> output(buffer.getReadPointer(0), buffer.getReadPointer(0) + length);
    // Recomputed from band1Freq and band1Q as stored, so the expectation follows whatever the
    // parameters hold rather than the literal 30 Hz and Q 10.
    const double expected = 20.0 * std::log10(analogCut(true, peakFrequency, rawValue(p, "band1Freq"), 16,
                                                        rawValue(p, "band1Q"), processingRate));
    EXPECT_NEAR(gainDb(input, output, peakFrequency, rate, measure), expected, 0.1);
}

//==============================================================================
// Glides, measured in samples.

TEST(BandGlide, GainGlidesOverEightMillisecondsOfSamples)
{
    for (double rate : {44100.0, 48000.0})
    {
        // A wide 10 kHz bell barely remembers its past, so the output follows the gain within a sample
        // or two; the processor that starts at the target is the reference.
        const double f = 10000.0;
        const int settle = 2048, length = 4096;
        // The reference starts at the +12 dB target while the gliding processor starts at 0 dB.
        // Both get the same warm-up and the same sine, so any difference between their outputs
        // comes from the glide.
        SorvantaAudioProcessor gliding, reference;
        applySetting(gliding, {"before", {{4, 2, (float)f, 0.0f, 0.5f}}}, 0);
        applySetting(reference, {"after", {{4, 2, (float)f, 12.0f, 0.5f}}}, 0);
        prepareProcessor(gliding, rate, 512, 1);
        prepareProcessor(reference, rate, 512, 1);
        auto warm = sineBuffer(1, f, rate, settle), warmReference = warm;
        processInBlocks(gliding, warm, 512);
        processInBlocks(reference, warmReference, 512);

        setParameter(gliding, "band4Gain", 12.0f);
        auto a = sineBuffer(1, f, rate, length), b = a;
        processInBlocks(gliding, a, 512);
        processInBlocks(reference, b, 512);

        // Glide length in whole samples: 352 at 44.1 kHz and 384 at 48 kHz.
        const int glide = (int)std::floor(0.008 * rate);
        // settledAt is one past the index lastDifference returns for a 0.001 threshold.
        const int settledAt = lastDifference(a, b, 0, 1e-3f) + 1;
        // Coefficients follow the ramp in steps of 16 samples, designed for each step's end.
        EXPECT_GE(settledAt, glide - 16) << rate;
        EXPECT_LE(settledAt, glide + 4) << rate;
        // Forty samples before the glide's end the outputs must still differ; two adjacent samples
        // are summed so that one sample falling where the difference crosses zero cannot hide it.
        EXPECT_GT(std::abs(a.getSample(0, glide - 40) - b.getSample(0, glide - 40)) +
                      std::abs(a.getSample(0, glide - 39) - b.getSample(0, glide - 39)),
                  0.01f)
            << rate;
    }
}

//==============================================================================
TEST(CombinedCurve, EdgeCases)
{
    // All six bands are 0 dB bells, so the combined curve is flat.
    std::array<SorvantaDSP::BandDisplayParams, 6> bands{};
    for (int n = 0; n < 6; ++n)
        bands[(size_t)n] = {2, kDefaultBandFrequencies[(size_t)n], 0.0f, 0.71f, 4, false};

    // An empty query list gives an empty result.
    EXPECT_TRUE(SorvantaDSP::computeCombinedMagnitudeDb(bands, 1000.0f, 0.0f, false, {}, 44100.0).empty());

    // The queries include 0 Hz and 30 kHz, beyond Nyquist at 44.1 kHz; a flat setting must still
    // read 0 dB there.
    const std::vector<float> queries{0.0f, 20.0f, 1000.0f, 20000.0f, 30000.0f};
    for (float db : SorvantaDSP::computeCombinedMagnitudeDb(bands, 1000.0f, 0.0f, false, queries, 44100.0))
        EXPECT_NEAR(db, 0.0f, 1e-4f);

    auto bell = bands;
    bell[2] = {2, 1000.0f, 6.0f, 0.71f, 4, false};
    EXPECT_NEAR(SorvantaDSP::computeCombinedMagnitudeDb(bell, 1000.0f, 0.0f, false, {1000.0f}, 44100.0)[0],
                6.0f, 1e-3f);

    // Out-of-range queries are evaluated at 1 Hz and just below Nyquist.
    auto shelf = bands;
    shelf[5] = {3, 5000.0f, 6.0f, 0.71f, 4, false};
    const auto clamped = SorvantaDSP::computeCombinedMagnitudeDb(shelf, 1000.0f, 0.0f, false,
                                                                 {0.0f, 1.0f, 30000.0f, 22049.0f}, 44100.0);
    // 0 Hz and 1 Hz must read identically, as must 30 kHz and 22049 Hz, because the out-of-range
    // queries are evaluated at those in-range frequencies.
    EXPECT_EQ(clamped[0], clamped[1]);
    EXPECT_EQ(clamped[2], clamped[3]);

    auto steep = bands;
    // A 16th-order high-pass at 1 kHz read at 20 Hz is expected to return exactly -100 dB.
    steep[0] = {0, 1000.0f, 0.0f, 0.71f, 16, false};
    EXPECT_EQ(SorvantaDSP::computeCombinedMagnitudeDb(steep, 1000.0f, 0.0f, false, {20.0f}, 44100.0)[0],
              -100.0f);

    // Band 3 auditioned: the other bands drop out, the tilt stays.
    auto auditioned = bell;
    // This steep cut would dominate at 20 Hz; it is not auditioned, so it must drop out of the
    // curve.
    auditioned[0] = {0, 1000.0f, 0.0f, 0.71f, 16, false};
    auditioned[2].audition = true;
    const auto withAudition =
        SorvantaDSP::computeCombinedMagnitudeDb(auditioned, 1000.0f, 4.0f, false, {20.0f, 1000.0f}, 44100.0);
    const auto alone =
        SorvantaDSP::computeCombinedMagnitudeDb(bell, 1000.0f, 4.0f, false, {20.0f, 1000.0f}, 44100.0);
    EXPECT_NEAR(withAudition[0], alone[0], 1e-5f);
    EXPECT_NEAR(withAudition[1], alone[1], 1e-5f);
}
