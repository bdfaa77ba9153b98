#pragma once

#include "analysis/MonoFoldWindowAnalyzer.h"
#include "analysis/OutputStatistics.h"
#include "analysis/SpectrumAnalyzer.h"
#include "analysis/TruePeakTracker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

// The processor's measuring instrument: fed by the audio thread with every
// block before the equalizer (input pass) and after the bypass crossfade
// (output pass). It publishes the input and output spectra and the held peaks
// for the editor, which reads them without locks, and keeps statistics of the
// output (level, correlation, crest factor, loudness blocks, near-full-scale
// events, summaries). The true peak of either pass, the mono fold and the
// sustained-DC watch of the output are options, off unless asked for: while
// off they hold no memory and take no time.
class KestranoAnalyzer
{
public:
    using SpectrumAnalyzer = kestrano::dsp::SpectrumAnalyzer;
    using Bins = SpectrumAnalyzer::Bins;
    using TruePeakTracker = kestrano::dsp::TruePeakTracker;
    using MonoFoldWindowAnalyzer = kestrano::dsp::MonoFoldWindowAnalyzer;

    static constexpr float kMeterFloorDb = -144.0f;

    struct Options
    {
        bool inputTruePeak = false, outputTruePeak = false;
        bool truePeakInline = false; // else on two worker threads per tracker
        bool monoFold = false;
        bool monoFoldAnalyzer[2] = {true, false}; // whole run, current pass
        double monoFoldWindowSeconds = 0.05, monoFoldBucketSeconds = 0.01;
        kestrano::dsp::OutputStatistics::Options output; // the sustained-DC watch
    };

    KestranoAnalyzer() = default;
    KestranoAnalyzer(const KestranoAnalyzer&) = delete;
    KestranoAnalyzer& operator=(const KestranoAnalyzer&) = delete;

    // Message thread, while the audio thread does not call pushBlock.
    void prepare(double newSampleRate, int newMaxBlockSize);
    // Message thread: takes effect at the next prepare().
    void setOptions(const Options& newOptions);

    // Audio thread only. Reads the buffer, never writes it; never allocates,
    // locks or waits.
    void pushBlock(const juce::AudioBuffer<float>& buffer, bool isInputPass) noexcept;

    //==============================================================================
    // Reader side, any thread.

    // False between a preparation and the first block after it: spectra then
    // count as the floor and meters as silence.
    bool hasCurrentData() const noexcept;

    // Copies the input (pre) or output (post) spectrum, in dB, 1024 bins. Returns
    // false only when no consistent copy could be made in four attempts (see
    // SpectrumAnalyzer::readPublishedBins).
    bool readPreSpectrum(Bins& destination) const noexcept { return readSpectrum(preSpectrum, destination); }
    bool readPostSpectrum(Bins& destination) const noexcept
    {
        return readSpectrum(postSpectrum, destination);
    }

    // A transform per frame is the spectra's whole cost, and a plug-in without an open editor has
    // nobody to show them to. An owner in that position asks for spectra only while read: frames are
    // then computed only while at least one SpectrumReader exists. The samples keep arriving either
    // way, so a reader that comes finds a frame of current audio at the next hop (kFftSize samples at
    // most), with the smoothing started afresh from it. Any thread.
    void computeSpectraOnlyWhileRead(bool onlyWhileRead) noexcept
    {
        spectraOnlyWhileRead.store(onlyWhileRead, std::memory_order_relaxed);
    }

    // Declares a reader of the spectra for its lifetime. Any thread.
    class SpectrumReader
    {
    public:
        explicit SpectrumReader(KestranoAnalyzer& analyzerToRead) : analyzer(analyzerToRead)
        {
            analyzer.spectrumReaders.fetch_add(1, std::memory_order_relaxed);
        }
        ~SpectrumReader() { analyzer.spectrumReaders.fetch_sub(1, std::memory_order_relaxed); }
        SpectrumReader(const SpectrumReader&) = delete;
        SpectrumReader& operator=(const SpectrumReader&) = delete;

    private:
        KestranoAnalyzer& analyzer;
    };

    // Held linear sample peak of a pass (0 input, 1 output) and channel (0, 1); 0
    // while no current data.
    float getChannelPeak(int pass, int channel) const noexcept;
    // Held linear peak over all channels of a pass; 0 while no current data.
    float getPassPeak(int pass) const noexcept;
    // The output meter's reading in dB, floored at kMeterFloorDb.
    float getOutputPeakDb(int channel) const noexcept { return linearToMeterDb(getChannelPeak(1, channel)); }

    static float linearToMeterDb(float linear) noexcept;

    // Statistics of the output pass; see OutputStatistics for which accessors any
    // thread may use.
    const kestrano::dsp::OutputStatistics& getOutputStatistics() const noexcept { return outputStatistics; }

    // The optional measurements; see each class for which accessors any thread
    // may use. Pass 0 is the input, 1 the output; mono-fold analyzer 0 covers the
    // whole run, 1 the current pass.
    const TruePeakTracker& getTruePeakTracker(int pass) const noexcept
    {
        return pass == 0 ? inputTruePeak : outputTruePeak;
    }
    const MonoFoldWindowAnalyzer& getMonoFoldAnalyzer(int index) const noexcept
    {
        return monoFoldAnalyzers[index];
    }

    //==============================================================================
    // Shared with readers: the spectra publish under their own sequence counters;
    // everything else here is a single atomic value, so a reader may see a stale
    // meter but never a torn one.
    SpectrumAnalyzer preSpectrum, postSpectrum;
    // Fed only with the split-channel option, which the product leaves off: set up only with it.
    SpectrumAnalyzer leftSpectrum{false}, rightSpectrum{false};
    std::atomic<float> passPeak[2]{};
    std::atomic<float> channelPeak[2][2]{};

    // Reset counters: a request is counted up by the preparation, and the audio
    // thread publishes the applied value once the whole reset is done.
    std::atomic<int> prepareGeneration{0}, prepareGenerationApplied{0};
    std::atomic<int> resetGeneration{0}, resetGenerationApplied{0};

private:
    struct BlockPeaks
    {
        float all = 0.0f;
        float channel[2]{};
        double extraSquares = 0.0; // finite squares of channels beyond the second
    };

    bool readSpectrum(const SpectrumAnalyzer& spectrum, Bins& destination) const noexcept;

    void applyPendingResets() noexcept;
    void resetSpectra() noexcept;
    void resetMeters() noexcept;
    void analyseChunk(const juce::AudioBuffer<float>& buffer, int start, int length, int channelsUsed,
                      bool isInputPass, BlockPeaks& peaks) noexcept;
    void measureOutputChunk(const juce::AudioBuffer<float>& buffer, int start, int length,
                            int channelsUsed) noexcept;
    void measureTruePeak(TruePeakTracker& tracker, bool isInputPass, int length, int channelsUsed) noexcept;
    void prepareOptionalMeasurements(int scratchLength);
    void sanitiseChunk(const juce::AudioBuffer<float>& buffer, int start, int length, int channelsUsed,
                       BlockPeaks& peaks) noexcept;
    void foldFurtherChannels(const juce::AudioBuffer<float>& buffer, int start, int length, int channelsUsed,
                             BlockPeaks& peaks) const noexcept;
    void feedSpectrum(SpectrumAnalyzer& spectrum, int length, int channelsUsed) noexcept;
    void updateHeldPeaks(int pass, const BlockPeaks& peaks, int numChannels, int numSamples) noexcept;

    // Options of the split-channel spectra; the product leaves them off.
    bool splitChannelSpectra = false;

    std::atomic<bool> spectraOnlyWhileRead{false};
    std::atomic<int> spectrumReaders{0};
    bool spectraComputed = true; // this block's decision, audio thread

    int prepareGenerationSeen = 0;
    int resetGenerationSeen = 0;

    kestrano::dsp::OutputStatistics outputStatistics;

    Options options;
    TruePeakTracker inputTruePeak, outputTruePeak;
    std::vector<double> truePeakValues, truePeakPositions; // held only while a tracker is on
    MonoFoldWindowAnalyzer monoFoldAnalyzers[2];

    juce::AudioBuffer<float> mixBuffer;
    juce::AudioBuffer<float> sanitizedBuffer;
    double sampleRate = 44100.0;
    int maxBlockSize = 0;
    // The held peaks' fall over one block, for the block length and rate it was worked out for.
    int fallBlockSamples = -1;
    double fallRate = 0.0;
    float blockFall = 1.0f;
};
