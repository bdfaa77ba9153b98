/*
 * Gathers, once per block, the inputs the FIR kernel designer works from: each band's filter
 * sections, the tilt's two shelf sections and the response snapshot. update() must run before
 * getSnapshot() or fillRequest() so both describe this block. Frequency, gain and Q pass through
 * per-band hysteresis trackers before they are used anywhere. A per-band design cache and the
 * tilt's last design key keep unchanged sections from being designed again. restartTracking()
 * clears only the trackers, so the cached sections stay and are checked against the exact values
 * at the next update.
 */
#include "processor/FirDesignInputs.h"

void FirDesignInputs::update(const BandArray& bands, float contour, float tiltFrequency, float tiltGainDb,
                             double hostRate) noexcept
{
    // The cast truncates: a contour of 1.0 or 1.7 selects the smooth designs, and 0.9 does not.
    const bool smooth = (int)contour == 1;
    const bool anyAudition = anyAuditioned(bands);

    // Zeroed first, so a slot that neither the loop nor the tail writes reads 0 in every block
    // rather than a value from before.
    snapshot.fill(0.0f);
    for (size_t n = 0; n < bands.size(); ++n)
    {
        const auto& band = bands[n];
        auto& trackers = bandTrackers[n];
        // Tracker 0 is frequency, 1 gain and 2 Q. The tracked values, not the raw ones, feed both
        // the design and the snapshot, so the two always agree.
        const float frequency = trackers[0].updateFrequency(band.frequency);
        const float gainDb = trackers[1].updateGain(band.gainDb);
        const float q = trackers[2].updateQ(band.q);

        // The requested type counts at once (not the one the minimum-phase path has committed). A
        // taken-out band has no sections; those it held stay designed for when it comes back.
        auto& source = bandSources[n];
        source.channelMode = band.channelMode;
        source.numSections = 0;
        if (!anyAudition || band.auditioned)
        {
            auto design = band.toDesign(smooth);
            design.frequency = frequency;
            design.gainDb = gainDb;
            design.q = q;
            auto& cache = designCache[n];
            // The design holds the tracked values, so a sweep that stays within the hysteresis is
            // a cache hit. A new host rate always forces a redesign.
            if (!cache.valid || cache.design != design || cache.sampleRate != hostRate)
            {
                cache.numSections = SorvantaDSP::designBandSections(design, hostRate, source.sections);
                cache.design = design;
                cache.sampleRate = hostRate;
                cache.valid = true;
            }
            // On a cache hit, source.sections still holds the sections the earlier design wrote,
            // because only this path writes them.
            source.numSections = cache.numSections;
        }

        // Band n's values start at n × kSnapshotValuesPerBand.
        float* entry = snapshot.data() + n * SorvantaDSP::kSnapshotValuesPerBand;
        entry[0] = (float)band.typeChoice;
        entry[1] = (float)band.channelMode;
        entry[2] = frequency;
        entry[3] = gainDb;
        entry[4] = q;
        entry[5] = (float)band.slopeChoice;
        // Recording the audition flag makes a change of audition alone count as a new response.
        entry[6] = band.auditioned ? 1.0f : 0.0f;
    }

    const float publishedTiltFrequency = tiltTrackers[0].updateFrequency(tiltFrequency);
    const float publishedTiltGain = tiltTrackers[1].updateGain(tiltGainDb);
    // The rate is part of the key, and tiltDesignedFrom starts with a rate of -1. The first update
    // therefore always designs the tilt.
    const std::array<float, 3> tiltDesign{publishedTiltFrequency, publishedTiltGain, (float)hostRate};
    if (tiltDesign != tiltDesignedFrom)
    {
        SorvantaDSP::designTiltSections(publishedTiltFrequency, publishedTiltGain, hostRate, tiltSections[0],
                                        tiltSections[1]);
        tiltDesignedFrom = tiltDesign;
    }

    snapshot[SorvantaDSP::kSnapshotContourIndex] = contour;
    snapshot[SorvantaDSP::kSnapshotTiltFrequencyIndex] = publishedTiltFrequency;
    snapshot[SorvantaDSP::kSnapshotTiltGainIndex] = publishedTiltGain;
}

void FirDesignInputs::restartTracking() noexcept
{
    for (auto& trackers : bandTrackers)
        trackers.fill({});
    tiltTrackers.fill({});
}

void FirDesignInputs::fillRequest(SorvantaDSP::RebuildWorker::RequestSlot& request) const noexcept
{
    // All kNumBands sources are copied, including bands that carry zero sections.
    request.numBands = (int)bandSources.size();
    for (size_t n = 0; n < bandSources.size(); ++n)
        request.bands[n] = bandSources[n];
    request.tiltLowShelf = tiltSections[0];
    request.tiltHighShelf = tiltSections[1];
    request.snapshot = snapshot;
}
