/*
 * Measures each audio block in chunks no longer than the prepared scratch buffers. Each chunk is
 * sanitised first, which also takes its peaks and, for stereo, the spectrum's mix. The further
 * channels are then folded into the peak and energy, and the output statistics, true peak and
 * spectrum are fed from the sanitised copy. The held peaks are updated once per block. prepare on
 * the message thread bumps generation counters, and the audio thread applies the matching clears
 * at the start of its next block. Readers compare those counters through hasCurrentData before
 * trusting any published value.
 */
#include "analysis/KestranoAnalyzer.h"

#include "analysis/ChunkSanitiser.h"

#include <cmath>

namespace
{
// 24 dB per second of peak fall: 10^(-24/20) per second.
constexpr double kPeakFallPerSecond = 0.06309573444801933;
// A new block peak this close below the held one still counts as reaching it.
constexpr float kPeakHoldTolerance = 0.999f;

bool isFiniteSample(float x) noexcept
{
    return std::isfinite(x);
}
} // namespace

void KestranoAnalyzer::prepare(double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = newMaxBlockSize;
    if (splitChannelSpectra)
        for (auto* spectrum : {&leftSpectrum, &rightSpectrum})
            spectrum->setUp();

    resetSpectra();

    // At least one sample, so pushBlock's guard passes once prepared even when the host gives a
    // maximum block size of 0.
    const int scratchLength = juce::jmax(maxBlockSize, 1);
    mixBuffer.setSize(1, scratchLength);
    sanitizedBuffer.setSize(2, scratchLength);
    mixBuffer.clear();
    sanitizedBuffer.clear();

    resetMeters();
    outputStatistics.prepare(sampleRate, scratchLength);
    // The true-peak trackers and mono-fold analyzers read the options only here, which is why
    // setOptions waits for prepare.
    prepareOptionalMeasurements(scratchLength);

    // Bumping both counters makes hasCurrentData false until the next pushBlock repeats the clears
    // on the audio thread and publishes them.
    prepareGeneration.fetch_add(1, std::memory_order_acq_rel);
    resetGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void KestranoAnalyzer::setOptions(const Options& newOptions)
{
    // Only the output statistics receive the new options at once; the trackers and mono-fold
    // analyzers keep theirs until prepareOptionalMeasurements.
    options = newOptions;
    outputStatistics.setOptions(options.output);
}

void KestranoAnalyzer::prepareOptionalMeasurements(int scratchLength)
{
    inputTruePeak.prepare(sampleRate, maxBlockSize, options.inputTruePeak, options.truePeakInline);
    outputTruePeak.prepare(sampleRate, maxBlockSize, options.outputTruePeak, options.truePeakInline);
    const bool anyTracker = inputTruePeak.isReady() || outputTruePeak.isReady();
    // The result buffers are the chunk length, and they stay empty when neither tracker is ready,
    // since measureTruePeak runs only for a ready tracker.
    truePeakValues = anyTracker ? std::vector<double>((size_t)scratchLength) : std::vector<double>();
    truePeakPositions = anyTracker ? std::vector<double>((size_t)scratchLength) : std::vector<double>();

    // Each analyzer needs the master switch and its own flag; with the default flags, only the
    // whole-run analyzer 0 is prepared.
    for (int i = 0; i < 2; ++i)
        if (options.monoFold && options.monoFoldAnalyzer[i])
            monoFoldAnalyzers[i].prepare(sampleRate, options.monoFoldWindowSeconds,
                                         options.monoFoldBucketSeconds);
        else
            monoFoldAnalyzers[i].release();
}

void KestranoAnalyzer::pushBlock(const juce::AudioBuffer<float>& buffer, bool isInputPass) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    // Returns before anything else, including pending resets, while unprepared (empty scratch
    // buffers) or when given no channels or a negative length.
    if (numChannels < 1 || numSamples < 0 || mixBuffer.getNumSamples() < 1 ||
        sanitizedBuffer.getNumSamples() < 1)
        return;

    // Runs even for a zero-length block, so such a call still applies a pending reset and makes
    // hasCurrentData true.
    applyPendingResets();

    if (numSamples == 0)
        return;

    // Decided once, so every chunk of the block agrees on whether spectrum frames are computed.
    spectraComputed = !spectraOnlyWhileRead.load(std::memory_order_relaxed) ||
                      spectrumReaders.load(std::memory_order_relaxed) > 0;
    const int channelsUsed = juce::jmin(numChannels, 2);
    const int chunkCapacity = sanitizedBuffer.getNumSamples();
    BlockPeaks peaks;
    if (!isInputPass)
        outputStatistics.beginBlock();

    // A block longer than the prepared size is walked in chunks so the scratch
    // buffers never overrun.
    for (int start = 0; start < numSamples; start += chunkCapacity)
        analyseChunk(buffer, start, juce::jmin(chunkCapacity, numSamples - start), channelsUsed, isInputPass,
                     peaks);

    // Uses the whole block length, not a chunk's, so the peak fall matches the time the block
    // covers.
    updateHeldPeaks(isInputPass ? 0 : 1, peaks, numChannels, numSamples);
    if (!isInputPass)
        outputStatistics.finishBlock(numSamples, numChannels, peaks.extraSquares);
}

void KestranoAnalyzer::applyPendingResets() noexcept
{
    const int requestedPrepare = prepareGeneration.load(std::memory_order_acquire);
    // Compared with the last value this thread saw, so several preparations between two blocks
    // collapse into one clear.
    if (requestedPrepare != prepareGenerationSeen)
    {
        prepareGenerationSeen = requestedPrepare;
        // The output summaries are cleared only by a preparation; the reset branch below clears
        // measurements instead.
        outputStatistics.clearSummaries();
        monoFoldAnalyzers[0].reset();
        prepareGenerationApplied.store(requestedPrepare, std::memory_order_release);
    }

    const int requestedReset = resetGeneration.load(std::memory_order_acquire);
    if (requestedReset != resetGenerationSeen)
    {
        resetGenerationSeen = requestedReset;
        resetSpectra();
        resetMeters();
        outputStatistics.clearMeasurements();
        inputTruePeak.reset();
        outputTruePeak.reset();
        for (auto& monoFold : monoFoldAnalyzers)
            monoFold.reset();
        // Published last, so a reader that sees the counters equal also sees the
        // cleared data.
        resetGenerationApplied.store(requestedReset, std::memory_order_release);
    }
}

void KestranoAnalyzer::resetSpectra() noexcept
{
    for (auto* spectrum : {&preSpectrum, &postSpectrum})
        spectrum->reset();
    if (splitChannelSpectra)
        for (auto* spectrum : {&leftSpectrum, &rightSpectrum})
            spectrum->reset();
}

void KestranoAnalyzer::resetMeters() noexcept
{
    for (int pass = 0; pass < 2; ++pass)
    {
        passPeak[pass].store(0.0f, std::memory_order_relaxed);
        for (int channel = 0; channel < 2; ++channel)
            channelPeak[pass][channel].store(0.0f, std::memory_order_relaxed);
    }
}

void KestranoAnalyzer::analyseChunk(const juce::AudioBuffer<float>& buffer, int start, int length,
                                    int channelsUsed, bool isInputPass, BlockPeaks& peaks) noexcept
{
    // Must run first: every later step reads the sanitised and mixed scratch buffers this fills.
    sanitiseChunk(buffer, start, length, channelsUsed, peaks);
    foldFurtherChannels(buffer, start, length, channelsUsed, peaks);

    if (!isInputPass)
        measureOutputChunk(buffer, start, length, channelsUsed);
    // True peak and spectrum are taken on both passes; the statistics and mono fold only on the
    // output.
    auto& truePeak = isInputPass ? inputTruePeak : outputTruePeak;
    if (truePeak.isReady())
        measureTruePeak(truePeak, isInputPass, length, channelsUsed);

    feedSpectrum(isInputPass ? preSpectrum : postSpectrum, length, channelsUsed);
}

void KestranoAnalyzer::measureOutputChunk(const juce::AudioBuffer<float>& buffer, int start, int length,
                                          int channelsUsed) noexcept
{
    const float* left = sanitizedBuffer.getReadPointer(0);
    const float* right = sanitizedBuffer.getReadPointer(channelsUsed - 1); // a mono stream is its own right
    outputStatistics.processChunk(left, right, length, start);

    // The mono fold flags non-finite samples itself, so it reads the block as it
    // came.
    for (auto& monoFold : monoFoldAnalyzers)
        if (monoFold.isActive())
            monoFold.process(buffer.getReadPointer(0, start), buffer.getReadPointer(channelsUsed - 1, start),
                             length);

    if (splitChannelSpectra)
    {
        leftSpectrum.pushSamples(left, length, spectraComputed);
        rightSpectrum.pushSamples(right, length, spectraComputed);
    }
}

void KestranoAnalyzer::measureTruePeak(TruePeakTracker& tracker, bool isInputPass, int length,
                                       int channelsUsed) noexcept
{
    tracker.process(sanitizedBuffer.getReadPointer(0), sanitizedBuffer.getReadPointer(channelsUsed - 1),
                    length);

    // Everything ready is taken, so the result rings never fill; the input pass
    // only keeps its held value.
    const int capacity = (int)truePeakValues.size();
    // One consume call takes at most the buffers' capacity, so it repeats until a call neither
    // consumes nor drops; on the input pass the results are read and discarded.
    for (;;)
    {
        int consumed = 0;
        long long dropped = 0;
        const int written =
            tracker.consume(truePeakValues.data(), truePeakPositions.data(), capacity, consumed, dropped);
        if (!isInputPass)
        {
            if (dropped > 0)
                outputStatistics.noteTruePeakDropped(dropped);
            if (consumed > 0)
                outputStatistics.addTruePeakResults(truePeakValues.data(), truePeakPositions.data(), written,
                                                    consumed);
        }
        if (consumed == 0 && dropped == 0)
            return;
    }
}

void KestranoAnalyzer::sanitiseChunk(const juce::AudioBuffer<float>& buffer, int start, int length,
                                     int channelsUsed, BlockPeaks& peaks) noexcept
{
    // Non-finite samples would poison every measurement downstream (the FFT, the
    // smoothers, the peak holds); they count as silence instead. The same pass
    // measures the chunk's peaks and, for a stereo stream, mixes the spectrum's
    // input.
    float chunkPeaks[2]{};
    // The stereo path also writes the mix; the mono path only returns its peak.
    if (channelsUsed >= 2)
        kestrano::dsp::ChunkSanitiser::sanitiseStereo(
            buffer.getReadPointer(0, start), buffer.getReadPointer(1, start),
            sanitizedBuffer.getWritePointer(0), sanitizedBuffer.getWritePointer(1),
            mixBuffer.getWritePointer(0), length, chunkPeaks);
    else
        chunkPeaks[0] = kestrano::dsp::ChunkSanitiser::sanitise(
            buffer.getReadPointer(0, start), sanitizedBuffer.getWritePointer(0), length, 0.0f);

    for (int channel = 0; channel < channelsUsed; ++channel)
    {
        // Peaks are the maximum over all chunks, per channel and across channels.
        peaks.channel[channel] = juce::jmax(peaks.channel[channel], chunkPeaks[channel]);
        peaks.all = juce::jmax(peaks.all, chunkPeaks[channel]);
    }
}

void KestranoAnalyzer::foldFurtherChannels(const juce::AudioBuffer<float>& buffer, int start, int length,
                                           int channelsUsed, BlockPeaks& peaks) const noexcept
{
    // Channels beyond the stereo pair are not analysed; they only count towards
    // the whole-pass peak and the output level.
    for (int channel = channelsUsed; channel < buffer.getNumChannels(); ++channel)
    {
        const float* source = buffer.getReadPointer(channel, start);
        for (int i = 0; i < length; ++i)
        {
            // Non-finite samples of extra channels are skipped, counting as silence like the
            // sanitised ones.
            if (!isFiniteSample(source[i]))
                continue;
            peaks.all = juce::jmax(peaks.all, std::abs(source[i]));
            // Squared in double precision so long blocks of small samples still add up.
            peaks.extraSquares += (double)source[i] * (double)source[i];
        }
    }
}

void KestranoAnalyzer::feedSpectrum(SpectrumAnalyzer& spectrum, int length, int channelsUsed) noexcept
{
    // A stereo stream's mix, (L + R) / 2, was made while sanitising; a mono
    // stream is its own mix, unscaled.
    spectrum.pushSamples(channelsUsed >= 2 ? mixBuffer.getReadPointer(0) : sanitizedBuffer.getReadPointer(0),
                         length, spectraComputed);
}

void KestranoAnalyzer::updateHeldPeaks(int pass, const BlockPeaks& peaks, int numChannels,
                                       int numSamples) noexcept
{
    // Hosts keep their block length, so the fall over a block is worked out again only when it changes.
    const double rate = juce::jmax(sampleRate, 1.0);
    if (numSamples != fallBlockSamples || rate != fallRate)
    {
        fallBlockSamples = numSamples;
        fallRate = rate;
        blockFall = (float)std::pow(kPeakFallPerSecond, (double)numSamples / rate);
    }
    const float fall = blockFall;

    const auto hold = [fall](std::atomic<float>& held, float value)
    {
        const float current = held.load(std::memory_order_relaxed);
        // A value that does not reach the held peak is ignored for this block; the
        // hold simply falls.
        const float next =
            value >= kPeakHoldTolerance * current ? juce::jmax(current, value) : current * fall;
        held.store(next, std::memory_order_relaxed);
    };

    hold(passPeak[pass], peaks.all);
    hold(channelPeak[pass][0], peaks.channel[0]);
    // A mono stream shows its one channel on both meters.
    hold(channelPeak[pass][1], numChannels == 1 ? peaks.channel[0] : peaks.channel[1]);
}

//==============================================================================
bool KestranoAnalyzer::hasCurrentData() const noexcept
{
    // The acquire loads pair with the release store in applyPendingResets, so equal counters mean
    // the cleared data is visible.
    return resetGeneration.load(std::memory_order_acquire) ==
           resetGenerationApplied.load(std::memory_order_acquire);
}

bool KestranoAnalyzer::readSpectrum(const SpectrumAnalyzer& spectrum, Bins& destination) const noexcept
{
    if (!hasCurrentData())
    {
        // While data is stale, a reader gets the floor and success rather than the old spectrum.
        destination.fill(SpectrumAnalyzer::kFloorDb);
        return true;
    }
    return spectrum.readPublishedBins(destination);
}

float KestranoAnalyzer::getChannelPeak(int pass, int channel) const noexcept
{
    // Out-of-range indices yield silence instead of indexing outside the arrays.
    if (!hasCurrentData() || pass < 0 || pass > 1 || channel < 0 || channel > 1)
        return 0.0f;
    return channelPeak[pass][channel].load(std::memory_order_relaxed);
}

float KestranoAnalyzer::getPassPeak(int pass) const noexcept
{
    if (!hasCurrentData() || pass < 0 || pass > 1)
        return 0.0f;
    return passPeak[pass].load(std::memory_order_relaxed);
}

float KestranoAnalyzer::linearToMeterDb(float linear) noexcept
{
    // The negated test also sends NaN to the floor. For example, 0.5 gives about -6.02 dB, and
    // 1e-9 gives -180, floored to -144.
    if (!(linear > 0.0f))
        return kMeterFloorDb;
    return juce::jmax(20.0f * std::log10(linear), kMeterFloorDb);
}
