#pragma once

#include "dsp/EQCurve.h"
#include "dsp/FilterDesign.h"
#include "processor/ParameterIDs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// One reading of a band's parameters, as the layout defines their meaning: a choice is its integer
// part, a switch is on at 0.5 or more.
struct BandSettings
{
    int typeChoice = 0;                    // 0 for the bands without a type choice
    int filterType = SorvantaDSP::Bell;    // SorvantaDSP::BandFilterType of the type choice
    int channelMode = SorvantaDSP::Stereo; // SorvantaDSP::ChannelMode
    float frequency = 1000.0f;             // Hz
    float gainDb = SorvantaDSP::kDefaultBandGainDb;
    float q = SorvantaDSP::kDefaultBandQ;
    int slopeChoice = 3; // truncated, not clamped
    int order = 4;       // from the slope choice clamped to the table
    bool auditioned = false;

    // The record the combined response curve takes.
    SorvantaDSP::BandDisplayParams toDisplayParams() const noexcept;
    // The record the filter design takes, with this reading's type, frequency, gain, Q and order.
    SorvantaDSP::BandDesign toDesign(bool smoothContour) const noexcept;
};

// Whether any band of a reading is auditioned, which takes every other band out.
inline bool anyAuditioned(const std::array<BandSettings, SorvantaParams::kNumBands>& bands) noexcept
{
    for (const auto& band : bands)
        if (band.auditioned)
            return true;
    return false;
}

// One band's parameters as the audio callback, auto gain and the editor read them: the raw values
// and parameter objects looked up once by ID, read without locks or allocation from any thread. A
// parameter the layout lacks (Type and Slope of bands 2 to 5) reads as its default. Binding runs on
// the message thread, once; the view must not outlive the parameter tree.
class BandParameterView
{
public:
    enum Column
    {
        typeColumn = 0,
        modeColumn,
        frequencyColumn,
        gainColumn,
        qColumn,
        slopeColumn,
        auditionColumn,
        numColumns
    };

    static constexpr int kDefaultSlopeChoice = 3;

    BandParameterView() = default;
    BandParameterView(juce::AudioProcessorValueTreeState& tree, int bandNumber);

    int getBandNumber() const noexcept { return band; }
    // Bands 1 and 6 choose their type and slope; the middle bands are always bells.
    static bool hasTypeAndSlope(int bandNumber) noexcept
    {
        return bandNumber == 1 || bandNumber == SorvantaParams::kNumBands;
    }
    // The filter type a type choice selects: band 1 high-pass, low shelf, bell; band 6 low-pass,
    // high shelf, bell; any other choice, and every middle band, a bell.
    static int filterTypeForChoice(int bandNumber, int typeChoice) noexcept;

    int typeChoice() const noexcept { return readChoice(typeColumn, 0); }
    int filterType() const noexcept { return filterTypeForChoice(band, typeChoice()); }
    bool isCut() const noexcept
    {
        const int type = filterType();
        return type == SorvantaDSP::HighPass || type == SorvantaDSP::LowPass;
    }
    int channelMode() const noexcept { return readChoice(modeColumn, SorvantaDSP::Stereo); }
    float frequency() const noexcept { return readRaw(frequencyColumn, defaultFrequency()); }
    float gainDb() const noexcept { return readRaw(gainColumn, SorvantaDSP::kDefaultBandGainDb); }
    float q() const noexcept { return readRaw(qColumn, SorvantaDSP::kDefaultBandQ); }
    int slopeChoice() const noexcept { return readChoice(slopeColumn, kDefaultSlopeChoice); }
    int order() const noexcept { return orderForSlopeChoice(slopeChoice()); }
    bool isAuditioned() const noexcept
    {
        const auto* value = values[(size_t)auditionColumn];
        return value != nullptr && value->load(std::memory_order_relaxed) >= 0.5f;
    }
    static int orderForSlopeChoice(int slopeChoice) noexcept
    {
        return SorvantaDSP::kSlopeOrders[(size_t)juce::jlimit(0, (int)SorvantaDSP::kSlopeOrders.size() - 1,
                                                              slopeChoice)];
    }

    // Every parameter of the band, each read once.
    BandSettings read() const noexcept;

    // The parameter object behind a column, for change gestures; null where the band has none.
    juce::RangedAudioParameter* getParameter(Column column) const noexcept
    {
        return parameters[(size_t)column];
    }

private:
    float defaultFrequency() const noexcept { return kDefaultBandFrequencies[(size_t)(band - 1)]; }
    float readRaw(Column column, float fallback) const noexcept
    {
        const auto* value = values[(size_t)column];
        return value != nullptr ? value->load(std::memory_order_relaxed) : fallback;
    }
    int readChoice(Column column, int fallback) const noexcept
    {
        const auto* value = values[(size_t)column];
        return value != nullptr ? (int)value->load(std::memory_order_relaxed) : fallback;
    }

    int band = 1;
    std::array<std::atomic<float>*, numColumns> values{};
    std::array<juce::RangedAudioParameter*, numColumns> parameters{};
};

// The six bands, index = band number - 1.
struct AllBandParameters
{
    AllBandParameters() = default;
    explicit AllBandParameters(juce::AudioProcessorValueTreeState& tree);

    bool anyAuditioned() const noexcept;
    std::array<SorvantaDSP::BandDisplayParams, SorvantaParams::kNumBands> readDisplayParams() const noexcept;

    const BandParameterView& operator[](size_t index) const noexcept { return bands[index]; }
    auto begin() const noexcept { return bands.begin(); }
    auto end() const noexcept { return bands.end(); }

    std::array<BandParameterView, SorvantaParams::kNumBands> bands;
};
