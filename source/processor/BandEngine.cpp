/*
 * Runs the six filter bands and the tilt on each block, either at the host rate or inside a 2x or
 * 4x oversampler picked by selectQuality. prepare builds every oversampler in advance and puts the
 * glides and fades at rest on the given settings. After that, handOff writes each block's types,
 * targets and processing rate, and process is the only place where bands, fades and glides
 * advance. Stereo blocks whose bands are all steady, fully in and not fading run as one chained
 * cascade. Otherwise each band runs on its own and, while fading, is cross-faded with a copy of
 * its input. A block that follows skip starts from silenced filter memory.
 */
#include "processor/BandEngine.h"

#include "processor/Ramps.h"

namespace
{
// Quality 0 or below runs at the host rate, 1 doubles it, and any higher value quadruples it. For
// example, quality 3 gives 4. Before the first selectQuality, quality is -1, which gives 1.
int oversamplingFactorFor(int quality) noexcept
{
    return quality <= 0 ? 1 : (quality == 1 ? 2 : 4);
}
} // namespace

// Only the first and last bands own a type-change fade: index 0 maps to fade 0, the last index to
// fade 1, and every middle band to -1, which callers test for to skip the fade.
int BandEngine::typeFadeIndex(int bandIndex) noexcept
{
    return bandIndex == 0 ? 0 : (bandIndex == SorvantaParams::kNumBands - 1 ? 1 : -1);
}

void BandEngine::prepare(double sampleRate, int maxBlockSize, const BandArray& settings)
{
    // Kept so that handOff can multiply it by the oversampling factor to get the bands' design
    // rate.
    hostRate = sampleRate;

    const juce::dsp::ProcessSpec spec{sampleRate, (juce::uint32)maxBlockSize, 2};
    const int glide = Ramps::bandGlideLength(sampleRate);
    for (size_t n = 0; n < bands.size(); ++n)
    {
        auto& band = bands[n];
        band.prepare(spec);
        Ramps::rest(band.frequency, glide, settings[n].frequency);
        Ramps::rest(band.gainDb, glide, settings[n].gainDb);
        Ramps::rest(band.q, glide, settings[n].q);
    }
    tilt.prepare();

    // At 4x the upsampled block is four times the host block, and processOneBand copies a band's
    // input here before cross-fading. A smaller buffer would overrun at the highest quality.
    scratch.setSize(2, 4 * maxBlockSize);

    const int fade = Ramps::switchLength(sampleRate);
    // The leading :: reaches the free function in BandParameterView.h rather than the member field
    // of the same name.
    anyAuditioned = ::anyAuditioned(settings);
    for (size_t n = 0; n < bands.size(); ++n)
    {
        // This is computed the same way processBands does, so the first block finds each enable
        // gain already at 0 or 1 and starts no fade.
        muted[n] = anyAuditioned && !settings[n].auditioned;
        Ramps::rest(enableGains[n], fade, muted[n] ? 0.0f : 1.0f);
    }

    // The committed choices come from band 1 (front) and band 6 (back), matching fade indices 0
    // and 1.
    committedTypeChoices = {settings.front().typeChoice, settings.back().typeChoice};
    for (auto& typeFade : typeChangeGains)
        Ramps::rest(typeFade, fade, 1.0f);

    // The framework's factor argument counts halving stages, so index 0 gives 2x and index 1 gives
    // 4x. Layout 0 has two channels and layout 1 has one. Integer latency is requested so the
    // reported delay is a whole number of samples.
    for (size_t factor = 0; factor < oversamplers.size(); ++factor)
        for (size_t layout = 0; layout < 2; ++layout)
        {
            auto oversampler = std::make_unique<Oversampler>(
                layout == 0 ? 2 : 1, factor + 1, Oversampler::filterHalfBandPolyphaseIIR, true, true);
            oversampler->initProcessing((size_t)maxBlockSize);
            oversamplers[factor][layout] = std::move(oversampler);
        }
    for (size_t factor = 0; factor < fastStereoOversamplers.size(); ++factor)
    {
        auto oversampler = std::make_unique<SorvantaDSP::StereoPolyphaseOversampler>((int)factor + 1);
        oversampler->prepare(maxBlockSize);
        fastStereoOversamplers[factor] = std::move(oversampler);
    }
    // Setting -1 makes the next selectQuality call count as a change for any value, including 0,
    // so the pointers are always wired after preparation.
    quality = -1;
    stereoOversampler = monoOversampler = nullptr;
    fastStereoOversampler = nullptr;
}

void BandEngine::reset() noexcept
{
    for (auto& band : bands)
        band.reset();
    tilt.reset();
    // Only the oversamplers currently in use are reset; the unused ones are reset when
    // selectQuality picks them.
    for (auto* oversampler : {stereoOversampler, monoOversampler})
        if (oversampler != nullptr)
            oversampler->reset();
    if (fastStereoOversampler != nullptr)
        fastStereoOversampler->reset();
}

bool BandEngine::selectQuality(int newQuality) noexcept
{
    if (newQuality == quality)
        return false;
    quality = newQuality;

    if (quality <= 0)
    {
        stereoOversampler = monoOversampler = nullptr;
        fastStereoOversampler = nullptr;
        return true;
    }

    // A newly picked pair starts from silence, as freshly built ones would.
    auto& pair = oversamplers[quality == 1 ? 0 : 1];
    stereoOversampler = pair[0].get();
    monoOversampler = pair[1].get();
    fastStereoOversampler = fastStereoOversamplers[quality == 1 ? 0 : 1].get();
    stereoOversampler->reset();
    monoOversampler->reset();
    fastStereoOversampler->reset();
    return true;
}

int BandEngine::getOversamplingLatency(bool mono) const noexcept
{
    const auto* oversampler = mono ? monoOversampler : stereoOversampler;
    if (oversampler == nullptr)
        return 0;
    // The filters' delay near 0 Hz with the fractional delay that makes it whole: what a low-frequency
    // signal is delayed by at every factor (the half-band filters are minimum phase, so their delay
    // grows only near the top of the band).
    return juce::roundToInt(oversampler->getLatencyInSamples());
}

void BandEngine::handOff(const BandArray& settings, bool smoothContour, float tiltFrequency, float tiltGainDb,
                         int numChannels) noexcept
{
    // process oversamples only mono and stereo buffers, so any other channel count must be
    // designed at the host rate. For example, 48 kHz at quality 2 in stereo designs the bands at
    // 192 kHz, while a 6-channel buffer stays at 48 kHz.
    const bool canOversample = numChannels == 1 || numChannels == 2;
    const double processingRate = hostRate * (canOversample ? oversamplingFactorFor(quality) : 1);

    anyAuditioned = ::anyAuditioned(settings);

    for (int n = 0; n < SorvantaParams::kNumBands; ++n)
    {
        const auto& setting = settings[(size_t)n];
        channelModes[(size_t)n] = setting.channelMode;
        auditioned[(size_t)n] = setting.auditioned;

        // Returning to the committed type turns a fade-out around; a different type fades out first and
        // is committed once the band is silent.
        int committedType = SorvantaDSP::Bell;
        const int fadeIndex = typeFadeIndex(n);
        if (fadeIndex >= 0)
        {
            auto& fade = typeChangeGains[(size_t)fadeIndex];
            int& committed = committedTypeChoices[(size_t)fadeIndex];
            // Trace: the committed choice is 0 and the user picks 1. The first hand-off sets the
            // target to 0, and later hand-offs leave it alone while it falls. Once the fade rests
            // at 0, choice 1 is committed and the target returns to 1. Picking 0 again mid-fade
            // turns the fade back up instead.
            if (setting.typeChoice == committed)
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
                committed = setting.typeChoice;
                fade.setTargetValue(1.0f);
            }
            // filterTypeForChoice takes a 1-based band number, hence n + 1.
            committedType = BandParameterView::filterTypeForChoice(n + 1, committed);
        }

        auto& band = bands[(size_t)n];
        band.type = committedType;
        band.order = setting.order;
        band.smoothContour = smoothContour;
        // This is the rate the band actually runs at, which is the oversampled rate when process
        // upsamples.
        band.sampleRate = processingRate;
        band.frequency.setTargetValue(setting.frequency);
        band.gainDb.setTargetValue(setting.gainDb);
        band.q.setTargetValue(setting.q);
    }

    tilt.design(tiltFrequency, tiltGainDb, processingRate);
}

void BandEngine::process(juce::AudioBuffer<float>& buffer) noexcept
{
    // The filters and active oversamplers hold audio from the last time this path ran, so they are
    // cleared before it is reused.
    if (skippedBlock)
        reset();
    skippedBlock = false;

    const int numChannels = buffer.getNumChannels();
    // A buffer with more than two channels finds no oversampler and takes the host-rate branch
    // below.
    Oversampler* oversampler =
        numChannels == 2 ? stereoOversampler : (numChannels == 1 ? monoOversampler : nullptr);

    if (oversampler == nullptr)
    {
        processBands(buffer.getArrayOfWritePointers(), numChannels, buffer.getNumSamples(), 1);
        tilt.process(buffer);
        return;
    }

    juce::dsp::AudioBlock<float> block(buffer);
    // The vectorised oversampler handles stereo unless a test forces the framework one. Mono
    // always uses the framework oversampler.
    if (numChannels == 2 && fastStereoOversampler != nullptr && !frameworkStereo)
    {
        processOversampled(*fastStereoOversampler, block);
        return;
    }
    processOversampled(*oversampler, block);
}

template <typename AnyOversampler>
void BandEngine::processOversampled(AnyOversampler& oversampler, juce::dsp::AudioBlock<float>& block) noexcept
{
    auto upsampled = oversampler.processSamplesUp(block);
    const int factor = (int)oversampler.getOversamplingFactor();
    const int numChannels = (int)upsampled.getNumChannels();
    std::array<float*, 2> channels{};
    for (int c = 0; c < numChannels; ++c)
        channels[(size_t)c] = upsampled.getChannelPointer((size_t)c);
    const int upsampledLength = (int)upsampled.getNumSamples();

    // The factor is passed so that fades inside processOneBand step once per host sample.
    processBands(channels.data(), numChannels, upsampledLength, factor);
    tilt.process(channels.data(), numChannels, upsampledLength);
    // This downsamples the processed upsampled data back into the caller's block, overwriting it
    // in place.
    oversampler.processSamplesDown(block);
}

void BandEngine::processBands(float* const* channels, int numChannels, int numSamples, int factor) noexcept
{
    for (size_t n = 0; n < bands.size(); ++n)
    {
        // The target is set only when the taken-out state flips, so an unchanged state does not
        // restart a ramp in progress.
        const bool takenOut = anyAuditioned && !auditioned[n];
        if (takenOut != muted[n])
        {
            enableGains[n].setTargetValue(takenOut ? 0.0f : 1.0f);
            muted[n] = takenOut;
        }
    }

    // The chained path has no fades, so it needs no factor.
    if (numChannels == 2 && canChainBands())
    {
        std::array<SorvantaDSP::FilterBand*, SorvantaParams::kNumBands> chain{};
        for (size_t n = 0; n < bands.size(); ++n)
            chain[n] = &bands[n];
        SorvantaDSP::FilterBand::processSteadyStereoChain(chain.data(), (int)chain.size(), channels[0],
                                                          channels[1], numSamples, steadyChainCache);
        return;
    }

    for (int n = 0; n < SorvantaParams::kNumBands; ++n)
        processOneBand(n, channels, numChannels, numSamples, factor);
}

bool BandEngine::canChainBands() const noexcept
{
    // Bands that are fully in, not fading, not gliding and filter both channels alike can run as
    // one cascade; anything else takes the band-by-band path.
    for (int n = 0; n < SorvantaParams::kNumBands; ++n)
    {
        if (channelModes[(size_t)n] != SorvantaDSP::Stereo || !bands[(size_t)n].isSteady())
            return false;
        const auto& enable = enableGains[(size_t)n];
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

void BandEngine::processOneBand(int index, float* const* channels, int numChannels, int numSamples,
                                int factor) noexcept
{
    auto& band = bands[(size_t)index];
    const int mode = channelModes[(size_t)index];
    auto& enable = enableGains[(size_t)index];
    const int fadeIndex = typeFadeIndex(index);
    auto* typeFade = fadeIndex >= 0 ? &typeChangeGains[(size_t)fadeIndex] : nullptr;

    const bool fading = enable.isSmoothing() || (typeFade != nullptr && typeFade->isSmoothing());
    const float enableValue = enable.getCurrentValue();
    const float typeValue = typeFade != nullptr ? typeFade->getCurrentValue() : 1.0f;

    // Fully in and not fading: the band filters the block in place with no copy.
    if (!fading && enableValue >= 1.0f && typeValue >= 1.0f)
    {
        band.process(channels, numChannels, numSamples, mode);
        return;
    }

    // The scratch buffer has two channels, which caps the copies even if more channels arrive at
    // the host rate.
    const int scratchChannels = juce::jmin(numChannels, scratch.getNumChannels());
    std::array<float*, 2> copies{};
    for (int c = 0; c < scratchChannels; ++c)
    {
        copies[(size_t)c] = scratch.getWritePointer(c);
        juce::FloatVectorOperations::copy(copies[(size_t)c], channels[c], numSamples);
    }

    // Fully out: the band filters only the copy, so the block passes through unchanged.
    if (!fading && (enableValue <= 0.0f || typeValue <= 0.0f))
    {
        // Taken out: the band keeps following the signal so it comes back without a click.
        band.process(copies.data(), scratchChannels, numSamples, mode);
        return;
    }

    // Trace at 4x with a 128-sample host block: the 512 upsampled samples update the weight at i =
    // 0, 4, 8 and so on, which is 128 ramp steps, the same as at the host rate. The output is the
    // dry copy times (1 - weight) plus the filtered sample times weight.
    band.process(channels, numChannels, numSamples, mode);
    float weight = 1.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        // Oversampled blocks advance the fades once per host sample, so a fade lasts the same time
        // at every quality.
        if (i % factor == 0)
            weight = enable.getNextValue() * (typeFade != nullptr ? typeFade->getNextValue() : 1.0f);
        for (int c = 0; c < scratchChannels; ++c)
            channels[c][i] = copies[(size_t)c][i] * (1.0f - weight) + channels[c][i] * weight;
    }
}
