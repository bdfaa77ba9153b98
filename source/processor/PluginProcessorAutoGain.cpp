// Auto-gain compensation: the negated mean of the combined response at 24 log-spaced frequencies.
#include "processor/PluginProcessor.h"
#include "dsp/EQCurve.h"
#include "dsp/FilterDesign.h"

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

// The band's "Type" choice as a filter type: band 1 offers high-pass, low shelf, bell; band 6 offers
// low-pass, high shelf, bell; the middle bands are always bells.
int bandFilterType(int band, int typeChoice)
{
    if (band == 1)
        return typeChoice == 0 ? SorvantaDSP::HighPass
                               : (typeChoice == 1 ? SorvantaDSP::LowShelf : SorvantaDSP::Bell);
    if (band == SorvantaAudioProcessor::kNumBands)
        return typeChoice == 0 ? SorvantaDSP::LowPass
                               : (typeChoice == 1 ? SorvantaDSP::HighShelf : SorvantaDSP::Bell);
    return SorvantaDSP::Bell;
}
} // namespace

void SorvantaAudioProcessor::recomputeAutoGainCompensation()
{
    enum
    {
        typeParam = 0,
        freqParam = 2,
        gainParam,
        qParam,
        slopeParam,
        auditionParam
    };

    std::array<SorvantaDSP::BandDisplayParams, kNumBands> bands{};
    for (int band = 1; band <= kNumBands; ++band)
    {
        const auto& row = bandParameterPointers[(size_t)(band - 1)];
        auto& params = bands[(size_t)(band - 1)];
        params.type = bandFilterType(band, readChoice(row[typeParam], 0));
        params.frequency = readRaw(row[freqParam], 1000.0f);
        params.gainDb = readRaw(row[gainParam], 0.0f);
        params.q = readRaw(row[qParam], 0.71f);
        params.order = SorvantaDSP::kSlopeOrders[(size_t)juce::jlimit(0, 6, readChoice(row[slopeParam], 3))];
        params.audition = readSwitch(row[auditionParam], false);
    }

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
