/*
 * Computes the curve the equalizer display draws. Each of the six bands is designed into sections
 * with designBandSections, and the tilt is designed as a low and a high shelf. The magnitude of
 * every section is multiplied together at each query frequency, and the product is converted to
 * dB. While any band is auditioned, only auditioned bands contribute, but the tilt shelves are
 * always included.
 */
#include "dsp/EQCurve.h"

#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace SorvantaDSP
{
namespace
{
// Holds the sections of one band. A skipped band keeps numSections at 0 and so multiplies nothing
// into the total.
struct DesignedBand
{
    std::array<RawSection, kMaxBandSections> sections{};
    int numSections = 0;
};
} // namespace

std::vector<float> computeCombinedMagnitudeDb(const std::array<BandDisplayParams, 6>& bands,
                                              float tiltFrequency, float tiltGainDb, bool smoothContour,
                                              const std::vector<float>& frequencies, double sampleRate)
{
    std::vector<float> result(frequencies.size());
    computeCombinedMagnitudeDb(bands, tiltFrequency, tiltGainDb, smoothContour, frequencies.data(),
                               result.data(), (int)frequencies.size(), sampleRate);
    return result;
}

void computeCombinedMagnitudeDb(const std::array<BandDisplayParams, 6>& bands, float tiltFrequency,
                                float tiltGainDb, bool smoothContour, const float* frequencies,
                                float* magnitudesDb, int numFrequencies, double sampleRate) noexcept
{
    const bool anyAudition =
        std::any_of(bands.begin(), bands.end(), [](const BandDisplayParams& band) { return band.audition; });

    std::array<DesignedBand, 6> designed{};
    for (size_t n = 0; n < bands.size(); ++n)
    {
        const auto& band = bands[n];
        // A band that is not auditioned is dropped only when some other band is.
        if (anyAudition && !band.audition)
            continue;
        BandDesign design;
        design.type = band.type;
        design.frequency = band.frequency;
        design.gainDb = band.gainDb;
        design.q = band.q;
        design.order = band.order;
        design.smoothContour = smoothContour;
        designed[n].numSections = designBandSections(design, sampleRate, designed[n].sections);
    }

    RawSection lowShelf, highShelf;
    designTiltSections(tiltFrequency, tiltGainDb, sampleRate, lowShelf, highShelf);

    // Queries are clamped to [1, sampleRate/2 − 1]. At 48000 Hz, a query of 30000 is evaluated at
    // 23999 and a query of 0.5 at 1.
    const double highest = sampleRate / 2.0 - 1.0;
    for (int index = 0; index < numFrequencies; ++index)
    {
        const float query = frequencies[index];
        const double x = query < 1.0f ? 1.0 : std::min((double)query, highest);
        double total = sectionMagnitude(lowShelf, x, sampleRate) * sectionMagnitude(highShelf, x, sampleRate);
        for (const auto& band : designed)
            for (int k = 0; k < band.numSections; ++k)
                total *= sectionMagnitude(band.sections[(size_t)k], x, sampleRate);

        // A product of zero or less, or a dB value that is not finite or falls below −100, becomes
        // −100.
        const float db = total > 0.0 ? (float)(20.0 * std::log10(total)) : -100.0f;
        magnitudesDb[index] = std::isfinite(db) && db >= -100.0f ? db : -100.0f;
    }
}
} // namespace SorvantaDSP
