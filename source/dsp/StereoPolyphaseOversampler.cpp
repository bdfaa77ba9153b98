#include "dsp/StereoPolyphaseOversampler.h"

#include <cmath>
#include <utility>

namespace SorvantaDSP
{
namespace
{
// Four float lanes: one SSE register where the build has SSE2, a plain array elsewhere. Every
// operation is a single IEEE operation per lane, as the scalar code it mirrors.
#if SORVANTA_SSE2
using Lanes = __m128;

inline Lanes add(Lanes a, Lanes b) noexcept
{
    return _mm_add_ps(a, b);
}
inline Lanes subtract(Lanes a, Lanes b) noexcept
{
    return _mm_sub_ps(a, b);
}
inline Lanes multiply(Lanes a, Lanes b) noexcept
{
    return _mm_mul_ps(a, b);
}
inline Lanes broadcast(float value) noexcept
{
    return _mm_set1_ps(value);
}
inline Lanes load(const float* source) noexcept
{
    return _mm_loadu_ps(source);
}
inline void store(float* destination, Lanes value) noexcept
{
    _mm_storeu_ps(destination, value);
}

// Lanes 0 and 1 from `whereDirect`, 2 and 3 from `otherwise`.
inline Lanes directFromFirst(Lanes whereDirect, Lanes otherwise) noexcept
{
    return _mm_shuffle_ps(whereDirect, otherwise, _MM_SHUFFLE(3, 2, 1, 0));
}

// The scalar `if (! (x < -1.0e-8f || x > 1.0e-8f)) x = 0;` on every lane.
inline Lanes snapToZero(Lanes value) noexcept
{
    const auto keep =
        _mm_or_ps(_mm_cmplt_ps(value, _mm_set1_ps(-1.0e-8f)), _mm_cmpgt_ps(value, _mm_set1_ps(1.0e-8f)));
    return _mm_and_ps(keep, value);
}

// {left, right, left, right}
inline Lanes pairTwice(const float* left, const float* right) noexcept
{
    const auto pair = _mm_unpacklo_ps(_mm_load_ss(left), _mm_load_ss(right));
    return _mm_movelh_ps(pair, pair);
}

inline Lanes interleavedPairTwice(const float* pair) noexcept
{
    const auto value = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(pair)));
    return _mm_movelh_ps(value, value);
}

// {left[0], right[0], left[1], right[1]}
inline Lanes evenAndOdd(const float* left, const float* right) noexcept
{
    return _mm_unpacklo_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(left))),
                           _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(right))));
}

// left[0..1] = lanes 0 and 2, right[0..1] = lanes 1 and 3.
inline void storeEvenAndOdd(float* left, float* right, Lanes value) noexcept
{
    const auto byChannel = _mm_shuffle_ps(value, value, _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storel_pi(reinterpret_cast<__m64*>(left), byChannel);
    _mm_storeh_pi(reinterpret_cast<__m64*>(right), byChannel);
}

inline void storeInterleavedPair(float* pair, Lanes value) noexcept
{
    _mm_storel_pi(reinterpret_cast<__m64*>(pair), value);
}

inline void storePair(float* left, float* right, Lanes value) noexcept
{
    _mm_store_ss(left, value);
    _mm_store_ss(right, _mm_shuffle_ps(value, value, _MM_SHUFFLE(1, 1, 1, 1)));
}

// Lanes 2 and 3 moved to 0 and 1.
inline Lanes upperPair(Lanes value) noexcept
{
    return _mm_movehl_ps(value, value);
}
#else
struct Lanes
{
    float lane[4];
};

template <typename Operation> inline Lanes perLane(Lanes a, Lanes b, Operation operation) noexcept
{
    return {{operation(a.lane[0], b.lane[0]), operation(a.lane[1], b.lane[1]),
             operation(a.lane[2], b.lane[2]), operation(a.lane[3], b.lane[3])}};
}

inline Lanes add(Lanes a, Lanes b) noexcept
{
    return perLane(a, b, [](float x, float y) { return x + y; });
}
inline Lanes subtract(Lanes a, Lanes b) noexcept
{
    return perLane(a, b, [](float x, float y) { return x - y; });
}
inline Lanes multiply(Lanes a, Lanes b) noexcept
{
    return perLane(a, b, [](float x, float y) { return x * y; });
}
inline Lanes broadcast(float value) noexcept
{
    return {{value, value, value, value}};
}
inline Lanes load(const float* source) noexcept
{
    return {{source[0], source[1], source[2], source[3]}};
}
inline void store(float* destination, Lanes value) noexcept
{
    for (int n = 0; n < 4; ++n)
        destination[n] = value.lane[n];
}
inline Lanes directFromFirst(Lanes whereDirect, Lanes otherwise) noexcept
{
    return {{whereDirect.lane[0], whereDirect.lane[1], otherwise.lane[2], otherwise.lane[3]}};
}
inline Lanes snapToZero(Lanes value) noexcept
{
    for (auto& x : value.lane)
        if (!(x < -1.0e-8f || x > 1.0e-8f))
            x = 0.0f;
    return value;
}
inline Lanes pairTwice(const float* left, const float* right) noexcept
{
    return {{*left, *right, *left, *right}};
}
inline Lanes interleavedPairTwice(const float* pair) noexcept
{
    return {{pair[0], pair[1], pair[0], pair[1]}};
}
inline Lanes evenAndOdd(const float* left, const float* right) noexcept
{
    return {{left[0], right[0], left[1], right[1]}};
}
inline void storeEvenAndOdd(float* left, float* right, Lanes value) noexcept
{
    left[0] = value.lane[0];
    left[1] = value.lane[2];
    right[0] = value.lane[1];
    right[1] = value.lane[3];
}
inline void storeInterleavedPair(float* pair, Lanes value) noexcept
{
    pair[0] = value.lane[0];
    pair[1] = value.lane[1];
}
inline void storePair(float* left, float* right, Lanes value) noexcept
{
    *left = value.lane[0];
    *right = value.lane[1];
}
inline Lanes upperPair(Lanes value) noexcept
{
    return {{value.lane[2], value.lane[3], value.lane[2], value.lane[3]}};
}
#endif

using AllpassBranches = StereoPolyphaseOversampler::AllpassBranches;

// The framework's first-order allpass sections in z^-2 (`output = alpha * input + memory;
// memory = input - alpha * output`), the direct branch's then the delayed branch's, on the four lanes
// at once. The coefficients and memory sit in registers for the whole block; the memory is snapped to
// zero at the block's end, as the framework does after each block.
template <int Sections, bool DelayedHasOneLess, typename Source, typename Sink>
Sink runBranches(AllpassBranches& branches, int numSamples, Source source, Sink sink) noexcept
{
    Lanes alpha[Sections], memory[Sections];
    for (int s = 0; s < Sections; ++s)
    {
        alpha[s] = load(branches.coefficients.data() + 4 * s);
        memory[s] = load(branches.memory.data() + 4 * s);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        Lanes input = source(i);
        for (int s = 0; s < Sections; ++s)
        {
            const Lanes output = add(multiply(alpha[s], input), memory[s]);
            memory[s] = subtract(input, multiply(alpha[s], output));
            input = (DelayedHasOneLess && s == Sections - 1) ? directFromFirst(output, input) : output;
        }
        sink(i, input);
    }

    for (int s = 0; s < Sections; ++s)
        store(branches.memory.data() + 4 * s, snapToZero(memory[s]));
    return sink;
}

template <typename Source, typename Sink>
Sink runBranches(AllpassBranches& branches, int numSamples, Source source, Sink sink) noexcept
{
    const bool oneLess = branches.delayedHasOneLess;
    switch (branches.sections)
    {
    case 1:
        return oneLess ? runBranches<1, true>(branches, numSamples, source, sink)
                       : runBranches<1, false>(branches, numSamples, source, sink);
    case 2:
        return oneLess ? runBranches<2, true>(branches, numSamples, source, sink)
                       : runBranches<2, false>(branches, numSamples, source, sink);
    case 3:
        return oneLess ? runBranches<3, true>(branches, numSamples, source, sink)
                       : runBranches<3, false>(branches, numSamples, source, sink);
    default:
        static_assert(AllpassBranches::kMaxSections == 4, "one case per section count");
        return oneLess ? runBranches<4, true>(branches, numSamples, source, sink)
                       : runBranches<4, false>(branches, numSamples, source, sink);
    }
}

// Upsampling writes the direct branch's output to the even sample and the delayed branch's to the odd.
struct PlanarEvenOddSink
{
    float* left;
    float* right;
    void operator()(int i, Lanes value) const noexcept
    {
        storeEvenAndOdd(left + 2 * i, right + 2 * i, value);
    }
};

struct InterleavedEvenOddSink
{
    float* pairs;
    void operator()(int i, Lanes value) const noexcept { store(pairs + 4 * i, value); }
};

// Downsampling averages the direct branch's output with the delayed branch's output of the sample
// before (`(delay + directOut) * 0.5`), one channel per lane of lanes 0 and 1.
template <typename Output> struct DecimatingSink
{
    Lanes delayedOutput;
    Output output;
    void operator()(int i, Lanes branches) noexcept
    {
        const Lanes decimated = multiply(add(delayedOutput, branches), broadcast(0.5f));
        delayedOutput = upperPair(branches);
        output(i, decimated);
    }
};

struct InterleavedPairOutput
{
    float* pairs;
    void operator()(int i, Lanes value) const noexcept { storeInterleavedPair(pairs + 2 * i, value); }
};

struct PlanarOutput
{
    float* left;
    float* right;
    void operator()(int i, Lanes value) const noexcept { storePair(left + i, right + i, value); }
};

// The framework's first-order Thiran fractional delay of under two samples:
// `value2 + alpha * (value1 - v)` with value1 the newest input, value2 the one before and v the last
// output.
struct ThiranPlanarOutput
{
    Lanes alpha;
    Lanes lastInput;
    Lanes lastOutput;
    PlanarOutput output;
    void operator()(int i, Lanes value) noexcept
    {
        lastOutput = add(lastInput, multiply(alpha, subtract(value, lastOutput)));
        lastInput = value;
        output(i, lastOutput);
    }
};

Lanes pairLanes(const std::array<float, 2>& pair) noexcept
{
    alignas(16) const float lanes[4]{pair[0], pair[1], pair[0], pair[1]};
    return load(lanes);
}

void storePairLanes(std::array<float, 2>& pair, Lanes value) noexcept
{
    alignas(16) float lanes[4];
    store(lanes, value);
    pair = {lanes[0], lanes[1]};
}

// The equivalent transfer function of a polyphase allpass structure, formed exactly as the framework
// forms it to measure the stage's latency.
juce::dsp::IIR::Coefficients<float>
equivalentFilter(const juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure& structure)
{
    using Polynomial = juce::dsp::Polynomial<float>;
    constexpr auto one = 1.0f;
    auto productOf = [](const auto& path, Polynomial& numerator, Polynomial& denominator)
    {
        constexpr auto unit = 1.0f;
        for (auto* section : path)
        {
            auto coeffs = section->getRawCoefficients();
            if (section->getFilterOrder() == 1)
            {
                numerator = numerator.getProductWith(Polynomial({coeffs[0], coeffs[1]}));
                denominator = denominator.getProductWith(Polynomial({unit, coeffs[2]}));
            }
            else
            {
                numerator = numerator.getProductWith(Polynomial({coeffs[0], coeffs[1], coeffs[2]}));
                denominator = denominator.getProductWith(Polynomial({unit, coeffs[3], coeffs[4]}));
            }
        }
    };

    Polynomial numerator1({one}), denominator1({one}), numerator2({one}), denominator2({one});
    productOf(structure.directPath, numerator1, denominator1);
    productOf(structure.delayedPath, numerator2, denominator2);

    auto numerator =
        numerator1.getProductWith(denominator2).getSumWith(numerator2.getProductWith(denominator1));
    auto denominator = denominator1.getProductWith(denominator2);

    juce::dsp::IIR::Coefficients<float> filter;
    filter.coefficients.clear();
    const auto inversion = one / denominator[0];
    for (int i = 0; i <= numerator.getOrder(); ++i)
        filter.coefficients.add(numerator[i] * inversion);
    for (int i = 1; i <= denominator.getOrder(); ++i)
        filter.coefficients.add(denominator[i] * inversion);
    return filter;
}

float latencyOf(const juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure& structure)
{
    constexpr double frequency = 0.0001;
    const auto filter = equivalentFilter(structure);
    return static_cast<float>(-(filter.getPhaseForFrequency(frequency, 1.0)) /
                              (frequency * juce::MathConstants<double>::twoPi));
}

// The branch coefficients in the framework's order (the direct path's sections, then the delayed
// path's after its pure delay), split as it splits them: the first half, rounded up, is the direct
// branch.
AllpassBranches branchesOf(const juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure& structure)
{
    std::vector<float> alphas;
    for (int i = 0; i < structure.directPath.size(); ++i)
        alphas.push_back(structure.directPath.getObjectPointer(i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        alphas.push_back(structure.delayedPath.getObjectPointer(i)->coefficients[0]);

    const int numStages = (int)alphas.size();
    const int delayedStages = numStages / 2;
    const int directStages = numStages - delayedStages;
    jassert(directStages >= 1 && directStages <= AllpassBranches::kMaxSections);

    AllpassBranches branches;
    branches.sections = juce::jlimit(1, AllpassBranches::kMaxSections, directStages);
    branches.delayedHasOneLess = delayedStages < directStages;
    for (int s = 0; s < branches.sections; ++s)
    {
        const float direct = s < directStages ? alphas[(size_t)s] : 0.0f;
        const float delayed = s < delayedStages ? alphas[(size_t)(directStages + s)] : 0.0f;
        const size_t lanes = 4 * (size_t)s;
        branches.coefficients[lanes] = branches.coefficients[lanes + 1] = direct;
        branches.coefficients[lanes + 2] = branches.coefficients[lanes + 3] = delayed;
    }
    return branches;
}
} // namespace

StereoPolyphaseOversampler::StereoPolyphaseOversampler(int numStages)
{
    jassert(numStages == 1 || numStages == 2);
    stages.resize((size_t)juce::jlimit(1, 2, numStages));

    // The framework's maximum-quality choices: the first stage, nearest the host rate, twice as steep.
    for (size_t n = 0; n < stages.size(); ++n)
    {
        const auto twUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const auto twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        designStage(stages[n], twUp, -90.0f + 10.0f * (float)n, twDown, -75.0f + 10.0f * (float)n);
    }

    uncompensatedLatency = 0.0f;
    size_t order = 1;
    for (const auto& stage : stages)
    {
        order *= 2;
        uncompensatedLatency += stage.latency / static_cast<float>(order);
    }
    designFractionalDelay();
}

void StereoPolyphaseOversampler::designStage(HalfBandStage& stage, float transitionUp, float stopbandUpDb,
                                             float transitionDown, float stopbandDownDb)
{
    using Design = juce::dsp::FilterDesign<float>;
    auto structureUp = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod(transitionUp, stopbandUpDb);
    auto structureDown =
        Design::designIIRLowpassHalfBandPolyphaseAllpassMethod(transitionDown, stopbandDownDb);
    stage.latency = latencyOf(structureUp);
    stage.latency += latencyOf(structureDown);
    stage.up = branchesOf(structureUp);
    stage.down = branchesOf(structureDown);
}

// The delay that brings the latency up to whole samples, kept between 0.618 and 1.618 samples where
// the first-order Thiran allpass is well behaved; as the framework's delay line sets it up.
void StereoPolyphaseOversampler::designFractionalDelay()
{
    const float latency = uncompensatedLatency;
    fractionalDelay = 1.0f - (latency - std::floor(latency));
    if (juce::approximatelyEqual(fractionalDelay, 1.0f))
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    constexpr float maximumDelay = 8.0f;
    const float delay = juce::jlimit(0.0f, maximumDelay, fractionalDelay);
    int delayInt = static_cast<int>(std::floor(delay));
    float delayFrac = delay - (float)delayInt;
    if (delayFrac < 0.618f && delayInt >= 1)
    {
        delayFrac++;
        delayInt--;
    }
    // The rounding above never leaves a whole sample of delay before the fraction.
    jassert(delayInt == 0);
    thiranAlpha = (1 - delayFrac) / (1 + delayFrac);
}

void StereoPolyphaseOversampler::prepare(int maxBlockSize)
{
    maxBlock = juce::jmax(1, maxBlockSize);
    upsampled.setSize(2, maxBlock * getOversamplingFactor(), false, false, true);
    halfRateInterleaved.assign(stages.size() > 1 ? (size_t)(2 * 2 * maxBlock) : 0, 0.0f);
    reset();
}

void StereoPolyphaseOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        stage.up.memory.fill(0.0f);
        stage.down.memory.fill(0.0f);
        stage.downDelayedOutput.fill(0.0f);
    }
    thiranLastInput.fill(0.0f);
    thiranLastOutput.fill(0.0f);
    upsampled.clear();
    std::fill(halfRateInterleaved.begin(), halfRateInterleaved.end(), 0.0f);
}

juce::dsp::AudioBlock<float>
StereoPolyphaseOversampler::processSamplesUp(const juce::dsp::AudioBlock<const float>& input) noexcept
{
    jassert(input.getNumChannels() == 2 && (int)input.getNumSamples() <= maxBlock);
    const int numSamples = juce::jmin((int)input.getNumSamples(), maxBlock);
    const float* left = input.getChannelPointer(0);
    const float* right = input.getChannelPointer(1);
    float* upLeft = upsampled.getWritePointer(0);
    float* upRight = upsampled.getWritePointer(1);

    auto fromHost = [left, right](int i)
    {
        return pairTwice(left + i, right + i);
    };
    if (stages.size() == 1)
    {
        runBranches(stages[0].up, numSamples, fromHost, PlanarEvenOddSink{upLeft, upRight});
    }
    else
    {
        float* pairs = halfRateInterleaved.data();
        runBranches(stages[0].up, numSamples, fromHost, InterleavedEvenOddSink{pairs});
        runBranches(
            stages[1].up, 2 * numSamples, [pairs](int i) { return interleavedPairTwice(pairs + 2 * i); },
            PlanarEvenOddSink{upLeft, upRight});
    }
    return juce::dsp::AudioBlock<float>(upsampled).getSubBlock(
        0, (size_t)(numSamples * getOversamplingFactor()));
}

void StereoPolyphaseOversampler::processSamplesDown(juce::dsp::AudioBlock<float>& output) noexcept
{
    jassert(output.getNumChannels() == 2 && (int)output.getNumSamples() <= maxBlock);
    const int numSamples = juce::jmin((int)output.getNumSamples(), maxBlock);
    const float* upLeft = upsampled.getReadPointer(0);
    const float* upRight = upsampled.getReadPointer(1);
    const PlanarOutput toHost{output.getChannelPointer(0), output.getChannelPointer(1)};

    auto& first = stages[0];
    auto finishFirstStage = [&](auto source)
    {
        if (fractionalDelay > 0.0f)
        {
            using Sink = DecimatingSink<ThiranPlanarOutput>;
            const Sink start{
                pairLanes(first.downDelayedOutput),
                {broadcast(thiranAlpha), pairLanes(thiranLastInput), pairLanes(thiranLastOutput), toHost}};
            const auto end = runBranches(first.down, numSamples, source, start);
            storePairLanes(first.downDelayedOutput, end.delayedOutput);
            storePairLanes(thiranLastInput, end.output.lastInput);
            storePairLanes(thiranLastOutput, end.output.lastOutput);
        }
        else
        {
            using Sink = DecimatingSink<PlanarOutput>;
            const auto end =
                runBranches(first.down, numSamples, source, Sink{pairLanes(first.downDelayedOutput), toHost});
            storePairLanes(first.downDelayedOutput, end.delayedOutput);
        }
    };

    if (stages.size() == 1)
    {
        finishFirstStage([upLeft, upRight](int i) { return evenAndOdd(upLeft + 2 * i, upRight + 2 * i); });
        return;
    }

    auto& second = stages[1];
    float* pairs = halfRateInterleaved.data();
    using Sink = DecimatingSink<InterleavedPairOutput>;
    const auto end = runBranches(
        second.down, 2 * numSamples,
        [upLeft, upRight](int i) { return evenAndOdd(upLeft + 2 * i, upRight + 2 * i); },
        Sink{pairLanes(second.downDelayedOutput), InterleavedPairOutput{pairs}});
    storePairLanes(second.downDelayedOutput, end.delayedOutput);
    finishFirstStage([pairs](int i) { return load(pairs + 4 * i); });
}
} // namespace SorvantaDSP
