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

// *left = lane 0, *right = lane 1.
inline void storePair(float* left, float* right, Lanes value) noexcept
{
    _mm_store_ss(left, value);
    _mm_store_ss(right, _mm_shuffle_ps(value, value, _MM_SHUFFLE(1, 1, 1, 1)));
}

// {v0, v1, v0, v1} and {v2, v3, v2, v3}
inline Lanes lowerPair(Lanes value) noexcept
{
    return _mm_movelh_ps(value, value);
}
inline Lanes upperPair(Lanes value) noexcept
{
    return _mm_movehl_ps(value, value);
}
// {a0, a1, b0, b1}
inline Lanes joinPairs(Lanes a, Lanes b) noexcept
{
    return _mm_movelh_ps(a, b);
}
// {a0, a2, b0, b2} and {a1, a3, b1, b3}
inline Lanes evenLanes(Lanes a, Lanes b) noexcept
{
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
}
inline Lanes oddLanes(Lanes a, Lanes b) noexcept
{
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}
// {l0, r0, l1, r1} and {l2, r2, l3, r3}
inline Lanes interleaveLower(Lanes left, Lanes right) noexcept
{
    return _mm_unpacklo_ps(left, right);
}
inline Lanes interleaveUpper(Lanes left, Lanes right) noexcept
{
    return _mm_unpackhi_ps(left, right);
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
inline void storePair(float* left, float* right, Lanes value) noexcept
{
    *left = value.lane[0];
    *right = value.lane[1];
}
inline Lanes lowerPair(Lanes v) noexcept
{
    return {{v.lane[0], v.lane[1], v.lane[0], v.lane[1]}};
}
inline Lanes upperPair(Lanes v) noexcept
{
    return {{v.lane[2], v.lane[3], v.lane[2], v.lane[3]}};
}
inline Lanes joinPairs(Lanes a, Lanes b) noexcept
{
    return {{a.lane[0], a.lane[1], b.lane[0], b.lane[1]}};
}
inline Lanes evenLanes(Lanes a, Lanes b) noexcept
{
    return {{a.lane[0], a.lane[2], b.lane[0], b.lane[2]}};
}
inline Lanes oddLanes(Lanes a, Lanes b) noexcept
{
    return {{a.lane[1], a.lane[3], b.lane[1], b.lane[3]}};
}
inline Lanes interleaveLower(Lanes l, Lanes r) noexcept
{
    return {{l.lane[0], r.lane[0], l.lane[1], r.lane[1]}};
}
inline Lanes interleaveUpper(Lanes l, Lanes r) noexcept
{
    return {{l.lane[2], r.lane[2], l.lane[3], r.lane[3]}};
}
#endif

using AllpassBranches = StereoPolyphaseOversampler::AllpassBranches;

// The framework's first-order allpass sections in z^-2 (`output = alpha * input + memory;
// memory = input - alpha * output`), the direct branch's then the delayed branch's, on the four lanes
// at once. Made once per block, so that the memory sits in registers for the whole block; it is
// snapped to zero when stored back, as the framework does after each block.
template <int Sections, bool DelayedHasOneLess> class BranchCascade
{
public:
    explicit BranchCascade(const AllpassBranches& branches) noexcept : alpha(branches.coefficients.data())
    {
        for (int s = 0; s < Sections; ++s)
            memory[s] = load(branches.memory.data() + 4 * s);
    }

    // The coefficients are read from memory at each use: a load is off the samples' dependency chain
    // and leaves the registers to the filter memory, which is on it.
    Lanes operator()(Lanes input) noexcept
    {
        for (int s = 0; s < Sections; ++s)
        {
            const Lanes coefficient = load(alpha + 4 * s);
            const Lanes output = add(multiply(coefficient, input), memory[s]);
            memory[s] = subtract(input, multiply(coefficient, output));
            input = (DelayedHasOneLess && s == Sections - 1) ? directFromFirst(output, input) : output;
        }
        return input;
    }

    void storeMemory(AllpassBranches& branches) const noexcept
    {
        for (int s = 0; s < Sections; ++s)
            store(branches.memory.data() + 4 * s, snapToZero(memory[s]));
    }

private:
    const float* alpha;
    Lanes memory[Sections];
};

// Calls body with the cascade of these branches, its length fixed at compile time.
template <typename Body> void withCascade(const AllpassBranches& branches, Body&& body) noexcept
{
    static_assert(AllpassBranches::kMaxSections == 4, "one case per section count");
    const bool oneLess = branches.delayedHasOneLess;
    switch (branches.sections)
    {
    case 1:
        return oneLess ? body(BranchCascade<1, true>(branches)) : body(BranchCascade<1, false>(branches));
    case 2:
        return oneLess ? body(BranchCascade<2, true>(branches)) : body(BranchCascade<2, false>(branches));
    case 3:
        return oneLess ? body(BranchCascade<3, true>(branches)) : body(BranchCascade<3, false>(branches));
    default:
        return oneLess ? body(BranchCascade<4, true>(branches)) : body(BranchCascade<4, false>(branches));
    }
}

// Downsampling averages the direct branch's output with the delayed branch's output of the sample
// before (`(delay + directOut) * 0.5`), one channel per lane of lanes 0 and 1.
struct Decimator
{
    Lanes delayedOutput;

    Lanes operator()(Lanes branches) noexcept
    {
        const Lanes decimated = multiply(add(delayedOutput, branches), broadcast(0.5f));
        delayedOutput = upperPair(branches);
        return decimated;
    }
};

// The framework's first-order Thiran fractional delay of under two samples,
// `value2 + alpha * (value1 - v)` with value1 the newest input, value2 the one before and v the last
// output; lanes 0 and 1.
struct ThiranDelay
{
    bool active;
    Lanes alpha, lastInput, lastOutput;

    Lanes operator()(Lanes input) noexcept
    {
        if (!active)
            return input;
        lastOutput = add(lastInput, multiply(alpha, subtract(input, lastOutput)));
        lastInput = input;
        return lastOutput;
    }
};

// The kernels take the pointers and the memory by value and hand the memory back, so the compiler
// keeps it all in registers for the block.
struct UpsamplingPointers
{
    const float* left;
    const float* right;
    float* upLeft;
    float* upRight;
    int numSamples;
};

struct DownsamplingPointers
{
    const float* upLeft;
    const float* upRight;
    float* left;
    float* right;
    int numSamples;
};

struct DownsamplingState
{
    Decimator toHostRate, toTwiceRate;
    ThiranDelay thiran;
};

template <typename Cascade> Cascade upsampleOnce(Cascade cascade, UpsamplingPointers p) noexcept
{
    for (int i = 0; i < p.numSamples; ++i)
        storeEvenAndOdd(p.upLeft + 2 * i, p.upRight + 2 * i, cascade(pairTwice(p.left + i, p.right + i)));
    return cascade;
}

// Both stages sample by sample, so that the second stage's two samples overlap the first stage's next
// one instead of waiting for its whole block.
template <typename Outer, typename Inner>
std::pair<Outer, Inner> upsampleTwice(Outer outer, Inner inner, UpsamplingPointers p) noexcept
{
    for (int i = 0; i < p.numSamples; ++i)
    {
        const Lanes twice = outer(pairTwice(p.left + i, p.right + i));
        const Lanes even = inner(lowerPair(twice));
        const Lanes odd = inner(upperPair(twice));
        store(p.upLeft + 4 * i, evenLanes(even, odd));
        store(p.upRight + 4 * i, oddLanes(even, odd));
    }
    return {outer, inner};
}

template <typename Cascade>
Cascade downsampleOnce(Cascade cascade, DownsamplingState& state, DownsamplingPointers p) noexcept
{
    auto toHostRate = state.toHostRate;
    auto thiran = state.thiran;
    for (int i = 0; i < p.numSamples; ++i)
    {
        const Lanes branches = cascade(evenAndOdd(p.upLeft + 2 * i, p.upRight + 2 * i));
        storePair(p.left + i, p.right + i, thiran(toHostRate(branches)));
    }
    state.toHostRate = toHostRate;
    state.thiran = thiran;
    return cascade;
}

template <typename Outer, typename Inner>
std::pair<Outer, Inner> downsampleTwice(Outer outer, Inner inner, DownsamplingState& state,
                                        DownsamplingPointers p) noexcept
{
    auto toHostRate = state.toHostRate;
    auto toTwiceRate = state.toTwiceRate;
    auto thiran = state.thiran;
    for (int i = 0; i < p.numSamples; ++i)
    {
        const Lanes fourLeft = load(p.upLeft + 4 * i);
        const Lanes fourRight = load(p.upRight + 4 * i);
        const Lanes even = toTwiceRate(inner(interleaveLower(fourLeft, fourRight)));
        const Lanes odd = toTwiceRate(inner(interleaveUpper(fourLeft, fourRight)));
        const Lanes branches = outer(joinPairs(even, odd));
        storePair(p.left + i, p.right + i, thiran(toHostRate(branches)));
    }
    state.toHostRate = toHostRate;
    state.toTwiceRate = toTwiceRate;
    state.thiran = thiran;
    return {outer, inner};
}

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
}

juce::dsp::AudioBlock<float>
StereoPolyphaseOversampler::processSamplesUp(const juce::dsp::AudioBlock<const float>& input) noexcept
{
    jassert(input.getNumChannels() == 2 && (int)input.getNumSamples() <= maxBlock);
    const int numSamples = juce::jmin((int)input.getNumSamples(), maxBlock);
    const UpsamplingPointers pointers{input.getChannelPointer(0), input.getChannelPointer(1),
                                      upsampled.getWritePointer(0), upsampled.getWritePointer(1), numSamples};

    auto& first = stages[0].up;
    if (stages.size() == 1)
    {
        withCascade(first, [&](auto cascade) { upsampleOnce(cascade, pointers).storeMemory(first); });
    }
    else
    {
        auto& second = stages[1].up;
        withCascade(first,
                    [&](auto outer)
                    {
                        withCascade(second,
                                    [&](auto inner)
                                    {
                                        const auto [outerEnd, innerEnd] =
                                            upsampleTwice(outer, inner, pointers);
                                        outerEnd.storeMemory(first);
                                        innerEnd.storeMemory(second);
                                    });
                    });
    }
    return juce::dsp::AudioBlock<float>(upsampled).getSubBlock(
        0, (size_t)(numSamples * getOversamplingFactor()));
}

void StereoPolyphaseOversampler::processSamplesDown(juce::dsp::AudioBlock<float>& output) noexcept
{
    jassert(output.getNumChannels() == 2 && (int)output.getNumSamples() <= maxBlock);
    const int numSamples = juce::jmin((int)output.getNumSamples(), maxBlock);
    const DownsamplingPointers pointers{upsampled.getReadPointer(0), upsampled.getReadPointer(1),
                                        output.getChannelPointer(0), output.getChannelPointer(1), numSamples};

    auto& first = stages[0];
    const bool twoStages = stages.size() > 1;
    DownsamplingState state{{pairLanes(first.downDelayedOutput)},
                            {pairLanes(twoStages ? stages[1].downDelayedOutput : first.downDelayedOutput)},
                            {fractionalDelay > 0.0f, broadcast(thiranAlpha), pairLanes(thiranLastInput),
                             pairLanes(thiranLastOutput)}};
    if (!twoStages)
    {
        withCascade(first.down,
                    [&](auto cascade) { downsampleOnce(cascade, state, pointers).storeMemory(first.down); });
    }
    else
    {
        auto& second = stages[1];
        withCascade(second.down,
                    [&](auto inner)
                    {
                        withCascade(first.down,
                                    [&](auto outer)
                                    {
                                        const auto [outerEnd, innerEnd] =
                                            downsampleTwice(outer, inner, state, pointers);
                                        innerEnd.storeMemory(second.down);
                                        outerEnd.storeMemory(first.down);
                                    });
                    });
        storePairLanes(second.downDelayedOutput, state.toTwiceRate.delayedOutput);
    }
    storePairLanes(first.downDelayedOutput, state.toHostRate.delayedOutput);
    storePairLanes(thiranLastInput, state.thiran.lastInput);
    storePairLanes(thiranLastOutput, state.thiran.lastOutput);
}
} // namespace SorvantaDSP
