// Auto-gain compensation: the negated mean of the combined response at 24 log-spaced frequencies.
#include "processor/PluginProcessor.h"
#include "dsp/EQCurve.h"

#include <cmath>

namespace
{
constexpr float kMaxCompensationDb = 24.0f;
constexpr int kNumQueryFrequencies = 24;

// 20 Hz to 20 kHz, evenly spaced on a logarithmic axis.
const std::vector<float>& compensationQueryFrequencies()
{
    static const std::vector<float> frequencies = []
    {
        std::vector<float> list;
        for (int i = 0; i < kNumQueryFrequencies; ++i)
            list.push_back((float)(20.0 * std::pow(1000.0, (double)i / (kNumQueryFrequencies - 1))));
        return list;
    }();
    return frequencies;
}
} // namespace

void SorvantaAudioProcessor::recomputeAutoGainCompensation()
{
    const auto bands = bandParameters.readDisplayParams();
    const float tiltFrequency = readRaw(tiltFreqValue, 1000.0f);
    const float tiltGainDb = readRaw(tiltGainValue, 0.0f);
    const bool smoothContour = readChoice(contourValue, 0) == 1;
    const double hostRate = getSampleRate();
    const double sampleRate = hostRate > 0.0 ? hostRate : 44100.0;

    const auto response = SorvantaDSP::computeCombinedMagnitudeDb(
        bands, tiltFrequency, tiltGainDb, smoothContour, compensationQueryFrequencies(), sampleRate);
    float sum = 0.0f;
    for (const float valueDb : response)
        sum += valueDb;
    const float mean = response.empty() ? 0.0f : sum / (float)response.size();

    // A non-finite parameter value must not reach the output gain.
    const float compensation =
        std::isfinite(mean) ? juce::jlimit(-kMaxCompensationDb, kMaxCompensationDb, -mean) : 0.0f;
    autoGainCompensationDb.exchange(compensation);
}
