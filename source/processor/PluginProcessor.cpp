#include "processor/PluginProcessor.h"

#include "dsp/NonFiniteGuard.h"
#include "editor/PluginEditor.h"
#include "presets/SafeXmlReader.h"

SorvantaAudioProcessor::SorvantaAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, &undoManager, "PARAMETERS", createParameterLayout()), presetManager(*this)
{
    // The spectra are for the editor's graph alone: none are computed while it is closed.
    analyzer.computeSpectraOnlyWhileRead(true);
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

    for (auto* parameter : getParameters())
        parameter->addListener(this);

    recomputeAutoGainCompensation();
    autoGain.startRecomputing();

    abSlots.captureLiveStateInBoth();

    presetManager.presetResolver = [](SorvantaPresets::PresetOrigin origin, const juce::String& key)
    {
        return PresetManager::fetchPresetText(origin, key);
    };
}

SorvantaAudioProcessor::~SorvantaAudioProcessor()
{
    for (auto* parameter : getParameters())
        parameter->removeListener(this);
}

int SorvantaAudioProcessor::getNumPrograms()
{
    // The single program is no preset: it has no name and setting it does nothing. LV2 hosts list every
    // program the bundle declares as a preset, where it would show as a blank entry, so the LV2 build
    // declares none. The other formats keep their one program (their hosts expect at least one).
    return wrapperType == wrapperType_LV2 ? 0 : 1;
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
    audioStarted.store(true);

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

void SorvantaAudioProcessor::processChunk(juce::AudioBuffer<float>& buffer) noexcept
{
    // A non-realtime render waits for the work it needs instead of depending on other threads' timing.
    const bool realtime = !isNonRealtime();

    clearUnusedOutputChannels(buffer);
    // A NaN or infinite sample from upstream would stay in the filters' memory for good: it becomes
    // silence before any stage (the dry line and the analyzer included) takes the block in.
    SorvantaDSP::NonFiniteGuard::replaceNonFinite(buffer);
    analyzer.pushBlock(buffer, true);
    const int dryLatency = realtime ? getAppliedLatencySamples() : latencyReporter.getReported();
    outputStage.beginBlock(buffer, readSwitch(bypassValue), readSwitch(polarityValue), dryLatency);
    const auto isolateRoute = isolatePreview.dispatch(isolatedBand.load(std::memory_order_relaxed), buffer);
    if (isolateRoute == IsolatePreview::Route::previewOnly)
    {
        processPreviewOnly(buffer);
        return;
    }

    // Every stage below reads this one reading of the bands.
    const auto bands = readBands();
    phaseSwitch.detectRequest(readChoice(phaseModeValue, SorvantaDSP::Minimum));
    handOffQuality(readChoice(qualityValue, 0));
    const float contour = readRaw(contourValue, 0.0f);
    const float tiltFrequency = readRaw(tiltFreqValue, 1000.0f);
    const float tiltGainDb = readRaw(tiltGainValue, 0.0f);
    bandEngine.handOff(bands, (int)contour == 1, tiltFrequency, tiltGainDb, buffer.getNumChannels());
    firInputs.update(bands, contour, tiltFrequency, tiltGainDb, preparedSampleRate);

    phaseSwitch.setWaitsForHostLatency(realtime);
    firPath.run(buffer, phaseSwitch, firInputs, realtime);
    runBandPathIfInForce(buffer);
    if (isolateRoute == IsolatePreview::Route::crossfade)
        isolatePreview.crossfade(buffer);

    stateChanges.audioHandoff(outputStage.getDuckGain());
    const float autoDb = readSwitch(autoGainValue) ? currentAutoGainDb() : 0.0f;
    outputStage.setOutputGainDb(readRaw(outputTrimValue, 0.0f) + autoDb);
    outputStage.applyGains(buffer, phaseSwitch);
    finishBlockOutput(buffer);
}

void SorvantaAudioProcessor::processPreviewOnly(juce::AudioBuffer<float>& buffer) noexcept
{
    // The equalizer is not heard, but keeps taking the input in (output discarded), so the way back
    // plays only audio from the present: the FIR chains' history and the band filters' memory stay
    // current. Its settings, kernels and the phase switch stay as they were.
    firPath.follow(buffer, phaseSwitch);
    auto input = isolatePreview.copiedInput(buffer.getNumChannels(), buffer.getNumSamples());
    runBandPathIfInForce(input);

    isolatePreview.renderPreview(buffer);
    stateChanges.audioHandoff(outputStage.getDuckGain());
    outputStage.applyPreviewGains(buffer, readRaw(outputTrimValue, 0.0f), phaseSwitch.getGain());
    finishBlockOutput(buffer);
}

void SorvantaAudioProcessor::runBandPathIfInForce(juce::AudioBuffer<float>& block) noexcept
{
    if (phaseSwitch.getCurrentMode() == SorvantaDSP::Minimum)
        bandEngine.process(block);
    else
        bandEngine.skip();
}

float SorvantaAudioProcessor::currentAutoGainDb() noexcept
{
    // A bounce runs faster than the message thread's timer: each block computes from its own settings,
    // so two renders of one session come out the same.
    if (isNonRealtime())
        autoGain.recomputeIfStale();
    return autoGainCompensationDb.load();
}

void SorvantaAudioProcessor::clearUnusedOutputChannels(juce::AudioBuffer<float>& buffer) const noexcept
{
    if (buffer.hasBeenCleared())
        return;
    const int last = juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int channel = getTotalNumInputChannels(); channel < last; ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());
}

BandEngine::BandArray SorvantaAudioProcessor::readBands() const noexcept
{
    BandEngine::BandArray bands;
    for (size_t n = 0; n < bands.size(); ++n)
        bands[n] = bandParameters[n].read();
    return bands;
}

void SorvantaAudioProcessor::handOffQuality(int quality) noexcept
{
    if (!bandEngine.selectQuality(quality))
        return;
    const auto latencies = modeLatencies();
    phaseSwitch.setModeLatencies(latencies);
    // A switch that is fading out reports its new mode's latency at the commit. Once "Minimum" is in
    // force (fading back in too, as its commit already reported the old quality's latency) the host
    // learns of the new one now.
    if (!phaseSwitch.isFadingOut() && phaseSwitch.getCurrentMode() == SorvantaDSP::Minimum)
        latencyReporter.report(latencies[SorvantaDSP::Minimum]);
}

std::array<int, 3> SorvantaAudioProcessor::modeLatencies() const noexcept
{
    const auto* input = getBus(true, 0);
    const bool mono = input != nullptr && input->getNumberOfChannels() == 1;
    return {bandEngine.getOversamplingLatency(mono), SorvantaDSP::PhaseEngine::naturalLatency,
            SorvantaDSP::PhaseEngine::linearLatency};
}

void SorvantaAudioProcessor::finishBlockOutput(juce::AudioBuffer<float>& buffer) noexcept
{
    outputStage.crossfadeWithDry(buffer);
    // Finite input can still overflow inside the filters (samples near the largest float, boosted).
    // Nothing non-finite leaves the plug-in, and the memory that made it is cleared, so the next block
    // plays again instead of repeating it.
    if (SorvantaDSP::NonFiniteGuard::replaceNonFinite(buffer))
        clearSignalMemory();
    analyzer.pushBlock(buffer, false);
}

bool SorvantaAudioProcessor::isFirResponseCurrent() const noexcept
{
    return firPath.isResponseCurrent(phaseSwitch.getCurrentMode(), firInputs.getSnapshot());
}

//==============================================================================
void SorvantaAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int maxBlock = juce::jmax(1, maximumExpectedSamplesPerBlock);
    if (prepared && sampleRate == preparedSampleRate && maxBlock == preparedBlockSize)
        return;

    preparing.exchange(true);
    prepared = true;
    prepareStages(sampleRate, maxBlock);
    audioStarted.store(false);
    preparing.exchange(false);
}

void SorvantaAudioProcessor::prepareStages(double sampleRate, int maxBlock)
{
    preparedSampleRate = sampleRate;
    preparedBlockSize = maxBlock;

    const auto bands = readBands();
    analyzer.prepare(sampleRate, maxBlock);
    bandEngine.prepare(sampleRate, maxBlock, bands);
    phaseEngine.prepare(sampleRate, maxBlock);
    firPath.prepare(sampleRate, maxBlock);
    isolatedBand.exchange(0);
    isolatePreview.prepare(sampleRate, maxBlock);

    const int mode = readChoice(phaseModeValue, SorvantaDSP::Minimum);
    phaseSwitch.prepare(sampleRate, mode);
    // The first block plays kernels for the current settings: kept from the last preparation at this
    // rate, or designed here.
    firInputs.restartTracking();
    firInputs.update(bands, readRaw(contourValue, 0.0f), readRaw(tiltFreqValue, 1000.0f),
                     readRaw(tiltGainValue, 0.0f), sampleRate);
    firPath.installFirstKernels(mode, firInputs);
    outputStage.prepare(sampleRate, maxBlock, readSwitch(bypassValue), readSwitch(polarityValue),
                        readRaw(outputTrimValue, 0.0f));
    stateChanges.prepareForPlayback();

    bandEngine.selectQuality(readChoice(qualityValue, 0));
    const auto latencies = modeLatencies();
    phaseSwitch.setModeLatencies(latencies);
    latencyReporter.reportFromPreparation(juce::isPositiveAndBelow(mode, 3) ? latencies[(size_t)mode] : 0);
    recomputeAutoGainCompensation();
}

void SorvantaAudioProcessor::restartIfNoAudioSincePreparation()
{
    if (!prepared || audioStarted.load())
        return;
    preparing.exchange(true);
    // A block that begins now sees the flag and stays silent; one that began before is caught here.
    if (!audioStarted.load())
        prepareStages(preparedSampleRate, preparedBlockSize);
    preparing.exchange(false);
}

void SorvantaAudioProcessor::reset()
{
    clearSignalMemory();
    outputStage.reset();
}

void SorvantaAudioProcessor::clearSignalMemory() noexcept
{
    phaseEngine.reset();
    bandEngine.reset();
    isolatePreview.reset();
}

//==============================================================================
void SorvantaAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock(stateLock);
    destData.reset();
    if (auto xml = abSlots.createHostState().createXml())
        copyXmlToBinary(*xml, destData);
}

void SorvantaAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = SorvantaPresets::SafeXmlReader::parseBinaryBlob(data, sizeInBytes);
    if (xml == nullptr)
        return;
    const auto slots = ABCompareSlots::readHostState(*xml);
    if (!slots.has_value())
        return;

    {
        const juce::ScopedLock lock(stateLock);
        // A queued A/B switch or recall was asked for against the state being replaced.
        stateChanges.cancelQueued();
        abSlots.restore(*slots);
        presetManager.resolveIdentityShared(false, false);
        recomputeAutoGainCompensation();
    }
    // Restored before any audio since the preparation (hosts set up a project this way, and the
    // framework's LV2 host restores every new instance after preparing it): these are the settings the
    // audio starts with, so the phase mode, the kernels and every ramp start there instead of switching
    // and gliding to them.
    restartIfNoAudioSincePreparation();
}

bool SorvantaAudioProcessor::toggleABCompare()
{
    return requestDuckedStateChange([this] { swapABSlots(); });
}

// Runs as a ducked change, on the message thread with the state lock held and the output silent.
void SorvantaAudioProcessor::swapABSlots()
{
    abSlots.swap();
    recomputeAutoGainCompensation();
    presetManager.resolveIdentityShared(true, true);

    // Undo never crosses a switch.
    stateChanges.flushParameterTreeIntoUndo();
    undoManager.clearUndoHistory();
}

bool SorvantaAudioProcessor::stepThroughHistory(bool (StateChangeService::*step)())
{
    // One hold of the lock for the step and the resolution after it, so a host restoring on its own
    // thread can't come between them.
    const juce::ScopedLock lock(stateLock);
    const bool stepped = (stateChanges.*step)();
    // An undone or redone recall brings back other identity properties: the identity follows them.
    presetManager.resolveIdentityShared(true, false);
    return stepped;
}

void SorvantaAudioProcessor::fixUpInactiveABSlotIdentity(const juce::String& origin,
                                                         const juce::String& oldKey,
                                                         const juce::String& newKey,
                                                         const juce::String& newDisplayName)
{
    const juce::ScopedLock lock(stateLock);
    abSlots.fixUpInactiveIdentity(origin, oldKey, newKey, newDisplayName);
}

bool SorvantaAudioProcessor::requestDuckedStateChange(std::function<void()> change)
{
    return stateChanges.request(std::move(change));
}

void SorvantaAudioProcessor::performAsSingleUndoStep(const juce::String& transactionName,
                                                     std::function<void()> change)
{
    stateChanges.performAsSingleUndoStep(transactionName, std::move(change));
}

//==============================================================================
void SorvantaAudioProcessor::parameterValueChanged(int, float)
{
    autoGain.markStale();
}

void SorvantaAudioProcessor::parameterGestureChanged(int, bool gestureIsStarting)
{
    stateChanges.gestureChanged(gestureIsStarting);
}

juce::AudioProcessorEditor* SorvantaAudioProcessor::createEditor()
{
    return new SorvantaAudioProcessorEditor(*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SorvantaAudioProcessor();
}
