#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"

namespace
{
int rampSamples(double sampleRate, double seconds)
{
    return (int)std::floor(seconds * sampleRate);
}

void setRamp(juce::LinearSmoothedValue<float>& ramp, int lengthInSamples, float restingValue)
{
    ramp.reset(lengthInSamples);
    ramp.setCurrentAndTargetValue(restingValue);
}
} // namespace

SorvantaAudioProcessor::SorvantaAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, &undoManager, "PARAMETERS", createParameterLayout()), presetManager(*this)
{
    cacheParameterPointers();
    rawBandSources.reserve(kNumBands);

    for (auto* parameter : getParameters())
        parameter->addListener(this);

    recomputeAutoGainCompensation();
    autoGainTimer.startTimer(33);

    abSlotA = apvts.copyState();
    abSlotB = abSlotA.createCopy();

    presetManager.presetResolver = [](SorvantaPresets::PresetOrigin origin, const juce::String& key)
    {
        return PresetManager::fetchPresetText(origin, key);
    };
}

SorvantaAudioProcessor::~SorvantaAudioProcessor()
{
    for (auto* parameter : getParameters())
        parameter->removeListener(this);
    autoGainTimer.stopTimer();
    stopTimer();
}

void SorvantaAudioProcessor::cacheParameterPointers()
{
    bandParameters = AllBandParameters(apvts);
    contourValue = apvts.getRawParameterValue("contour");
    tiltFreqValue = apvts.getRawParameterValue("tiltFreq");
    tiltGainValue = apvts.getRawParameterValue("tiltGain");
    phaseModeValue = apvts.getRawParameterValue("phaseMode");
    qualityValue = apvts.getRawParameterValue("quality");
    outputTrimValue = apvts.getRawParameterValue("outputTrim");
    bypassValue = apvts.getRawParameterValue("bypass");
    bypassParameter = apvts.getParameter("bypass");
    polarityValue = apvts.getRawParameterValue("polarity");
    autoGainValue = apvts.getRawParameterValue("autoGain");
}

bool SorvantaAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void SorvantaAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Nothing is sized before the first preparation, and nothing may run while one is under way.
    if (preparing.load(std::memory_order_acquire) || !prepared)
    {
        if (!buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    const int totalSamples = buffer.getNumSamples();
    if (totalSamples <= preparedBlockSize)
    {
        processChunk(buffer);
        return;
    }

    // A host that sends more than it announced gets the block in prepared-size pieces.
    for (int start = 0; start < totalSamples; start += preparedBlockSize)
    {
        const int length = juce::jmin(preparedBlockSize, totalSamples - start);
        juce::AudioBuffer<float> chunk(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                       length);
        processChunk(chunk);
    }
}

void SorvantaAudioProcessor::processChunk(juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (!buffer.hasBeenCleared())
        for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
            if (channel < numChannels)
                buffer.clear(channel, 0, numSamples);

    analyzer.pushBlock(buffer, true);

    writeDryRing(buffer, numSamples);

    const bool engaged = readSwitch(bypassValue, false);
    if (engaged != bypassEngaged)
    {
        wetGain.setTargetValue(engaged ? 0.0f : 1.0f);
        bypassEngaged = engaged;
    }

    // Fully wet with no crossfade running, the output takes none of the dry signal.
    if (!isSettledFullyWet())
        readDryDelayed(numChannels, numSamples);

    const bool inverted = readSwitch(polarityValue, false);
    if (inverted != polarityInverted)
    {
        polarityGain.setTargetValue(inverted ? -1.0f : 1.0f);
        polarityInverted = inverted;
    }

    detectPhaseModeRequest();

    // One reading of "quality" per block, so the band rate and the oversampler always agree.
    const int quality = readChoice(qualityValue, 0);
    const int qualityBefore = oversamplingQuality;
    selectOversamplers(quality);
    if (quality != qualityBefore && !phaseFadingOut && !phaseFadingIn &&
        currentPhaseMode == SorvantaDSP::Minimum)
        latencyReporter.report(computeLatency(SorvantaDSP::Minimum));

    handOffBandsAndTilt(numChannels, quality);
    runSignalPath(buffer);

    updateStateChangeDuckHandoff();

    const float trim = readRaw(outputTrimValue, 0.0f);
    const float autoDb = readSwitch(autoGainValue, false) ? autoGainCompensationDb.load() : 0.0f;
    const float totalDb = trim + autoDb;
    outputGain.setTargetValue(totalDb > -100.0f ? std::pow(10.0f, totalDb * 0.05f) : 0.0f);

    applyGainStage(buffer, numSamples);
    finishBlockOutput(buffer, false);
}

void SorvantaAudioProcessor::writeDryRing(const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const int numChannels = buffer.getNumChannels();
    if (numChannels > 0 && numSamples > 0)
    {
        const int channelsToCopy = numChannels == 1 ? 1 : 2;
        for (int channel = 0; channel < channelsToCopy; ++channel)
        {
            copyIntoRing(buffer.getReadPointer(channel), dryRing.getWritePointer(channel), dryRingWriteIndex,
                         numSamples);
        }
    }
    dryRingWriteIndex = (dryRingWriteIndex + numSamples) % dryRingLength;
}

// The ring is copied in at most two runs (up to its end, then from its start), not wrapped per sample.
void SorvantaAudioProcessor::copyIntoRing(const float* source, float* ring, int index,
                                          int numSamples) const noexcept
{
    while (numSamples > 0)
    {
        const int run = juce::jmin(numSamples, dryRingLength - index);
        juce::FloatVectorOperations::copy(ring + index, source, run);
        source += run;
        numSamples -= run;
        index = 0;
    }
}

void SorvantaAudioProcessor::copyOutOfRing(const float* ring, int index, float* destination,
                                           int numSamples) const noexcept
{
    while (numSamples > 0)
    {
        const int run = juce::jmin(numSamples, dryRingLength - index);
        juce::FloatVectorOperations::copy(destination, ring + index, run);
        destination += run;
        numSamples -= run;
        index = 0;
    }
}

void SorvantaAudioProcessor::readDryDelayed(int numChannels, int numSamples)
{
    if (numChannels <= 0)
        return;

    const int latency = juce::jlimit(0, kMaxLatencySamples, getAppliedLatencySamples());
    int start = (dryRingWriteIndex - (latency + numSamples)) % dryRingLength;
    if (start < 0)
        start += dryRingLength;

    const int channelsToCopy = numChannels == 1 ? 1 : 2;
    for (int channel = 0; channel < channelsToCopy; ++channel)
    {
        copyOutOfRing(dryRing.getReadPointer(channel), start, dryDelayed.getWritePointer(channel),
                      numSamples);
    }
}

void SorvantaAudioProcessor::applyGainStage(juce::AudioBuffer<float>& buffer, int numSamples)
{
    const int numChannels = buffer.getNumChannels();
    float* const* channels = buffer.getArrayOfWritePointers();
    if (!phaseFadingOut && !waitingForLatency && !phaseFadingIn && !outputGain.isSmoothing() &&
        !polarityGain.isSmoothing() && !duckGain.isSmoothing())
    {
        // Nothing moves: every sample gets the same product, so one vector multiply per channel does.
        const float gain = phaseSwitchGain * outputGain.getCurrentValue() * polarityGain.getCurrentValue() *
                           duckGain.getCurrentValue();
        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::multiply(channels[channel], gain, numSamples);
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        const float phaseGain = advancePhaseSwitchGain();
        const float gain =
            phaseGain * outputGain.getNextValue() * polarityGain.getNextValue() * duckGain.getNextValue();
        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][i] *= gain;
    }
}

void SorvantaAudioProcessor::finishBlockOutput(juce::AudioBuffer<float>& buffer, bool)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    float* const* channels = buffer.getArrayOfWritePointers();
    const int dryChannels = juce::jmin(numChannels, 2);
    if (isSettledFullyWet())
    {
        analyzer.pushBlock(buffer, false);
        return;
    }
    if (!wetGain.isSmoothing())
    {
        // A settled crossfade mixes with one weight: the same arithmetic in a loop that vectorises.
        const float wet = wetGain.getCurrentValue();
        for (int channel = 0; channel < dryChannels; ++channel)
        {
            float* out = channels[channel];
            const float* dry = dryDelayed.getReadPointer(channel);
            for (int i = 0; i < numSamples; ++i)
                out[i] = out[i] * wet + dry[i] * (1.0f - wet);
        }
        analyzer.pushBlock(buffer, false);
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        const float wet = wetGain.getNextValue();
        for (int channel = 0; channel < dryChannels; ++channel)
            channels[channel][i] =
                channels[channel][i] * wet + dryDelayed.getSample(channel, i) * (1.0f - wet);
    }
    analyzer.pushBlock(buffer, false);
}

void SorvantaAudioProcessor::runSignalPath(juce::AudioBuffer<float>& buffer)
{
    runFirStages(buffer);
    if (currentPhaseMode == SorvantaDSP::Minimum)
        runMinimumPhasePath(buffer);
}

//==============================================================================
void SorvantaAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int maxBlock = juce::jmax(1, maximumExpectedSamplesPerBlock);
    if (prepared && sampleRate == preparedSampleRate && maxBlock == preparedBlockSize)
        return;

    prepared = true;
    preparing.exchange(true);
    preparedSampleRate = sampleRate;
    preparedBlockSize = maxBlock;

    analyzer.prepare(sampleRate, maxBlock);

    const juce::dsp::ProcessSpec spec{sampleRate, (juce::uint32)maxBlock, 2};
    for (auto& band : filterBands)
        band.prepare(spec);
    tiltEngine.prepare();
    phaseEngine.prepare(sampleRate, maxBlock);

    isolatedBand.exchange(0);

    buildOversamplers();

    const int initialMode = readChoice(phaseModeValue, SorvantaDSP::Minimum);
    currentPhaseMode = pendingPhaseMode = initialMode;
    phaseFadingOut = phaseFadingIn = false;
    phaseSwitchGain = 1.0f;
    preparePhaseSwitch(sampleRate);

    dryDelayed.setSize(2, maxBlock);
    dryRingLength = maxBlock + kMaxLatencySamples;
    dryRing.setSize(2, dryRingLength);
    dryRing.clear();
    dryRingWriteIndex = 0;

    prepareRamps(sampleRate);
    prepareBandFades(sampleRate, maxBlock);

    selectOversamplers(readChoice(qualityValue, 0));
    latencyReporter.reportFromPreparation(computeLatency(initialMode));
    recomputeAutoGainCompensation();

    preparing.exchange(false);
}

void SorvantaAudioProcessor::prepareRamps(double sampleRate)
{
    const int bandRamp = rampSamples(sampleRate, 0.008);
    const int switchRamp = rampSamples(sampleRate, 0.015);
    const int outputRamp = rampSamples(sampleRate, 0.02);

    for (size_t n = 0; n < (size_t)kNumBands; ++n)
    {
        const auto& parameters = bandParameters[n];
        auto& filterBand = filterBands[n];
        setRamp(filterBand.frequency, bandRamp, parameters.frequency());
        setRamp(filterBand.gainDb, bandRamp, parameters.gainDb());
        setRamp(filterBand.q, bandRamp, parameters.q());
    }

    const float trim = readRaw(outputTrimValue, 0.0f);
    setRamp(outputGain, outputRamp, trim > -100.0f ? std::pow(10.0f, 0.05f * trim) : 0.0f);

    bypassEngaged = readSwitch(bypassValue, false);
    setRamp(wetGain, switchRamp, bypassEngaged ? 0.0f : 1.0f);

    polarityInverted = readSwitch(polarityValue, false);
    setRamp(polarityGain, switchRamp, polarityInverted ? -1.0f : 1.0f);

    setRamp(duckGain, switchRamp, 1.0f);
    resetStateChangeDuckForPreparation();
}

void SorvantaAudioProcessor::reset()
{
    phaseEngine.reset();
    for (auto& band : filterBands)
        band.reset();
    tiltEngine.reset();
    if (stereoOversampler != nullptr)
        stereoOversampler->reset();
    if (monoOversampler != nullptr)
        monoOversampler->reset();
    if (!dryRing.hasBeenCleared())
        dryRing.clear();
    dryRingWriteIndex = 0;
}

void SorvantaAudioProcessor::buildOversamplers()
{
    for (size_t factor = 0; factor < oversamplers.size(); ++factor)
        for (size_t layout = 0; layout < 2; ++layout)
        {
            auto oversampler = std::make_unique<juce::dsp::Oversampling<float>>(
                layout == 0 ? 2 : 1, factor + 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                true, true);
            oversampler->initProcessing((size_t)preparedBlockSize);
            oversamplers[factor][layout] = std::move(oversampler);
        }
    oversamplingQuality = -1;
    stereoOversampler = monoOversampler = nullptr;
}

void SorvantaAudioProcessor::selectOversamplers(int quality) noexcept
{
    if (quality == oversamplingQuality)
        return;
    oversamplingQuality = quality;

    if (quality <= 0)
    {
        stereoOversampler = monoOversampler = nullptr;
        return;
    }

    // A newly picked pair starts from silence, as freshly built ones would.
    auto& pair = oversamplers[quality == 1 ? 0 : 1];
    stereoOversampler = pair[0].get();
    monoOversampler = pair[1].get();
    stereoOversampler->reset();
    monoOversampler->reset();
}

int SorvantaAudioProcessor::computeLatency(int phaseMode) const noexcept
{
    int extra = 0;
    if (phaseMode == SorvantaDSP::Natural)
        extra = 1024;
    else if (phaseMode == SorvantaDSP::Linear)
        extra = kMaxLatencySamples;

    int oversamplerLatency = 0;
    if (phaseMode == SorvantaDSP::Minimum)
    {
        const auto* input = getBus(true, 0);
        const bool mono = input != nullptr && input->getNumberOfChannels() == 1;
        const auto* oversampler = mono ? monoOversampler : stereoOversampler;
        if (oversampler != nullptr)
            oversamplerLatency =
                juce::roundToInt(oversampler->getLatencyInSamples()) + (oversamplingQuality == 1 ? 1 : 0);
    }
    return oversamplerLatency + extra;
}

//==============================================================================
void SorvantaAudioProcessor::parameterValueChanged(int, float)
{
    autoGainDirty.store(true);
}

void SorvantaAudioProcessor::AutoGainRecomputeTimer::timerCallback()
{
    if (owner.autoGainDirty.exchange(false))
        owner.recomputeAutoGainCompensation();
}

//==============================================================================
juce::AudioProcessorEditor* SorvantaAudioProcessor::createEditor()
{
    return new SorvantaAudioProcessorEditor(*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SorvantaAudioProcessor();
}
