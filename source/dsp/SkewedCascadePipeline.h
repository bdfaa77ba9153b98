#pragma once

// Included only after SORVANTA_TARGET_BEGIN, by files that have already included these two (so no
// inline function of theirs is built for the kernel's instruction set).
#include "dsp/CpuFeatures.h"
#include "dsp/SkewedStereoCascade.h"

// The skewed pipeline's step loop, written once for any register width. A file that builds a kernel
// includes this after SORVANTA_TARGET_BEGIN, so the template takes that file's instruction set, and
// gives it a `Lanes` type with the instruction set's operations (see SkewedCascadeAvx2.cpp).
//
// Threading: plain functions on the caller's data; the audio thread calls them through
// SkewedStereoCascade.

namespace SorvantaDSP::SkewedCascadePipeline
{
// A band hands its neighbour a float: at a band's end the signal is rounded to float's 24 significant
// bits. A double's significand keeps 52 bits after the point, a float's 23, so the rounding adds half
// the weight of the 29 dropped bits to the magnitude and clears them; a carry steps the exponent, as it
// must. That is a conversion to float and back for every value in float's normal range, except that
// a value exactly halfway between two floats (one in 2^29) goes away from zero instead of to the even
// one.
constexpr int kDroppedBits = 29;
constexpr long long kHalfDropped = 1LL << (kDroppedBits - 1);
constexpr long long kKeptMask = ~((1LL << kDroppedBits) - 1);

// Step t: section s of the group (s = j + m R, register j, lanes 2m and 2m + 1) works on sample t - s.
// The coefficients stay in registers (or in memory operands the processor reads beside the
// arithmetic); the memories and the last outputs stay in registers for the whole call.
template <typename Lanes, int R> struct Pipeline
{
    using Vector = typename Lanes::Vector;
    using Mask = typename Lanes::Mask;
    static constexpr int kDelay = R * Lanes::kSectionsPerRegister - 1; // steps from input to output

    Vector b0[R], b1[R], b2[R], a1[R], a2[R], index[R], s1[R], s2[R], y[R];
    Mask roundMask[R];
    bool rounds[R];

    explicit Pipeline(const SkewedStereoCascade::Register* registers) noexcept
    {
#pragma GCC unroll 8
        for (int j = 0; j < R; ++j)
        {
            const auto& reg = registers[j];
            b0[j] = Lanes::load(reg.b0);
            b1[j] = Lanes::load(reg.b1);
            b2[j] = Lanes::load(reg.b2);
            a1[j] = Lanes::load(reg.a1);
            a2[j] = Lanes::load(reg.a2);
            index[j] = Lanes::load(reg.sectionIndex);
            s1[j] = Lanes::load(reg.s1);
            s2[j] = Lanes::load(reg.s2);
            roundMask[j] = Lanes::loadMask(reg.roundsOutput);
            rounds[j] = reg.anyRounding;
            y[j] = Lanes::zero();
        }
    }

    void save(SkewedStereoCascade::Register* registers) const noexcept
    {
#pragma GCC unroll 8
        for (int j = 0; j < R; ++j)
        {
            Lanes::store(registers[j].s1, s1[j]);
            Lanes::store(registers[j].s2, s2[j]);
        }
    }

    // Which sections have a sample at a step: all of them, or (while the pipeline fills, drains, or
    // both at once in a block shorter than the pipeline) only some; the others keep their memories.
    enum class Stage
    {
        Filling,
        Full,
        Draining,
        FillingAndDraining
    };

    template <Stage S>
    inline void step(int t, const SkewedStereoCascade::Stream& in, const SkewedStereoCascade::Stream& out,
                     int numSamples) noexcept
    {
        __m128d sample = _mm_setzero_pd();
        constexpr bool Partly = S != Stage::Full;
        if (S == Stage::Filling || S == Stage::Full || t < numSamples)
            sample = in.pairs != nullptr ? _mm_load_pd(in.pairs + 2 * t)
                                         : _mm_set_pd((double)in.right[t], (double)in.left[t]);
        // The first register's first section takes the new sample; its other sections take the last
        // register's outputs of the previous step, one section up.
        const Vector first = Lanes::shiftIn(y[R - 1], sample);
#pragma GCC unroll 8
        for (int j = R - 1; j >= 0; --j)
        {
            const Vector x = j == 0 ? first : y[j - 1];
            Vector yj = Lanes::fmadd(b0[j], x, s1[j]);
            // The output's term comes last, so a section's recursion waits on two fused operations a step.
            const Vector nextS1 = Lanes::fnmadd(a1[j], yj, Lanes::fmadd(b1[j], x, s2[j]));
            const Vector nextS2 = Lanes::fnmadd(a2[j], yj, Lanes::mul(b2[j], x));
            if constexpr (Partly)
            {
                // Section s has a sample at step t when s <= t < s + numSamples.
                const Mask active =
                    S == Stage::Filling ? Lanes::atOrBelow(index[j], t)
                    : S == Stage::Draining
                        ? Lanes::above(index[j], t - numSamples)
                        : Lanes::both(Lanes::atOrBelow(index[j], t), Lanes::above(index[j], t - numSamples));
                s1[j] = Lanes::select(active, nextS1, s1[j]);
                s2[j] = Lanes::select(active, nextS2, s2[j]);
            }
            else
            {
                s1[j] = nextS1;
                s2[j] = nextS2;
            }
            if (rounds[j])
                yj = Lanes::roundToFloatWhere(roundMask[j], yj);
            y[j] = yj;
        }

        const int n = t - kDelay;
        if (Partly && n < 0)
            return;
        const __m128d result = Lanes::lastPair(y[R - 1]);
        if (out.pairs != nullptr)
        {
            _mm_store_pd(out.pairs + 2 * n, result);
        }
        else
        {
            const __m128 rounded = _mm_cvtpd_ps(result);
            _mm_store_ss(out.left + n, rounded);
            _mm_store_ss(out.right + n, _mm_shuffle_ps(rounded, rounded, 1));
        }
    }

    void run(const SkewedStereoCascade::Stream& in, const SkewedStereoCascade::Stream& out,
             int numSamples) noexcept
    {
        const int totalSteps = numSamples + kDelay;
        int t = 0;
        if (numSamples > kDelay)
        {
            // Every section has a sample from step kDelay up to step numSamples - 1; before, the
            // last sections have none yet, after, the first have none left.
            for (; t < kDelay; ++t)
                step<Stage::Filling>(t, in, out, numSamples);
            for (; t < numSamples; ++t)
                step<Stage::Full>(t, in, out, numSamples);
            for (; t < totalSteps; ++t)
                step<Stage::Draining>(t, in, out, numSamples);
        }
        else
        {
            for (; t < totalSteps; ++t)
                step<Stage::FillingAndDraining>(t, in, out, numSamples);
        }
    }
};

template <typename Lanes, int R>
void runGroup(SkewedStereoCascade::Register* registers, const SkewedStereoCascade::Stream& in,
              const SkewedStereoCascade::Stream& out, int numSamples) noexcept
{
    Pipeline<Lanes, R> pipeline(registers);
    pipeline.run(in, out, numSamples);
    pipeline.save(registers);
}

// Runs a group of any size up to MaxR registers.
template <typename Lanes, int MaxR>
void runGroupOf(int numRegisters, SkewedStereoCascade::Register* registers,
                const SkewedStereoCascade::Stream& in, const SkewedStereoCascade::Stream& out,
                int numSamples) noexcept
{
    if constexpr (MaxR > 0)
    {
        if (numRegisters == MaxR)
            runGroup<Lanes, MaxR>(registers, in, out, numSamples);
        else
            runGroupOf<Lanes, MaxR - 1>(numRegisters, registers, in, out, numSamples);
    }
}
} // namespace SorvantaDSP::SkewedCascadePipeline
