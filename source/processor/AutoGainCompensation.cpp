/*
 * Computes a gain in dB that cancels the average level change of the current EQ curve, and
 * publishes it to a shared atomic. The curve combines the band, tilt and contour settings, sampled
 * at log-spaced frequencies. The mean of those samples is negated and clamped. The timer callback
 * recomputes under a recursive lock, and only after the stale flag has been set.
 */
#include "processor/AutoGainCompensation.h"

#include <cmath>

namespace
{
// A parameter missing from the tree reads as the given fallback.
float readRaw(const std::atomic<float>* value, float fallback) noexcept
{
    return value != nullptr ? value->load() : fallback;
}
} // namespace

AutoGainCompensation::AutoGainCompensation(std::atomic<float>& publishedDb, const AllBandParameters& bands,
                                           juce::AudioProcessorValueTreeState& parameterTree,
                                           const juce::AudioProcessor& processor)
    : published(publishedDb), bandParameters(bands), owner(processor),
      tiltFrequencyValue(parameterTree.getRawParameterValue("tiltFreq")),
      tiltGainValue(parameterTree.getRawParameterValue("tiltGain")),
      contourValue(parameterTree.getRawParameterValue("contour"))
{
}

AutoGainCompensation::~AutoGainCompensation()
{
    // Stopping the timer first keeps a callback from running while members are being destroyed.
    stopTimer();
}

const std::array<float, AutoGainCompensation::kNumQueryFrequencies>& AutoGainCompensation::queryFrequencies()
{
    // 20 Hz to 20 kHz, evenly spaced on a logarithmic axis.
    static const std::array<float, kNumQueryFrequencies> frequencies = []
    {
        std::array<float, kNumQueryFrequencies> list{};
        for (int i = 0; i < kNumQueryFrequencies; ++i)
            list[(size_t)i] = (float)(20.0 * std::pow(1000.0, (double)i / (kNumQueryFrequencies - 1)));
        return list;
    }();
    return frequencies;
}

float AutoGainCompensation::compensationFor(
    const std::array<SorvantaDSP::BandDisplayParams, SorvantaParams::kNumBands>& bands, float tiltFrequency,
    float tiltGainDb, bool smoothContour, double sampleRate)
{
    std::array<float, kNumQueryFrequencies> response{};
    SorvantaDSP::computeCombinedMagnitudeDb(bands, tiltFrequency, tiltGainDb, smoothContour,
                                            queryFrequencies().data(), response.data(), kNumQueryFrequencies,
                                            sampleRate);
    float sum = 0.0f;
    for (const float valueDb : response)
        sum += valueDb;
    // A curve averaging +3 dB gives −3 dB of compensation, limited to ±kMaxCompensationDb.
    const float mean = sum / (float)kNumQueryFrequencies;

    // A non-finite parameter value must not reach the output gain.
    return std::isfinite(mean) ? juce::jlimit(-kMaxCompensationDb, kMaxCompensationDb, -mean) : 0.0f;
}

void AutoGainCompensation::recompute()
{
    const juce::ScopedLock lock(computing);
    // Before the host has set a rate, getSampleRate returns 0, and 44.1 kHz is used instead.
    const double hostRate = owner.getSampleRate();
    const float compensation = compensationFor(
        bandParameters.readDisplayParams(), readRaw(tiltFrequencyValue, 1000.0f),
        readRaw(tiltGainValue, 0.0f), contourValue != nullptr && (int)contourValue->load() == 1,
        hostRate > 0.0 ? hostRate : 44100.0);
    published.exchange(compensation);
}

void AutoGainCompensation::recomputeIfStale()
{
    const juce::ScopedLock lock(computing);
    // The flag is cleared before recomputing, so a change that marks it stale during the
    // computation triggers another pass. The nested lock in recompute is allowed because the
    // critical section is recursive.
    if (stale.exchange(false))
        recompute();
}

void AutoGainCompensation::timerCallback()
{
    recomputeIfStale();
}
