#pragma once

#include "dsp/CpuFeatures.h"

#include <initializer_list>

namespace kestrano::dsp
{
// The two-stage loudness weighting (high-frequency shelf, then low-cut) for two
// channels, designed for any sample rate. Runs in single precision;
// coefficients are normalised so a0 = 1.
class KWeightingFilter
{
public:
    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    static Coefficients designShelf(double sampleRate) noexcept;
    static Coefficients designHighPass(double sampleRate) noexcept;

    // Designs both stages for `sampleRate` and clears the states.
    void prepare(double sampleRate) noexcept;
    void reset() noexcept;

    // A channel whose states went non-finite would stay silent or poisoned
    // forever: restart it.
    void restartNonFiniteChannels() noexcept;

    float processSample(int channel, float x) noexcept
    {
        auto& s = states[channel];
        return runSection(highPass, s[1], runSection(shelf, s[0], x));
    }

    // Weights `numSamples` of both channels and adds each weighted sample's square (in double
    // precision) to its channel's sum; the same arithmetic as processSample. `perSample(i)` is called once
    // for every sample index in order, so a caller can measure other things in the same pass: the weighting
    // is a chain of dependent operations, and independent work placed beside it costs little.
    template <typename PerSample>
    SORVANTA_ALWAYS_INLINE void processStereoSquares(const float* left, const float* right, int numSamples,
                                                     double& leftSum, double& rightSum,
                                                     PerSample&& perSample) noexcept
    {
#if SORVANTA_SSE2
        if (numSamples >= kHighPassLag)
        {
            processStereoSquaresSkewed(left, right, numSamples, leftSum, rightSum, perSample);
            return;
        }
#endif
        State l0 = states[0][0], l1 = states[0][1], r0 = states[1][0], r1 = states[1][1];
        double sumL = leftSum, sumR = rightSum;
        for (int i = 0; i < numSamples; ++i)
        {
            const double l = runSection(highPass, l1, runSection(shelf, l0, left[i]));
            const double r = runSection(highPass, r1, runSection(shelf, r0, right[i]));
            sumL += l * l;
            sumR += r * r;
            perSample(i);
        }
        states[0][0] = l0;
        states[0][1] = l1;
        states[1][0] = r0;
        states[1][1] = r1;
        leftSum = sumL;
        rightSum = sumR;
    }

    const Coefficients& getShelf() const noexcept
    {
        return shelf;
    }
    const Coefficients& getHighPass() const noexcept
    {
        return highPass;
    }

private:
    // Direct form I: the last two inputs and outputs.
    struct State
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    // The feedback term of the newest output is added last, so the chain from one output to the next is
    // one multiply and one subtract; everything else is ready before it.
    static float runSection(const Coefficients& c, State& s, float x) noexcept
    {
        const float feedForward = (c.b0 * x + c.b1 * s.x1) + c.b2 * s.x2;
        const float y = (feedForward - c.a2 * s.y2) - c.a1 * s.y1;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }

    // The high-passes run this many steps behind the shelves: they take a shelf output that was ready a
    // step before, so it stays off the chain of dependent operations.
    static constexpr int kHighPassLag = 2;

#if SORVANTA_SSE2
    // The four filter sections (left shelf, right shelf, left high-pass, right high-pass) run side by side
    // in the lanes of one vector, the high-passes kHighPassLag samples behind the shelves. Each lane does
    // exactly the scalar arithmetic of runSection.
    struct Lanes
    {
        __m128 b0, b1, b2, a1, a2;
        __m128 x1, x2, y1, y2;

        __m128 step(__m128 x) noexcept
        {
            const __m128 feedForward =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, x), _mm_mul_ps(b1, x1)), _mm_mul_ps(b2, x2));
            const __m128 y = _mm_sub_ps(_mm_sub_ps(feedForward, _mm_mul_ps(a2, y2)), _mm_mul_ps(a1, y1));
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }

        // Lanes 0 and 1 (the shelves) from `shelves`, lanes 2 and 3 from `highPasses`.
        static Lanes mixed(const Lanes& shelves, const Lanes& highPasses) noexcept
        {
            Lanes result = shelves;
            for (auto member : {&Lanes::x1, &Lanes::x2, &Lanes::y1, &Lanes::y2})
                result.*member = lowOfFirstHighOfSecond(shelves.*member, highPasses.*member);
            return result;
        }
    };

    static __m128 lanesOf(float shelfValue, float highPassValue) noexcept
    {
        return _mm_setr_ps(shelfValue, shelfValue, highPassValue, highPassValue);
    }

    static __m128 stateLanes(const State (&channels)[2][2], float State::*member) noexcept
    {
        return _mm_setr_ps(channels[0][0].*member, channels[1][0].*member, channels[0][1].*member,
                           channels[1][1].*member);
    }

    // Lanes 0 and 1 of `first`, lanes 2 and 3 of `second`.
    static __m128 lowOfFirstHighOfSecond(__m128 first, __m128 second) noexcept
    {
        return _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 2, 1, 0));
    }

    static void addSquares(__m128d& sums, __m128 weightedPairInHighLanes) noexcept
    {
        const __m128d weighted =
            _mm_cvtps_pd(_mm_movehl_ps(weightedPairInHighLanes, weightedPairInHighLanes));
        sums = _mm_add_pd(sums, _mm_mul_pd(weighted, weighted));
    }

    template <typename PerSample>
    SORVANTA_ALWAYS_INLINE void processStereoSquaresSkewed(const float* left, const float* right,
                                                           int numSamples, double& leftSum, double& rightSum,
                                                           PerSample& perSample) noexcept
    {
        static_assert(kHighPassLag == 2,
                      "the steps below feed the high-passes the shelves' second-last output");
        Lanes lanes{
            lanesOf(shelf.b0, highPass.b0), lanesOf(shelf.b1, highPass.b1), lanesOf(shelf.b2, highPass.b2),
            lanesOf(shelf.a1, highPass.a1), lanesOf(shelf.a2, highPass.a2), stateLanes(states, &State::x1),
            stateLanes(states, &State::x2), stateLanes(states, &State::y1), stateLanes(states, &State::y2)};
        __m128d sums = _mm_setr_pd(leftSum, rightSum);
        const auto inputPair = [left, right](int i)
        {
            return _mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i));
        };

        // The first samples: the shelves alone; the high-pass lanes keep their states.
        const Lanes before = lanes;
        for (int i = 0; i < kHighPassLag; ++i)
        {
            lanes.step(_mm_movelh_ps(inputPair(i), lanes.y2));
            perSample(i);
        }
        lanes = Lanes::mixed(lanes, before);

        // The shelves' output of two steps ago is their y2.
        for (int i = kHighPassLag; i < numSamples; ++i)
        {
            addSquares(sums, lanes.step(_mm_movelh_ps(inputPair(i), lanes.y2)));
            perSample(i);
        }

        // The last samples: the high-passes alone take the shelves' last two outputs (y2, then y1, as
        // the shelves' lanes stay as they are).
        const Lanes after = lanes;
        addSquares(sums, lanes.step(_mm_movelh_ps(_mm_setzero_ps(), after.y2)));
        addSquares(sums, lanes.step(_mm_movelh_ps(_mm_setzero_ps(), after.y1)));
        lanes = Lanes::mixed(after, lanes);

        alignas(16) float x1[4], x2[4], y1[4], y2[4];
        _mm_store_ps(x1, lanes.x1);
        _mm_store_ps(x2, lanes.x2);
        _mm_store_ps(y1, lanes.y1);
        _mm_store_ps(y2, lanes.y2);
        for (int channel = 0; channel < 2; ++channel)
            for (int section = 0; section < 2; ++section)
            {
                const int lane = 2 * section + channel;
                states[channel][section] = {x1[lane], x2[lane], y1[lane], y2[lane]};
            }
        leftSum = _mm_cvtsd_f64(sums);
        rightSum = _mm_cvtsd_f64(_mm_unpackhi_pd(sums, sums));
    }
#endif

    Coefficients shelf, highPass;
    State states[2][2]{};
};
} // namespace kestrano::dsp
