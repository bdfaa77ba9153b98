/*
 * Turns the band and tilt parameters into the minimum-phase filters each block and runs them on
 * the audio. At preparation every band's enable ramp and the type fades of bands 1 and 6 are
 * snapped to their resting values. Per block, the hand-off updates the live filters at the
 * processing rate and refreshes the host-rate FIR request records and the response snapshot,
 * redesigning sections only when their inputs changed. The path then oversamples mono or stereo
 * blocks when an oversampler is set. It runs all six bands as one stereo cascade when every band
 * is steady, and otherwise band by band with dry/wet crossfades.
 */
#include "processor/PluginProcessor.h"

#include "dsp/FilterDesign.h"

namespace
{
// Index into the type fades: band 1 and band 6 have one, the others none.
int typeFadeIndex(int bandIndex) noexcept
{
    // Band 0 uses fade slot 0, band 5 uses slot 1, and any other index gets -1, meaning it has no
    // type fade.
    return bandIndex == 0 ? 0 : (bandIndex == 5 ? 1 : -1);
}

int oversamplingFactorFor(int quality) noexcept
{
    // Quality 0 or below gives 1, quality 1 gives 2, and anything higher gives 4. With quality 2
    // and a 48 kHz host, the processing rate below becomes 192 kHz.
    return quality <= 0 ? 1 : (quality == 1 ? 2 : 4);
}

void setRampLength(juce::LinearSmoothedValue<float>& ramp, double sampleRate, float restingValue)
{
    // The ramp length is 15 ms of steps, so 720 steps at 48 kHz. The value is then snapped to rest
    // so nothing glides after a preparation.
    ramp.reset((int)std::floor(0.015 * sampleRate));
    ramp.setCurrentAndTargetValue(restingValue);
}
} // namespace

void SorvantaAudioProcessor::prepareBandFades(double sampleRate, int maxBlockSize)
{
    // Four times the block size holds one block at the largest oversampling factor, for up to two
    // channels.
    bandScratchBuffer.setSize(2, 4 * maxBlockSize);

    const bool anyAudition = bandParameters.anyAuditioned();
    for (size_t n = 0; n < (size_t)kNumBands; ++n)
    {
        // While any band is auditioned, every other band starts fully out; with none auditioned,
        // all bands start fully in.
        const bool muted = anyAudition && !bandParameters[n].isAuditioned();
        bandMuted[n] = muted;
        setRampLength(bandEnableGains[n], sampleRate, muted ? 0.0f : 1.0f);
    }
    anyBandAuditioned = anyAudition;

    // The committed types start as the current choices, so a preparation never begins with a type
    // fade.
    committedTypeChoices[0] = bandParameters[0].typeChoice();
    committedTypeChoices[1] = bandParameters[(size_t)kNumBands - 1].typeChoice();
    for (auto& fade : typeChangeGains)
        setRampLength(fade, sampleRate, 1.0f);
}

void SorvantaAudioProcessor::handOffBandsAndTilt(int numChannels, int quality)
{
    const bool smooth = readChoice(contourValue, 0) == 1;
    // The six records stay in place from block to block (the capacity is reserved at construction)
    // and each is rewritten only where it changed: copying them whole every block cost more than
    // everything else in the hand-off.
    if (rawBandSources.size() != (size_t)kNumBands)
        rawBandSources.resize((size_t)kNumBands);
    responseSnapshot.fill(0.0f);

    const bool anyAudition = bandParameters.anyAuditioned();
    anyBandAuditioned = anyAudition;

    // Only mono and stereo layouts take the oversampled rate, which matches the two oversamplers
    // used by the minimum-phase path.
    const bool canOversample = numChannels == 1 || numChannels == 2;
    const double hostRate = preparedSampleRate;
    const double processingRate = hostRate * (canOversample ? oversamplingFactorFor(quality) : 1);

    for (int n = 0; n < kNumBands; ++n)
    {
        const auto settings = bandParameters[(size_t)n].read();
        const int typeChoice = settings.typeChoice;
        const int mode = settings.channelMode;
        const float freq = settings.frequency;
        const float gain = settings.gainDb;
        const float q = settings.q;
        const bool audition = settings.auditioned;
        const int order = settings.order;

        // A type change on bands 1 and 6 fades the band out with its old shape, commits the new type
        // once silent, and fades back in; returning to the committed type turns a fade-out around.
        int committedType = SorvantaDSP::Bell;
        const int fadeIndex = typeFadeIndex(n);
        if (fadeIndex >= 0)
        {
            auto& fade = typeChangeGains[(size_t)fadeIndex];
            int& committed = committedTypeChoices[(size_t)fadeIndex];
            // A worked case: committed 0, choice becomes 1. The first block sets the target to 0.
            // Later blocks do nothing while the fade falls. Once it rests at 0, the new type 1 is
            // committed and the fade targets 1. Picking 0 again before silence sets the target
            // back to 1.
            if (typeChoice == committed)
            {
                if (fade.getTargetValue() < 1.0f)
                    fade.setTargetValue(1.0f);
            }
            else if (fade.getTargetValue() > 0.0f)
            {
                fade.setTargetValue(0.0f);
            }
            else if (!fade.isSmoothing() && fade.getCurrentValue() <= 0.0f)
            {
                committed = typeChoice;
                fade.setTargetValue(1.0f);
            }
            // The band number passed here is one-based, and the committed type, not the requested
            // one, shapes the live filter.
            committedType = BandParameterView::filterTypeForChoice(n + 1, committed);
        }

        auto& band = filterBands[(size_t)n];
        band.type = committedType;
        band.order = order;
        band.smoothContour = smooth;
        // Live filters run at the oversampled rate, while the FIR sections below are designed at
        // the host rate.
        band.sampleRate = processingRate;
        band.frequency.setTargetValue(freq);
        band.gainDb.setTargetValue(gain);
        band.q.setTargetValue(q);

        auto& trackers = bandSnapshotTrackers[(size_t)n];
        // The live filters glide toward the raw values. The FIR design and the snapshot both use
        // the trackers' published values, so they agree with each other.
        const float publishedFreq = trackers[0].updateFrequency(freq);
        const float publishedGain = trackers[1].updateGain(gain);
        const float publishedQ = trackers[2].updateQ(q);

        // The FIR request sees the requested type at once, at the host rate. A taken-out band's record
        // has no sections; the sections it held stay designed for when it comes back.
        auto& source = rawBandSources[(size_t)n];
        source.channelMode = mode;
        source.numSections = 0;
        // While any band is auditioned, only auditioned bands contribute sections.
        if (!anyAudition || audition)
        {
            auto design = settings.toDesign(smooth);
            design.frequency = publishedFreq;
            design.gainDb = publishedGain;
            design.q = publishedQ;
            auto& cache = rawDesignCache[(size_t)n];
            // The per-band cache skips the design when the design and the rate are unchanged. It
            // also keeps a returning band's old sections in the source record valid.
            if (!cache.valid || cache.design != design || cache.sampleRate != hostRate)
            {
                cache.numSections = SorvantaDSP::designBandSections(design, hostRate, source.sections);
                cache.design = design;
                cache.sampleRate = hostRate;
                cache.valid = true;
            }
            source.numSections = cache.numSections;
        }

        float* entry = responseSnapshot.data() + n * SorvantaDSP::kSnapshotValuesPerBand;
        // Only bands 1 and 6 record their requested type; the other bands always store 0.
        entry[0] = (float)(fadeIndex >= 0 ? typeChoice : 0);
        entry[1] = (float)mode;
        entry[2] = publishedFreq;
        entry[3] = publishedGain;
        entry[4] = publishedQ;
        entry[5] = (float)settings.slopeChoice;
        entry[6] = audition ? 1.0f : 0.0f;
    }

    const float tiltFreq = readRaw(tiltFreqValue, 1000.0f);
    const float tiltGain = readRaw(tiltGainValue, 0.0f);
    // The live tilt is redesigned every block at the processing rate. The FIR tilt sections are
    // redesigned only when the published frequency, gain or host rate differ from the last design.
    tiltEngine.design(tiltFreq, tiltGain, processingRate);

    const float publishedTiltFreq = tiltSnapshotTrackers[0].updateFrequency(tiltFreq);
    const float publishedTiltGain = tiltSnapshotTrackers[1].updateGain(tiltGain);
    const std::array<float, 3> tiltDesign{publishedTiltFreq, publishedTiltGain, (float)hostRate};
    if (tiltDesign != rawTiltDesignedFrom)
    {
        SorvantaDSP::designTiltSections(publishedTiltFreq, publishedTiltGain, hostRate, rawTiltSections[0],
                                        rawTiltSections[1]);
        rawTiltDesignedFrom = tiltDesign;
    }

    // The contour goes into the snapshot as its raw value, so any change to it counts as a
    // snapshot change.
    responseSnapshot[SorvantaDSP::kSnapshotContourIndex] = readRaw(contourValue, 0.0f);
    responseSnapshot[SorvantaDSP::kSnapshotTiltFrequencyIndex] = publishedTiltFreq;
    responseSnapshot[SorvantaDSP::kSnapshotTiltGainIndex] = publishedTiltGain;
}

void SorvantaAudioProcessor::runMinimumPhasePath(juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    juce::dsp::Oversampling<float>* oversampler = nullptr;
    if (numChannels == 2)
        oversampler = stereoOversampler;
    else if (numChannels == 1)
        oversampler = monoOversampler;

    // With no oversampler the bands run at the host rate with factor 1, and the tilt works on the
    // buffer directly.
    if (oversampler == nullptr)
    {
        processBandsOnBlock(buffer.getArrayOfWritePointers(), numChannels, buffer.getNumSamples(), 1);
        tiltEngine.process(buffer);
        return;
    }

    juce::dsp::AudioBlock<float> block(buffer);
    // The block is upsampled, filtered and then downsampled back into the same buffer. The factor
    // is passed on so the fades keep host-sample timing.
    auto upsampled = oversampler->processSamplesUp(block);
    const int factor = (int)oversampler->getOversamplingFactor();
    std::array<float*, 2> channels{};
    for (int c = 0; c < numChannels; ++c)
        channels[(size_t)c] = upsampled.getChannelPointer((size_t)c);
    const int upsampledLength = (int)upsampled.getNumSamples();

    processBandsOnBlock(channels.data(), numChannels, upsampledLength, factor);
    tiltEngine.process(channels.data(), numChannels, upsampledLength);
    oversampler->processSamplesDown(block);
}

void SorvantaAudioProcessor::processBandsOnBlock(float* const* channels, int numChannels, int numSamples,
                                                 int factor)
{
    for (int n = 0; n < kNumBands; ++n)
    {
        // Muting is re-read every block, but a ramp target is set only when the muted state flips,
        // so a running fade is not restarted.
        const bool muted = anyBandAuditioned && !bandParameters[(size_t)n].isAuditioned();
        if (muted != bandMuted[(size_t)n])
        {
            bandEnableGains[(size_t)n].setTargetValue(muted ? 0.0f : 1.0f);
            bandMuted[(size_t)n] = muted;
        }
    }

    // The cascade handles only two channels, so mono always takes the band-by-band path.
    if (numChannels == 2 && canChainBands())
    {
        std::array<SorvantaDSP::FilterBand*, kNumBands> chain{};
        for (int n = 0; n < kNumBands; ++n)
            chain[(size_t)n] = &filterBands[(size_t)n];
        SorvantaDSP::FilterBand::processSteadyStereoChain(chain.data(), kNumBands, channels[0], channels[1],
                                                          numSamples, steadyChainCache);
        return;
    }

    for (int n = 0; n < kNumBands; ++n)
        processOneBand(n, channels, numChannels, numSamples, factor);
}

bool SorvantaAudioProcessor::canChainBands() const noexcept
{
    // Bands that are fully in, not fading, not gliding and filter both channels alike can run as
    // one cascade; anything else takes the band-by-band path.
    for (int n = 0; n < kNumBands; ++n)
    {
        if (bandParameters[(size_t)n].channelMode() != SorvantaDSP::Stereo ||
            !filterBands[(size_t)n].isSteady())
            return false;
        const auto& enable = bandEnableGains[(size_t)n];
        if (enable.isSmoothing() || enable.getCurrentValue() < 1.0f)
            return false;
        const int fadeIndex = typeFadeIndex(n);
        if (fadeIndex >= 0)
        {
            const auto& typeFade = typeChangeGains[(size_t)fadeIndex];
            if (typeFade.isSmoothing() || typeFade.getCurrentValue() < 1.0f)
                return false;
        }
    }
    return true;
}

void SorvantaAudioProcessor::processOneBand(int bandIndex, float* const* channels, int numChannels,
                                            int numSamples, int factor)
{
    auto& band = filterBands[(size_t)bandIndex];
    const int mode = bandParameters[(size_t)bandIndex].channelMode();
    auto& enable = bandEnableGains[(size_t)bandIndex];
    const int fadeIndex = typeFadeIndex(bandIndex);
    auto* typeFade = fadeIndex >= 0 ? &typeChangeGains[(size_t)fadeIndex] : nullptr;

    const bool fading = enable.isSmoothing() || (typeFade != nullptr && typeFade->isSmoothing());
    const float enableValue = enable.getCurrentValue();
    const float typeValue = typeFade != nullptr ? typeFade->getCurrentValue() : 1.0f;

    // A band that is fully in and not fading filters the audio in place, with no scratch copy
    // needed.
    if (!fading && enableValue >= 1.0f && typeValue >= 1.0f)
    {
        band.process(channels, numChannels, numSamples, mode);
        return;
    }

    // The scratch buffer keeps the dry input so it can be mixed with the filtered signal.
    const int scratchChannels = juce::jmin(numChannels, bandScratchBuffer.getNumChannels());
    std::array<float*, 2> scratch{};
    for (int c = 0; c < scratchChannels; ++c)
    {
        scratch[(size_t)c] = bandScratchBuffer.getWritePointer(c);
        juce::FloatVectorOperations::copy(scratch[(size_t)c], channels[c], numSamples);
    }

    // When the band is fully out, it filters the scratch copy instead. The output stays dry while
    // the filter memory keeps up with the signal.
    if (!fading && (enableValue <= 0.0f || typeValue <= 0.0f))
    {
        // Taken out: the band keeps following the signal so it comes back without a click.
        band.process(scratch.data(), scratchChannels, numSamples, mode);
        return;
    }

    // During a fade the filtered output is blended with the dry copy by the product of the enable
    // ramp and the type fade. At factor 4, samples 0 to 3 share one weight, so a 720-step ramp
    // lasts 15 ms at 48 kHz at every quality.
    band.process(channels, numChannels, numSamples, mode);
    float weight = 1.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        // Oversampled blocks advance the fades once per host sample, so a fade lasts the same time
        // at every quality.
        if (i % factor == 0)
            weight = enable.getNextValue() * (typeFade != nullptr ? typeFade->getNextValue() : 1.0f);
        for (int c = 0; c < scratchChannels; ++c)
            channels[c][i] = scratch[(size_t)c][i] * (1.0f - weight) + channels[c][i] * weight;
    }
}
