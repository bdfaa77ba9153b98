/*
 * Turns one band's raw parameter values into the records the response curve and the filter design
 * consume. Each band's columns are bound by parameter ID. read samples each bound column once into
 * a BandSettings, and toDisplayParams and toDesign copy from that single reading.
 * AllBandParameters builds one view per band and reads them all for the curve.
 */
#include "processor/BandParameterView.h"

// Only the resolved type and order are carried over; the type and slope choices stay in the
// reading.
SorvantaDSP::BandDisplayParams BandSettings::toDisplayParams() const noexcept
{
    SorvantaDSP::BandDisplayParams params;
    params.type = filterType;
    params.frequency = frequency;
    params.gainDb = gainDb;
    params.q = q;
    params.order = order;
    params.audition = auditioned;
    return params;
}

// The contour is a global setting, not a band parameter, so the caller passes it in.
SorvantaDSP::BandDesign BandSettings::toDesign(bool smoothContour) const noexcept
{
    SorvantaDSP::BandDesign design;
    design.type = filterType;
    design.frequency = frequency;
    design.gainDb = gainDb;
    design.q = q;
    design.order = order;
    design.smoothContour = smoothContour;
    return design;
}

//==============================================================================
BandParameterView::BandParameterView(juce::AudioProcessorValueTreeState& tree, int bandNumber)
    : band(juce::jlimit(1, SorvantaParams::kNumBands, bandNumber))
{
    // Each bound column stores its raw value pointer and parameter object. Unbound columns stay
    // null, and the read helpers fall back to defaults for them.
    const auto bind = [&](Column column, const juce::String& id)
    {
        values[(size_t)column] = tree.getRawParameterValue(id);
        parameters[(size_t)column] = tree.getParameter(id);
    };
    // band was clamped to 1..kNumBands in the initialiser. Only the edge bands bind type and
    // slope, so middle bands read type 0, which resolves to a bell, and the default slope choice.
    if (hasTypeAndSlope(band))
    {
        bind(typeColumn, SorvantaParams::bandType(band));
        bind(slopeColumn, SorvantaParams::bandSlope(band));
    }
    bind(modeColumn, SorvantaParams::bandMode(band));
    bind(frequencyColumn, SorvantaParams::bandFreq(band));
    bind(gainColumn, SorvantaParams::bandGain(band));
    bind(qColumn, SorvantaParams::bandQ(band));
    bind(auditionColumn, SorvantaParams::bandAudition(band));
}

// For example, band 6 with choice 1 gives HighShelf. Choice 2 or any other value on an edge band
// gives Bell, as does every choice on bands 2 to 5.
int BandParameterView::filterTypeForChoice(int bandNumber, int typeChoice) noexcept
{
    if (bandNumber == 1)
        return typeChoice == 0 ? SorvantaDSP::HighPass
                               : (typeChoice == 1 ? SorvantaDSP::LowShelf : SorvantaDSP::Bell);
    if (bandNumber == SorvantaParams::kNumBands)
        return typeChoice == 0 ? SorvantaDSP::LowPass
                               : (typeChoice == 1 ? SorvantaDSP::HighShelf : SorvantaDSP::Bell);
    return SorvantaDSP::Bell;
}

BandSettings BandParameterView::read() const noexcept
{
    BandSettings settings;
    settings.typeChoice = typeChoice();
    // The type is derived from the choice just read rather than from filterType(), which would
    // load the parameter a second time.
    settings.filterType = filterTypeForChoice(band, settings.typeChoice);
    settings.channelMode = channelMode();
    settings.frequency = frequency();
    settings.gainDb = gainDb();
    settings.q = q();
    settings.slopeChoice = slopeChoice();
    // The stored slopeChoice stays unclamped; only the order is clamped into the table.
    settings.order = orderForSlopeChoice(settings.slopeChoice);
    settings.auditioned = isAuditioned();
    return settings;
}

//==============================================================================
AllBandParameters::AllBandParameters(juce::AudioProcessorValueTreeState& tree)
{
    for (int n = 0; n < SorvantaParams::kNumBands; ++n)
        bands[(size_t)n] = BandParameterView(tree, n + 1);
}

// This reads the live parameters, whereas the free anyAuditioned works on an earlier reading.
bool AllBandParameters::anyAuditioned() const noexcept
{
    for (const auto& band : bands)
        if (band.isAuditioned())
            return true;
    return false;
}

std::array<SorvantaDSP::BandDisplayParams, SorvantaParams::kNumBands>
AllBandParameters::readDisplayParams() const noexcept
{
    std::array<SorvantaDSP::BandDisplayParams, SorvantaParams::kNumBands> params{};
    for (size_t n = 0; n < bands.size(); ++n)
        params[n] = bands[n].read().toDisplayParams();
    return params;
}
