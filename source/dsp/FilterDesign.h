#pragma once

#include "dsp/RawBandSource.h"

namespace SorvantaDSP
{
enum BandFilterType
{
    HighPass = 0,
    LowShelf = 1,
    Bell = 2,
    HighShelf = 3,
    LowPass = 4
};

enum ChannelMode
{
    Stereo = 0,
    Mid = 1,
    Side = 2,
    Left = 3,
    Right = 4
};

// Everything that shapes one band's sections.
struct BandDesign
{
    int type = Bell;
    double frequency = 1000.0;
    double gainDb = 0.0;
    double q = 0.71;
    int order = 1;
    bool smoothContour = false;

    bool operator==(const BandDesign& other) const noexcept
    {
        return type == other.type && frequency == other.frequency && gainDb == other.gainDb && q == other.q &&
               order == other.order && smoothContour == other.smoothContour;
    }
    bool operator!=(const BandDesign& other) const noexcept { return !(*this == other); }
};

// The one design law shared by the live bands, the tilt, the response curve and the FIR request.
// Everything is computed in double precision.

// Lower bound first, so a rate below 40.8 Hz still designs at 20 Hz.
double clampDesignFrequency(double frequency, double designRate) noexcept;

// Narrows bells and shelves as their gain grows; "Smooth" narrows more.
double contourQ(double q, double gainDb, bool smoothContour) noexcept;

// Butterworth-style cut cascade: an optional first-order section, then order / 2 biquads, the last
// one's Q scaled by resonance / 0.71. The frequency must already be clamped. Returns the count.
int designCutCascade(bool highPass, double frequency, int order, double resonance, double sampleRate,
                     std::array<RawSection, kMaxBandSections>& sections) noexcept;

// One bell, low-shelf or high-shelf section (any other type designs a bell) with the given Q.
RawSection designBellOrShelf(int type, double frequency, double gainDb, double q, double sampleRate) noexcept;

// A whole band: frequency clamp, then the cut cascade or the contoured bell/shelf. Returns the count.
int designBandSections(const BandDesign& design, double sampleRate,
                       std::array<RawSection, kMaxBandSections>& sections) noexcept;

// The tilt: a low shelf of -tilt/2 dB and a high shelf of +tilt/2 dB around the clamped pivot.
void designTiltSections(double pivot, double tiltGainDb, double sampleRate, RawSection& lowShelf,
                        RawSection& highShelf) noexcept;

// |B(e^jw)| / |A(e^jw)| of one section at a frequency in Hz.
double sectionMagnitude(const RawSection& section, double frequency, double sampleRate) noexcept;
} // namespace SorvantaDSP
