/*
 * Applies a tilt as a low shelf followed by a high shelf on the first two channels of a block,
 * with coefficients shared by both channels and a separate memory per channel and stage. design()
 * rebuilds the coefficients only when the pivot, gain or rate changed, carrying each stage's
 * memory over to the new coefficients. process() returns at once when both sections are identity
 * and all memory is exactly zero. Otherwise it runs a packed two-lane SSE2 loop for stereo, or a
 * scalar double-precision loop per channel.
 */
#include "dsp/TiltEngine.h"

#include "dsp/FilterDesign.h"
#include "dsp/SectionMemoryTransfer.h"

namespace SorvantaDSP
{
void TiltEngine::prepare()
{
    // Marking the design invalid forces the next design() call to compute, whatever parameters it
    // gets.
    lowShelf = BiquadSection{};
    highShelf = BiquadSection{};
    identityDesign = true;
    designValid = false;
    reset();
}

void TiltEngine::reset()
{
    for (auto& channel : states)
        for (auto& stage : channel)
            stage.clear();
}

void TiltEngine::design(double pivot, double tiltGainDb, double sampleRate)
{
    // Exact comparison: any change in a parameter, however small, redesigns; equal values keep the
    // current coefficients and memory untouched.
    if (designValid && pivot == designedPivot && tiltGainDb == designedGainDb && sampleRate == designedRate)
        return;

    RawSection low, high;
    designTiltSections(pivot, tiltGainDb, sampleRate, low, high);
    // The tilt takes a new design at once; each stage's memory is carried over to its new coefficients
    // so that a far move of the pivot does not release it as a burst.
    const auto newLowShelf = BiquadSection::fromRaw(low);
    const auto newHighShelf = BiquadSection::fromRaw(high);
    // The transfers are built from the old and new coefficients, so they must be made before
    // lowShelf and highShelf are overwritten below.
    const auto lowTransfer = SectionMemoryTransfer::between(lowShelf, newLowShelf);
    const auto highTransfer = SectionMemoryTransfer::between(highShelf, newHighShelf);
    for (auto& channel : states)
    {
        lowTransfer.apply(channel[0]);
        highTransfer.apply(channel[1]);
    }
    lowShelf = newLowShelf;
    highShelf = newHighShelf;
    // The tick is transposed direct form II with a0 of 1, so b0 of 1 and numerator equal to
    // denominator gives H(z) = 1.
    const auto isIdentity = [](const BiquadSection& c)
    {
        return c.b0 == 1.0 && c.b1 == c.a1 && c.b2 == c.a2;
    };
    identityDesign = isIdentity(lowShelf) && isIdentity(highShelf);
    designedPivot = pivot;
    designedGainDb = tiltGainDb;
    designedRate = sampleRate;
    designValid = true;
}

void TiltEngine::process(juce::AudioBuffer<float>& buffer)
{
    process(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

bool TiltEngine::isPassingThrough(int numChannels) const noexcept
{
    // Nonzero memory still adds to the output even with identity coefficients, so bypass needs
    // every s1 and s2 exactly zero.
    if (!identityDesign)
        return false;
    for (int channel = 0; channel < juce::jmin(2, numChannels); ++channel)
        for (const auto& stage : states[(size_t)channel])
            if (stage.s1 != 0.0 || stage.s2 != 0.0)
                return false;
    return true;
}

void TiltEngine::process(float* const* channels, int numChannels, int numSamples)
{
    // A flat tilt with empty memory returns its input exactly: skip the arithmetic.
    if (isPassingThrough(numChannels))
        return;
#if SORVANTA_SSE2
    // Only channels 0 and 1 are filtered; any further channels pass through unchanged.
    if (numChannels >= 2)
    {
        processStereoPacked(channels[0], channels[1], numSamples);
        return;
    }
#endif
    // Mono input touches only states[0]; the right channel's memory stays as it was.
    for (int channel = 0; channel < juce::jmin(2, numChannels); ++channel)
    {
        float* x = channels[channel];
        auto& low = states[(size_t)channel][0];
        auto& high = states[(size_t)channel][1];
        for (int i = 0; i < numSamples; ++i)
            x[i] = (float)high.tick(highShelf, low.tick(lowShelf, (double)x[i]));
    }
}

#if SORVANTA_SSE2
void TiltEngine::processStereoPacked(float* left, float* right, int numSamples) noexcept
{
    // Both channels share the coefficients, so one two-lane register carries left and right through
    // both stages with exactly the scalar arithmetic (separate multiplies and adds, in the same order).
    const auto expand = [](double value)
    {
        return _mm_set1_pd(value);
    };
    const __m128d lb0 = expand(lowShelf.b0), lb1 = expand(lowShelf.b1), lb2 = expand(lowShelf.b2),
                  la1 = expand(lowShelf.a1), la2 = expand(lowShelf.a2);
    const __m128d hb0 = expand(highShelf.b0), hb1 = expand(highShelf.b1), hb2 = expand(highShelf.b2),
                  ha1 = expand(highShelf.a1), ha2 = expand(highShelf.a2);
    // _mm_set_pd takes the high lane first, so lane 0 holds the left channel and lane 1 the right.
    __m128d ls1 = _mm_set_pd(states[1][0].s1, states[0][0].s1),
            ls2 = _mm_set_pd(states[1][0].s2, states[0][0].s2);
    __m128d hs1 = _mm_set_pd(states[1][1].s1, states[0][1].s1),
            hs2 = _mm_set_pd(states[1][1].s2, states[0][1].s2);

    for (int i = 0; i < numSamples; ++i)
    {
        const __m128d x = _mm_set_pd((double)right[i], (double)left[i]);
        const __m128d low = _mm_add_pd(_mm_mul_pd(lb0, x), ls1);
        ls1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(lb1, x), _mm_mul_pd(la1, low)), ls2);
        ls2 = _mm_sub_pd(_mm_mul_pd(lb2, x), _mm_mul_pd(la2, low));
        const __m128d high = _mm_add_pd(_mm_mul_pd(hb0, low), hs1);
        hs1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(hb1, low), _mm_mul_pd(ha1, high)), hs2);
        hs2 = _mm_sub_pd(_mm_mul_pd(hb2, low), _mm_mul_pd(ha2, high));
        // Both doubles become floats in the low two lanes; lane 0 goes to left and, after the
        // shuffle, lane 1 to right.
        const __m128 out = _mm_cvtpd_ps(high);
        _mm_store_ss(left + i, out);
        _mm_store_ss(right + i, _mm_shuffle_ps(out, out, 1));
    }

    const auto store = [](__m128d pair, double& first, double& second)
    {
        first = _mm_cvtsd_f64(pair);
        second = _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
    };
    // Writing the memory back lets the scalar path and isPassingThrough continue from exactly
    // where this block ended.
    store(ls1, states[0][0].s1, states[1][0].s1);
    store(ls2, states[0][0].s2, states[1][0].s2);
    store(hs1, states[0][1].s1, states[1][1].s1);
    store(hs2, states[0][1].s2, states[1][1].s2);
}
#endif
} // namespace SorvantaDSP
