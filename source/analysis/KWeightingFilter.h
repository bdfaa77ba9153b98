#pragma once

#include "dsp/CpuFeatures.h"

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
    // is a chain of dependent operations, and independent work placed beside it costs almost nothing.
    template <typename PerSample>
    void processStereoSquares(const float* left, const float* right, int numSamples, double& leftSum,
                              double& rightSum, PerSample&& perSample) noexcept
    {
#if SORVANTA_SSE2
        if (numSamples >= 2)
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
    struct State
    {
        float z1 = 0.0f, z2 = 0.0f;
    };

    static float runSection(const Coefficients& c, State& s, float x) noexcept
    {
        const float y = c.b0 * x + s.z1;
        s.z1 = c.b1 * x - c.a1 * y + s.z2;
        s.z2 = c.b2 * x - c.a2 * y;
        return y;
    }

#if SORVANTA_SSE2
    // The four filter sections (left shelf, right shelf, left high-pass, right high-pass) run side by side
    // in the lanes of one vector, the high-passes one sample behind the shelves so that they filter the
    // shelf outputs of the previous step. Each lane does exactly the scalar arithmetic of runSection.
    struct Lanes
    {
        __m128 b0, b1, b2, a1, a2;
        __m128 z1, z2;

        __m128 step(__m128 x) noexcept
        {
            const __m128 y = _mm_add_ps(_mm_mul_ps(b0, x), z1);
            z1 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(b1, x), _mm_mul_ps(a1, y)), z2);
            z2 = _mm_sub_ps(_mm_mul_ps(b2, x), _mm_mul_ps(a2, y));
            return y;
        }
    };

    static __m128 lanesOf(float shelfValue, float highPassValue) noexcept
    {
        return _mm_setr_ps(shelfValue, shelfValue, highPassValue, highPassValue);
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
    void processStereoSquaresSkewed(const float* left, const float* right, int numSamples, double& leftSum,
                                    double& rightSum, PerSample& perSample) noexcept
    {
        Lanes lanes{lanesOf(shelf.b0, highPass.b0),
                    lanesOf(shelf.b1, highPass.b1),
                    lanesOf(shelf.b2, highPass.b2),
                    lanesOf(shelf.a1, highPass.a1),
                    lanesOf(shelf.a2, highPass.a2),
                    _mm_setr_ps(states[0][0].z1, states[1][0].z1, states[0][1].z1, states[1][1].z1),
                    _mm_setr_ps(states[0][0].z2, states[1][0].z2, states[0][1].z2, states[1][1].z2)};
        __m128d sums = _mm_setr_pd(leftSum, rightSum);
        const auto inputPair = [left, right](int i)
        {
            return _mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i));
        };

        // First sample: the shelves alone; the high-pass lanes keep their states.
        __m128 z1 = lanes.z1, z2 = lanes.z2;
        __m128 y = lanes.step(inputPair(0));
        lanes.z1 = lowOfFirstHighOfSecond(lanes.z1, z1);
        lanes.z2 = lowOfFirstHighOfSecond(lanes.z2, z2);
        perSample(0);

        for (int i = 1; i < numSamples; ++i)
        {
            y = lanes.step(_mm_movelh_ps(inputPair(i), y));
            addSquares(sums, y);
            perSample(i);
        }

        // Last sample: the high-passes alone; the shelves keep their states.
        z1 = lanes.z1;
        z2 = lanes.z2;
        y = lanes.step(_mm_movelh_ps(_mm_setzero_ps(), y));
        addSquares(sums, y);
        lanes.z1 = lowOfFirstHighOfSecond(z1, lanes.z1);
        lanes.z2 = lowOfFirstHighOfSecond(z2, lanes.z2);

        alignas(16) float z1Out[4], z2Out[4];
        _mm_store_ps(z1Out, lanes.z1);
        _mm_store_ps(z2Out, lanes.z2);
        for (int channel = 0; channel < 2; ++channel)
            for (int section = 0; section < 2; ++section)
                states[channel][section] = {z1Out[2 * section + channel], z2Out[2 * section + channel]};
        leftSum = _mm_cvtsd_f64(sums);
        rightSum = _mm_cvtsd_f64(_mm_unpackhi_pd(sums, sums));
    }
#endif

    Coefficients shelf, highPass;
    State states[2][2]{};
};
} // namespace kestrano::dsp
