/*
 * Runs one equalizer band as a cascade of biquad sections in double precision. advanceAndDesign
 * steps the parameter ramps and redesigns only when the resulting design differs, carrying each
 * section's memory over to its new coefficients. filterSubBlock routes audio by mode through a
 * fused, a packed or a scalar cascade; row 0 of states serves mono, left, mid or side, and row 1
 * holds right in stereo. processSteadyStereoChain runs several bands in series on stereo audio,
 * through a skewed cascade, a fused chain or band by band, copying section memory out of and back
 * into each band. designSerial changes on every redesign and on prepare, so chain caches know when
 * to repack.
 */
#include "dsp/FilterBand.h"

#include "dsp/CpuFeatures.h"
#include "dsp/SectionMemoryTransfer.h"

namespace SorvantaDSP
{
namespace
{
#if SORVANTA_X86_DISPATCH
// Processors with fused multiply-add run the stereo cascade in five operations per section instead
// of nine; the build's baseline instruction set lacks them, so the choice is made once at start-up.
const bool cpuHasFma = CpuFeatures::hasFma();

// Lane 0 carries left and lane 1 carries right. Each section computes y = b0 x + s1, s1 = b1 x −
// a1 y + s2, s2 = b2 x − a2 y. Coefficients and memory stay in registers for the whole block and
// are written back at the end.
__attribute__((target("fma"))) void filterStereoFused(const BiquadSection* sections,
                                                      std::array<BiquadState, kMaxBandSections>& row0,
                                                      std::array<BiquadState, kMaxBandSections>& row1,
                                                      int count, float* left, float* right,
                                                      int length) noexcept
{
    __m128d b0[kMaxBandSections], b1[kMaxBandSections], b2[kMaxBandSections], a1[kMaxBandSections],
        a2[kMaxBandSections], s1[kMaxBandSections], s2[kMaxBandSections];
    for (int k = 0; k < count; ++k)
    {
        b0[k] = _mm_set1_pd(sections[k].b0);
        b1[k] = _mm_set1_pd(sections[k].b1);
        b2[k] = _mm_set1_pd(sections[k].b2);
        a1[k] = _mm_set1_pd(sections[k].a1);
        a2[k] = _mm_set1_pd(sections[k].a2);
        // _mm_set_pd places its second argument in lane 0, so row0 (left) goes to the low lane.
        s1[k] = _mm_set_pd(row1[(size_t)k].s1, row0[(size_t)k].s1);
        s2[k] = _mm_set_pd(row1[(size_t)k].s2, row0[(size_t)k].s2);
    }

    for (int i = 0; i < length; ++i)
    {
        __m128d x = _mm_set_pd((double)right[i], (double)left[i]);
        for (int k = 0; k < count; ++k)
        {
            const __m128d y = _mm_fmadd_pd(b0[k], x, s1[k]);
            s1[k] = _mm_fnmadd_pd(a1[k], y, _mm_fmadd_pd(b1[k], x, s2[k]));
            s2[k] = _mm_fnmadd_pd(a2[k], y, _mm_mul_pd(b2[k], x));
            x = y;
        }
        // The low lane goes to left; unpackhi moves the high lane down for right.
        left[i] = (float)_mm_cvtsd_f64(x);
        right[i] = (float)_mm_cvtsd_f64(_mm_unpackhi_pd(x, x));
    }

    // Writing the memory back lets the next call continue the same filter without a jump.
    for (int k = 0; k < count; ++k)
    {
        row0[(size_t)k].s1 = _mm_cvtsd_f64(s1[k]);
        row1[(size_t)k].s1 = _mm_cvtsd_f64(_mm_unpackhi_pd(s1[k], s1[k]));
        row0[(size_t)k].s2 = _mm_cvtsd_f64(s2[k]);
        row1[(size_t)k].s2 = _mm_cvtsd_f64(_mm_unpackhi_pd(s2[k], s2[k]));
    }
}

// The same arithmetic as filterStereoFused, over the sections of several bands in a row. Each band
// hands its neighbour a single-precision sample, so the value is rounded to float at every band end.
__attribute__((target("fma"))) void filterStereoChainFused(const BiquadSection* sections, double* state,
                                                           const int* bandEnds, int numBands, float* left,
                                                           float* right, int length) noexcept
{
    // state holds, per section, s1 (left, right) then s2 (left, right).
    const int count = bandEnds[numBands - 1];
    // Each coefficient is duplicated into both lanes, with row layout b0 b0 b1 b1 b2 b2 a1 a1 a2
    // a2. That layout gives the loads below their offsets: 0 for b0, 2 for b1, 4 for b2, 6 for a1,
    // 8 for a2. The table holds at most kMaxBandSections × 6 sections.
    alignas(16) double coefficients[kMaxBandSections * 6][5 * 2];
    for (int k = 0; k < count; ++k)
    {
        const double values[5] = {sections[k].b0, sections[k].b1, sections[k].b2, sections[k].a1,
                                  sections[k].a2};
        for (int v = 0; v < 5; ++v)
            coefficients[k][2 * v] = coefficients[k][2 * v + 1] = values[v];
    }

    for (int i = 0; i < length; ++i)
    {
        __m128d x = _mm_set_pd((double)right[i], (double)left[i]);
        int k = 0;
        for (int band = 0; band < numBands; ++band)
        {
            for (; k < bandEnds[band]; ++k)
            {
                const double* c = coefficients[k];
                // Each section has four doubles here, and _mm_load_pd needs 16-byte alignment,
                // which the caller's alignas provides.
                double* s = state + 4 * k;
                const __m128d s1 = _mm_load_pd(s);
                const __m128d s2 = _mm_load_pd(s + 2);
                const __m128d y = _mm_fmadd_pd(_mm_load_pd(c), x, s1);
                _mm_store_pd(s,
                             _mm_fnmadd_pd(_mm_load_pd(c + 6), y, _mm_fmadd_pd(_mm_load_pd(c + 2), x, s2)));
                _mm_store_pd(s + 2, _mm_fnmadd_pd(_mm_load_pd(c + 8), y, _mm_mul_pd(_mm_load_pd(c + 4), x)));
                x = y;
            }
            // Rounding through float here matches the sample a separately run band would pass to
            // the next.
            x = _mm_cvtps_pd(_mm_cvtpd_ps(x));
        }
        // Stores only the lowest float, which is the left lane after conversion.
        _mm_store_ss(left + i, _mm_cvtpd_ps(x));
        _mm_store_ss(right + i, _mm_cvtpd_ps(_mm_unpackhi_pd(x, x)));
    }
}
#endif

// Feeds each section's output into the next for a single channel. A count of 0 returns x
// unchanged.
inline double runCascade(const BiquadSection* sections, BiquadState* states, int count, double x) noexcept
{
    for (int k = 0; k < count; ++k)
        x = states[k].tick(sections[k], x);
    return x;
}
} // namespace

// The spec is not used. Clearing designValid forces the next advanceAndDesign to redesign even if
// the parameters match, and the serial bump makes any chain cache repack.
void FilterBand::prepare(const juce::dsp::ProcessSpec&)
{
    sections.fill(BiquadSection{});
    reset();
    designValid = false;
    ++designSerial;
}

// Clears every section's memory in both rows but keeps the coefficients.
void FilterBand::reset()
{
    for (auto& row : states)
        for (auto& state : row)
            state.clear();
}

void FilterBand::process(juce::AudioBuffer<float>& buffer, int mode)
{
    process(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), mode);
}

// Splits the block into sub-blocks of at most kDesignInterval samples so moving ramps are
// followed. Were the interval 32 and the block 100 samples: if every ramp stops after the first
// sub-block, the other 68 samples run in one go; otherwise the sub-blocks are 32, 32, 32, 4.
void FilterBand::process(float* const* channels, int numChannels, int numSamples, int mode)
{
    int start = 0;
    while (start < numSamples)
    {
        int length = juce::jmin(kDesignInterval, numSamples - start);
        advanceAndDesign(length);
        // Once no ramp moves, every further sub-block of this call would design the same sections:
        // filter the rest in one go.
        if (!frequency.isSmoothing() && !gainDb.isSmoothing() && !q.isSmoothing())
            length = numSamples - start;
        // With no channels, ramps still advance and designs still update.
        if (numChannels > 0)
            filterSubBlock(channels, numChannels, start, length, mode);
        start += length;
    }
}

// Returns early when nothing that shapes the design has changed since the last design at this
// sample rate.
void FilterBand::advanceAndDesign(int numSamples) noexcept
{
    // Each sub-block is designed with the values its ramps reach at its end.
    BandDesign design;
    design.frequency = frequency.skip(numSamples);
    design.gainDb = gainDb.skip(numSamples);
    design.q = q.skip(numSamples);
    design.type = type;
    design.order = order;
    design.smoothContour = smoothContour;

    if (designValid && design == designedFrom && designedRate == sampleRate)
        return;

    // The count is clamped to at least one section and at most kMaxBandSections.
    const int count =
        juce::jlimit(1, kMaxBandSections, designBandSections(design, sampleRate, designScratch));
    for (int k = 0; k < count; ++k)
    {
        const auto section = BiquadSection::fromRaw(designScratch[(size_t)k]);
        // A section index at or beyond the previous numActiveSections was not running before.
        if (k >= numActiveSections)
        {
            // A section switched back in remembers a signal long gone: it starts from silence.
            for (auto& row : states)
                row[(size_t)k].clear();
        }
        else if (!(section == sections[(size_t)k]))
        {
            // A section that changes between first and second order starts from silence, as a freshly
            // sized filter would; otherwise its memory is carried over to the new coefficients.
            const auto transfer = SectionMemoryTransfer::between(sections[(size_t)k], section);
            for (auto& row : states)
                transfer.apply(row[(size_t)k]);
        }
        sections[(size_t)k] = section;
    }
    // Sections past count keep their coefficients and memory but are not run.
    numActiveSections = count;
    // A section with b0 = 1, b1 = a1 and b2 = a2 has a numerator equal to its denominator, so it
    // passes its input unchanged.
    identityDesign = true;
    for (int k = 0; k < count; ++k)
    {
        const auto& c = sections[(size_t)k];
        identityDesign = identityDesign && c.b0 == 1.0 && c.b1 == c.a1 && c.b2 == c.a2;
    }
    designedFrom = design;
    designedRate = sampleRate;
    designValid = true;
    ++designSerial;
}

#if JUCE_USE_SIMD
// Lane 0 is left and lane 1 is right. This uses the same recursion as the fused path but with
// separate multiplies and adds.
void FilterBand::filterStereoPacked(float* left, float* right, int length) noexcept
{
    // Both channels share the coefficients, so one two-lane register carries left and right through
    // each section with exactly the scalar arithmetic.
    using Pair = juce::dsp::SIMDRegister<double>;
    const int count = numActiveSections;
    // A single aligned two-double buffer moves values into and out of the registers.
    alignas(16) double lanes[2];
    const auto pairOf = [&lanes](double a, double b)
    {
        lanes[0] = a;
        lanes[1] = b;
        return Pair::fromRawArray(lanes);
    };

    std::array<Pair, kMaxBandSections> b0, b1, b2, a1, a2, s1, s2;
    for (int k = 0; k < count; ++k)
    {
        const auto& c = sections[(size_t)k];
        b0[(size_t)k] = Pair::expand(c.b0);
        b1[(size_t)k] = Pair::expand(c.b1);
        b2[(size_t)k] = Pair::expand(c.b2);
        a1[(size_t)k] = Pair::expand(c.a1);
        a2[(size_t)k] = Pair::expand(c.a2);
        s1[(size_t)k] = pairOf(states[0][(size_t)k].s1, states[1][(size_t)k].s1);
        s2[(size_t)k] = pairOf(states[0][(size_t)k].s2, states[1][(size_t)k].s2);
    }

    for (int i = 0; i < length; ++i)
    {
        Pair x = pairOf((double)left[i], (double)right[i]);
        for (size_t k = 0; k < (size_t)count; ++k)
        {
            const Pair y = b0[k] * x + s1[k];
            s1[k] = b1[k] * x - a1[k] * y + s2[k];
            s2[k] = b2[k] * x - a2[k] * y;
            x = y;
        }
        x.copyToRawArray(lanes);
        left[i] = (float)lanes[0];
        right[i] = (float)lanes[1];
    }

    // Writes the memory back to the band so later sub-blocks and other paths continue from it.
    for (int k = 0; k < count; ++k)
    {
        s1[(size_t)k].copyToRawArray(lanes);
        states[0][(size_t)k].s1 = lanes[0];
        states[1][(size_t)k].s1 = lanes[1];
        s2[(size_t)k].copyToRawArray(lanes);
        states[0][(size_t)k].s2 = lanes[0];
        states[1][(size_t)k].s2 = lanes[1];
    }
}
#endif

// Returns false, without touching the audio, when the skewed cascade is unavailable or there are
// too many bands, leaving the caller to choose another path. It also returns true when every band
// passes through. Sections are repacked only when the chained bands or their design serials differ
// from the cache. Memory is copied into the cascade before processing and back out afterwards.
bool FilterBand::runSkewedChain(FilterBand* const* bands, int numBands, float* left, float* right,
                                int numSamples, ChainCache& cache) noexcept
{
    if (!SkewedStereoCascade::isSupported() || numBands > kMaxChainedBands)
        return false;

    // A band that passes its input unchanged is skipped, as process() skips it.
    std::array<FilterBand*, kMaxChainedBands> chained{};
    int numChained = 0;
    bool packed = true;
    for (int n = 0; n < numBands; ++n)
    {
        auto* band = bands[n];
        if (band->isPassingThrough())
            continue;
        // The cache counts as current only if every position holds the same band with the same
        // serial.
        packed = packed && cache.bands[(size_t)numChained] == band &&
                 cache.designSerials[(size_t)numChained] == band->designSerial;
        chained[(size_t)numChained++] = band;
    }
    if (numChained == 0)
        return true;

    // The count check catches a cache that held more bands than are chained now.
    if (!packed || numChained != cache.numBands)
    {
        std::array<BiquadSection, SkewedStereoCascade::kMaxSections> sections;
        int bandEnds[kMaxChainedBands]{};
        int count = 0;
        for (int n = 0; n < numChained; ++n)
        {
            const auto& band = *chained[(size_t)n];
            for (int k = 0; k < band.numActiveSections; ++k)
                sections[(size_t)count++] = band.sections[(size_t)k];
            bandEnds[n] = count;
            cache.bands[(size_t)n] = &band;
            cache.designSerials[(size_t)n] = band.designSerial;
        }
        cache.cascade.setSections(sections.data(), bandEnds, numChained);
        cache.numBands = numChained;
    }

    // Memory is copied in the same band and section order used when packing the sections.
    int section = 0;
    for (int n = 0; n < numChained; ++n)
        for (int k = 0; k < chained[(size_t)n]->numActiveSections; ++k, ++section)
            for (int channel = 0; channel < 2; ++channel)
                cache.cascade.setState(section, channel,
                                       chained[(size_t)n]->states[(size_t)channel][(size_t)k]);

    cache.cascade.process(left, right, numSamples);

    section = 0;
    for (int n = 0; n < numChained; ++n)
        for (int k = 0; k < chained[(size_t)n]->numActiveSections; ++k, ++section)
            for (int channel = 0; channel < 2; ++channel)
                chained[(size_t)n]->states[(size_t)channel][(size_t)k] =
                    cache.cascade.getState(section, channel);
    return true;
}

// Each band is designed once, for the first sub-block's length, and the whole block then runs with
// those coefficients. The skewed cascade is tried first, then the fused chain for up to six bands,
// then band by band.
void FilterBand::processSteadyStereoChain(FilterBand* const* bands, int numBands, float* left, float* right,
                                          int numSamples, ChainCache& cache) noexcept
{
    // An empty block neither filters nor advances any ramp.
    if (numSamples <= 0)
        return;

    // Each band takes its design as process() would for the block's first sub-block.
    for (int n = 0; n < numBands; ++n)
        bands[n]->advanceAndDesign(juce::jmin(kDesignInterval, numSamples));

    if (runSkewedChain(bands, numBands, left, right, numSamples, cache))
        return;

#if SORVANTA_X86_DISPATCH
    // Memory is interleaved per section as s1 left, s1 right, s2 left, s2 right, matching
    // filterStereoChainFused's layout.
    if (cpuHasFma)
    {
        constexpr int kMaxChained = kMaxBandSections * 6;
        if (numBands <= 6)
        {
            std::array<BiquadSection, kMaxChained> sections;
            alignas(16) double state[kMaxChained * 4];
            std::array<FilterBand*, 6> chained{};
            int bandEnds[6]{};
            int numChained = 0, count = 0;
            for (int n = 0; n < numBands; ++n)
            {
                auto* band = bands[n];
                // A band that passes its input unchanged is skipped, as process() skips it.
                if (band->isPassingThrough())
                    continue;
                for (int k = 0; k < band->numActiveSections; ++k, ++count)
                {
                    sections[(size_t)count] = band->sections[(size_t)k];
                    state[4 * count] = band->states[0][(size_t)k].s1;
                    state[4 * count + 1] = band->states[1][(size_t)k].s1;
                    state[4 * count + 2] = band->states[0][(size_t)k].s2;
                    state[4 * count + 3] = band->states[1][(size_t)k].s2;
                }
                chained[(size_t)numChained] = band;
                bandEnds[numChained++] = count;
            }
            // If every band passes through, the audio is already final.
            if (numChained == 0)
                return;

            filterStereoChainFused(sections.data(), state, bandEnds, numChained, left, right, numSamples);

            // Memory is written back in the order it was gathered.
            count = 0;
            for (int n = 0; n < numChained; ++n)
                for (int k = 0; k < chained[(size_t)n]->numActiveSections; ++k, ++count)
                {
                    auto& band = *chained[(size_t)n];
                    band.states[0][(size_t)k].s1 = state[4 * count];
                    band.states[1][(size_t)k].s1 = state[4 * count + 1];
                    band.states[0][(size_t)k].s2 = state[4 * count + 2];
                    band.states[1][(size_t)k].s2 = state[4 * count + 3];
                }
            return;
        }
    }
#endif

    // Each band filters the whole block in turn in Stereo mode, and filterSubBlock applies each
    // band's own pass-through check.
    float* channels[2] = {left, right};
    for (int n = 0; n < numBands; ++n)
        bands[n]->filterSubBlock(channels, 2, 0, numSamples, Stereo);
}

// True only when the design is the identity and every active section's memory is zero in both
// rows.
bool FilterBand::isPassingThrough() const noexcept
{
    if (!identityDesign)
        return false;
    for (const auto& row : states)
        for (int k = 0; k < numActiveSections; ++k)
            if (row[(size_t)k].s1 != 0.0 || row[(size_t)k].s2 != 0.0)
                return false;
    return true;
}

void FilterBand::filterSubBlock(float* const* channels, int numChannels, int start, int length,
                                int mode) noexcept
{
    // An identity section with empty memory returns its input exactly and keeps its memory empty, so
    // a flat band costs nothing once any earlier shape has died away.
    if (isPassingThrough())
        return;

    const BiquadSection* coefficients = sections.data();
    BiquadState* row0 = states[0].data();
    BiquadState* row1 = states[1].data();
    const int count = numActiveSections;

    // Side on a single channel leaves it unchanged; every other mode filters the channel with row
    // 0.
    if (numChannels == 1)
    {
        if (mode == Side)
            return;
        float* x = channels[0] + start;
        for (int i = 0; i < length; ++i)
            x[i] = (float)runCascade(coefficients, row0, count, (double)x[i]);
        return;
    }

    float* left = channels[0] + start;
    float* right = channels[1] + start;
    switch (mode)
    {
    // Picks the fused path when the processor has it, then the packed path when a double SIMD
    // register holds two lanes, else the scalar loop.
    case Stereo:
#if SORVANTA_X86_DISPATCH
        if (cpuHasFma)
        {
            filterStereoFused(coefficients, states[0], states[1], count, left, right, length);
            break;
        }
#endif
#if JUCE_USE_SIMD
        if constexpr (juce::dsp::SIMDRegister<double>::SIMDNumElements == 2)
        {
            filterStereoPacked(left, right, length);
            break;
        }
#endif
        for (int i = 0; i < length; ++i)
        {
            double l = left[i], r = right[i];
            for (int k = 0; k < count; ++k)
            {
                l = row0[k].tick(coefficients[k], l);
                r = row1[k].tick(coefficients[k], r);
            }
            left[i] = (float)l;
            right[i] = (float)r;
        }
        break;
    // mid = (L + R)/2 and side = (L − R)/2, and the filtered mid is recombined as L = mid + side,
    // R = mid − side. For L = 1 and R = 0.5: mid is 0.75 and side is 0.25, so an unchanged mid
    // restores 1 and 0.5. Only row 0 holds memory here.
    case Mid:
        for (int i = 0; i < length; ++i)
        {
            const double mid = ((double)left[i] + (double)right[i]) * 0.5;
            const double side = ((double)left[i] - (double)right[i]) * 0.5;
            const double filtered = runCascade(coefficients, row0, count, mid);
            left[i] = (float)(filtered + side);
            right[i] = (float)(filtered - side);
        }
        break;
    case Side:
        for (int i = 0; i < length; ++i)
        {
            const double mid = ((double)left[i] + (double)right[i]) * 0.5;
            const double side = ((double)left[i] - (double)right[i]) * 0.5;
            const double filtered = runCascade(coefficients, row0, count, side);
            left[i] = (float)(mid + filtered);
            right[i] = (float)(mid - filtered);
        }
        break;
    // Right passes through untouched, and row 0 holds the left memory.
    case Left:
        for (int i = 0; i < length; ++i)
            left[i] = (float)runCascade(coefficients, row0, count, (double)left[i]);
        break;
    // Right is filtered with the row 0 memory as well.
    case Right:
        for (int i = 0; i < length; ++i)
            right[i] = (float)runCascade(coefficients, row0, count, (double)right[i]);
        break;
    // An unknown mode leaves both channels unchanged.
    default:
        break;
    }
}
} // namespace SorvantaDSP
