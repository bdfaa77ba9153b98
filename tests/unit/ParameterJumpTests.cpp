/*
 * Drives the whole processor through sudden and gradual parameter changes and measures what comes
 * out. peakAfter builds a fresh processor, applies quality, fixed and start settings, and prepares
 * it. It then settles it on 1.2 s of noise, optionally applies a change, and returns the peak over
 * a further 0.3 s. The jump test compares three such runs for each case. The sweep test instead
 * moves one parameter a little every block and measures what a fourth-order 6 kHz high-pass lets
 * through.
 */
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

using namespace testhelpers;

// A host can move any band or tilt setting in one step (automation, a state restore, a controller).
// Whatever the step, the output must stay within twice (+6 dB) the larger of the steady-state peaks
// the two settings give on the same input: a low corner reached in one step must not release the
// memory of the high one as a burst.

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// `fixed` applies to all three runs of a jump; `before` and `after` hold the parameter that moves.
struct Jump
{
    const char* name;
    Settings fixed, before, after;
};

struct RateAndQuality
{
    double rate;
    int quality;
};

// Used both as the block size the processor is prepared with and as the size it is fed in.
constexpr int kBlock = 256;

// Uniform noise of peak 0.5 on both channels.
juce::AudioBuffer<float> noise(int length, int seed)
{
    // Fixed seeds give every run the same input: seed 3 for settling and 4 for the measured
    // window, so peaks from different runs are comparable.
    juce::Random random(seed);
    juce::AudioBuffer<float> buffer(2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample(c, i, random.nextFloat() - 0.5f);
    return buffer;
}

float peakOf(const juce::AudioBuffer<float>& buffer)
{
    // The larger channel magnitude, so a burst on either channel counts.
    return juce::jmax(buffer.getMagnitude(0, 0, buffer.getNumSamples()),
                      buffer.getMagnitude(1, 0, buffer.getNumSamples()));
}

void apply(SorvantaAudioProcessor& p, const Settings& settings)
{
    // Applied in list order, so a later entry for the same id wins. In peakAfter, start settings
    // are applied after fixed ones.
    for (const auto& [id, value] : settings)
        setParameter(p, id, value);
}

// Settles on `start`, optionally switches to `change`, and returns the output peak over the window.
float peakAfter(const Jump& jump, RateAndQuality where, const Settings& start, const Settings* change)
{
    // A fresh processor for each run, so no filter memory or smoothing carries over between the
    // three runs of a jump.
    SorvantaAudioProcessor p;
    setParameter(p, "quality", (float)where.quality);
    apply(p, jump.fixed);
    apply(p, start);
    p.setRateAndBufferSizeDetails(where.rate, kBlock);
    // All parameters are set before prepareToPlay, so the processor starts on the start settings.
    p.prepareToPlay(where.rate, kBlock);

    // 1.2 s of settling is 52920 samples at 44100 Hz, long enough to reach the steady state of the
    // start settings.
    auto settle = noise((int)(1.2 * where.rate), 3);
    processInBlocks(p, settle, kBlock);
    // The change lands between the two buffers, so the jump happens at the first block of the
    // measured window.
    if (change != nullptr)
        apply(p, *change);
    // 0.3 s is 13230 samples at 44100 Hz; only this window is measured, after processInBlocks has
    // written into it in place.
    auto window = noise((int)(0.3 * where.rate), 4);
    processInBlocks(p, window, kBlock);
    return peakOf(window);
}
} // namespace

TEST(ParameterJumps, OutputStaysWithinTwiceTheLargerSteadyStatePeak)
{
    // Type choice 1 is Low Shelf on band 1 and High Shelf on band 6. Choice 0 is HP on band 1 and
    // LP on band 6.
    const Settings lowShelf18{{"band1Type", 1.0f}, {"band1Gain", 18.0f}, {"band1Q", 0.71f}};
    const Settings lowShelfMinus18{{"band1Type", 1.0f}, {"band1Gain", -18.0f}, {"band1Q", 0.71f}};
    const Settings highShelf18{{"band6Type", 1.0f}, {"band6Gain", 18.0f}, {"band6Q", 0.71f}};
    const Settings highShelfMinus18{{"band6Type", 1.0f}, {"band6Gain", -18.0f}, {"band6Q", 0.71f}};
    // Slope choices index the list from 6 dB/oct (0) through 18 (2), 48 (5) up to 96 dB/oct (6).
    const Settings highPass6{{"band1Type", 0.0f}, {"band1Slope", 0.0f}, {"band1Q", 0.71f}};
    const Settings highPass18Resonant{{"band1Type", 0.0f}, {"band1Slope", 2.0f}, {"band1Q", 10.0f}};
    const Settings highPass96{{"band1Type", 0.0f}, {"band1Slope", 6.0f}, {"band1Q", 0.71f}};
    const Settings highPass96Resonant{{"band1Type", 0.0f}, {"band1Slope", 6.0f}, {"band1Q", 10.0f}};
    const Settings lowPass12Resonant{{"band6Type", 0.0f}, {"band6Slope", 1.0f}, {"band6Q", 10.0f}};
    const Settings lowPass48Resonant{{"band6Type", 0.0f}, {"band6Slope", 5.0f}, {"band6Q", 10.0f}};
    const Settings lowPass96{{"band6Type", 0.0f}, {"band6Slope", 6.0f}, {"band6Q", 0.71f}};
    const auto bell = [](float gain, float q)
    {
        return Settings{{"band3Gain", gain}, {"band3Q", q}};
    };
    const auto tilt = [](float gain)
    {
        return Settings{{"tiltGain", gain}};
    };
    const auto at = [](const char* id, float value)
    {
        return Settings{{id, value}};
    };

    // 28 jumps, mostly a corner moved between 20 Hz, 1 kHz and 20 kHz with the remaining band
    // settings held in `fixed`.
    const Jump jumps[] = {
        {"low shelf +18 dB, 20 kHz to 20 Hz", lowShelf18, at("band1Freq", 20000), at("band1Freq", 20)},
        {"low shelf +18 dB, 20 Hz to 20 kHz", lowShelf18, at("band1Freq", 20), at("band1Freq", 20000)},
        {"low shelf +18 dB, 1 kHz to 20 Hz", lowShelf18, at("band1Freq", 1000), at("band1Freq", 20)},
        {"low shelf -18 dB, 20 kHz to 20 Hz", lowShelfMinus18, at("band1Freq", 20000), at("band1Freq", 20)},
        {"high shelf +18 dB, 20 kHz to 20 Hz", highShelf18, at("band6Freq", 20000), at("band6Freq", 20)},
        {"high shelf -18 dB, 20 Hz to 20 kHz", highShelfMinus18, at("band6Freq", 20), at("band6Freq", 20000)},
        {"bell +6 dB Q 0.71, 20 kHz to 20 Hz", bell(6, 0.71f), at("band3Freq", 20000), at("band3Freq", 20)},
        {"bell +18 dB Q 10, 20 kHz to 20 Hz", bell(18, 10), at("band3Freq", 20000), at("band3Freq", 20)},
        {"bell +18 dB Q 10, 20 Hz to 20 kHz", bell(18, 10), at("band3Freq", 20), at("band3Freq", 20000)},
        {"bell -18 dB Q 0.1, 20 kHz to 20 Hz", bell(-18, 0.1f), at("band3Freq", 20000), at("band3Freq", 20)},
        {"bell +18 dB Q 0.1, 1 kHz to 20 Hz", bell(18, 0.1f), at("band3Freq", 1000), at("band3Freq", 20)},
        {"high-pass 6 dB/oct, 20 kHz to 20 Hz", highPass6, at("band1Freq", 20000), at("band1Freq", 20)},
        {"high-pass 18 dB/oct Q 10, 20 kHz to 20 Hz", highPass18Resonant, at("band1Freq", 20000),
         at("band1Freq", 20)},
        {"high-pass 96 dB/oct Q 10, 20 kHz to 20 Hz", highPass96Resonant, at("band1Freq", 20000),
         at("band1Freq", 20)},
        {"high-pass 96 dB/oct Q 10, 20 Hz to 20 kHz", highPass96Resonant, at("band1Freq", 20),
         at("band1Freq", 20000)},
        {"high-pass 96 dB/oct, 1 kHz to 20 Hz", highPass96, at("band1Freq", 1000), at("band1Freq", 20)},
        {"low-pass 12 dB/oct Q 10, 20 kHz to 20 Hz", lowPass12Resonant, at("band6Freq", 20000),
         at("band6Freq", 20)},
        {"low-pass 48 dB/oct Q 10, 1 kHz to 20 Hz", lowPass48Resonant, at("band6Freq", 1000),
         at("band6Freq", 20)},
        {"low-pass 96 dB/oct, 20 kHz to 20 Hz", lowPass96, at("band6Freq", 20000), at("band6Freq", 20)},
        {"tilt +6 dB, 20 kHz to 20 Hz", tilt(6), at("tiltFreq", 20000), at("tiltFreq", 20)},
        {"tilt -6 dB, 20 kHz to 20 Hz", tilt(-6), at("tiltFreq", 20000), at("tiltFreq", 20)},
        {"tilt -6 dB, 20 Hz to 20 kHz", tilt(-6), at("tiltFreq", 20), at("tiltFreq", 20000)},
        // Gain, Q, slope and type moves where the memory matters most: at the lowest corner.
        {"bell Q 10 at 20 Hz, -18 dB to +18 dB",
         {{"band3Q", 10.0f}, {"band3Freq", 20.0f}},
         at("band3Gain", -18),
         at("band3Gain", 18)},
        {"low shelf at 20 Hz, +18 dB to -18 dB",
         {{"band1Type", 1.0f}, {"band1Freq", 20.0f}},
         at("band1Gain", 18),
         at("band1Gain", -18)},
        {"bell +18 dB at 20 Hz, Q 10 to 0.1",
         {{"band3Gain", 18.0f}, {"band3Freq", 20.0f}},
         at("band3Q", 10),
         at("band3Q", 0.1f)},
        {"high-pass Q 10 at 20 Hz, 6 to 96 dB/oct",
         {{"band1Type", 0.0f}, {"band1Freq", 20.0f}, {"band1Q", 10.0f}},
         at("band1Slope", 0),
         at("band1Slope", 6)},
        {"band 1 at 20 Hz, low shelf +18 dB to high-pass 96 dB/oct",
         {{"band1Freq", 20.0f}, {"band1Gain", 18.0f}, {"band1Slope", 6.0f}},
         at("band1Type", 1),
         at("band1Type", 0)},
        {"tilt at 20 Hz, -6 dB to +6 dB", at("tiltFreq", 20), at("tiltGain", -6), at("tiltGain", 6)},
    };
    // Every quality at every rate: the quality sets the oversampling and the glide, the rate where the
    // 20 Hz and 20 kHz corners sit, and a fault may need one particular pair.
    const double rates[] = {44100.0, 48000.0, 96000.0};
    // Choice indexes for Standard, High and Ultra.
    const int qualities[] = {0, 1, 2};

    // 28 jumps x 3 rates x 3 qualities give 252 cases, each built from three separate processor
    // runs.
    for (const auto& jump : jumps)
        for (const double rate : rates)
            for (const int quality : qualities)
            {
                const RateAndQuality where{rate, quality};
                // The steady runs never change a setting. The jumped run starts on `before` and
                // switches to `after` at the window's start.
                const float steadyBefore = peakAfter(jump, where, jump.before, nullptr);
                const float steadyAfter = peakAfter(jump, where, jump.after, nullptr);
                const float jumped = peakAfter(jump, where, jump.before, &jump.after);
                // A factor of 2.0 is the +6 dB allowance over the louder steady state.
                EXPECT_LE(jumped, 2.0f * juce::jmax(steadyBefore, steadyAfter))
                    << jump.name << " at " << where.rate << " Hz, quality " << where.quality << ": steady "
                    << steadyBefore << " and " << steadyAfter;
            }
}

// Carrying the memory across design changes must not make ordinary automation click: a slow sweep of
// a band over a steady low tone stays free of high-frequency debris.
TEST(ParameterJumps, SlowSweepsStayFreeOfClicks)
{
    // A logarithmic sweep moves geometrically from `from` to `to`; `tone` is the frequency of the
    // steady sine under it.
    struct Sweep
    {
        const char* name;
        Settings fixed;
        const char* parameter;
        float from, to;
        bool logarithmic;
        double tone;
    };
    const Sweep sweeps[] = {
        {"bell frequency",
         {{"band3Gain", 12.0f}, {"band3Q", 2.0f}},
         "band3Freq",
         2000.0f,
         40.0f,
         true,
         100.0},
        {"low shelf frequency",
         {{"band1Type", 1.0f}, {"band1Gain", 12.0f}},
         "band1Freq",
         2000.0f,
         30.0f,
         true,
         60.0},
        {"bell gain", {{"band3Freq", 200.0f}, {"band3Q", 2.0f}}, "band3Gain", -12.0f, 12.0f, false, 150.0},
        {"bell Q", {{"band3Freq", 200.0f}, {"band3Gain", 12.0f}}, "band3Q", 0.3f, 8.0f, true, 180.0},
        {"high-pass frequency",
         {{"band1Type", 0.0f}, {"band1Slope", 3.0f}},
         "band1Freq",
         300.0f,
         20.0f,
         true,
         60.0},
    };
    const double rate = 48000.0;
    // 150 blocks of 512 at 48 kHz is a 1.6 s sweep. 100 more blocks hold the setting still: 50
    // before the sweep and 50 after it.
    const int block = 512, blocks = 150;

    for (const auto& sweep : sweeps)
    {
        SorvantaAudioProcessor p;
        apply(p, sweep.fixed);
        setParameter(p, sweep.parameter, sweep.from);
        p.setRateAndBufferSizeDetails(rate, block);
        p.prepareToPlay(rate, block);

        // A 0.5 amplitude sine copied to both channels, processed in place block by block.
        const auto tone = makeSine(sweep.tone, rate, (blocks + 100) * block, 0.5f);
        juce::AudioBuffer<float> output(2, (blocks + 100) * block);
        for (int c = 0; c < 2; ++c)
            std::copy(tone.begin(), tone.end(), output.getWritePointer(c));
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks + 100; ++b)
        {
            // t is 0 for the first 50 blocks, rises over the next 150 and stays 1 from block 200.
            // Block 125 gives t = 0.5.
            const float t = juce::jlimit(0.0f, 1.0f, (float)(b - 50) / (float)blocks);
            // At t = 0.5 the logarithmic bell sweep sits at 2000 x (40/2000)^0.5, about 283 Hz;
            // the linear gain sweep sits at 0 dB.
            setParameter(p, sweep.parameter,
                         sweep.logarithmic ? sweep.from * std::pow(sweep.to / sweep.from, t)
                                           : sweep.from + (sweep.to - sweep.from) * t);
            juce::AudioBuffer<float> view(output.getArrayOfWritePointers(), 2, b * block, block);
            p.processBlock(view, midi);
        }

        // Everything above 6 kHz (fourth order; the tone itself lies some 140 dB down).
        juce::dsp::IIR::Filter<float> first, second;
        // Two cascaded second-order high-passes make the fourth-order measuring filter.
        first.coefficients = second.coefficients =
            juce::dsp::IIR::Coefficients<float>::makeHighPass(rate, 6000.0);
        double sum = 0.0;
        // Blocks 0 to 39 are skipped so the measuring filters' own start-up transient is left out;
        // measurement begins 10 blocks before the sweep starts.
        const int start = 40 * block;
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            // Only channel 0 is measured; both channels carry the same tone.
            const float high = second.processSample(first.processSample(output.getSample(0, i)));
            if (i >= start)
                sum += (double)high * high;
        }
        // Mean-square power in dB over the measured samples. The 1e-30 keeps the logarithm finite
        // when the sum is zero.
        const double debrisDb = 10.0 * std::log10(sum / (output.getNumSamples() - start) + 1e-30);
        EXPECT_LT(debrisDb, -90.0) << sweep.name;
    }
}
