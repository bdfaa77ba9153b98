#pragma once

#include "dsp/FilterDesign.h"
#include "dsp/RawBandSource.h"
#include "dsp/RebuildWorker.h"
#include "dsp/ResponseSnapshot.h"
#include "dsp/SnapshotTracker.h"
#include "processor/BandParameterView.h"

#include <array>

// What the FIR kernels of "Natural" and "Linear" are designed from, rebuilt every block from the
// band and tilt settings: each band's sections at the host rate (a band taken out by another band's
// audition has none), the tilt's two sections, and the snapshot of every value that shapes the
// response. Frequency, gain and Q pass through hysteresis first, so a sweep asks for a new design only
// when it has moved far enough, and a value at rest is met exactly.
//
// Threading: audio thread only.
class FirDesignInputs
{
public:
    using BandArray = std::array<BandSettings, SorvantaParams::kNumBands>;

    // This block's settings; `contour` is the raw "contour" value (the snapshot records it as read).
    void update(const BandArray& bands, float contour, float tiltFrequency, float tiltGainDb,
                double hostRate) noexcept;

    // A preparation takes the settings as they stand: the hysteresis starts again, so the next update
    // publishes the exact values and the first kernels are designed for them.
    void restartTracking() noexcept;

    const SorvantaDSP::ResponseSnapshot& getSnapshot() const noexcept { return snapshot; }
    // Copies this block's design inputs into a rebuild request (mode, rate and block size are the caller's).
    void fillRequest(SorvantaDSP::RebuildWorker::RequestSlot& request) const noexcept;

private:
    // A band's sections are redesigned only when what they are designed from changes.
    struct DesignCache
    {
        SorvantaDSP::BandDesign design;
        double sampleRate = 0.0;
        int numSections = 0;
        bool valid = false;
    };

    std::array<SorvantaDSP::RawBandSource, SorvantaParams::kNumBands> bandSources{};
    std::array<DesignCache, SorvantaParams::kNumBands> designCache{};
    std::array<SorvantaDSP::RawSection, 2> tiltSections{};
    std::array<float, 3> tiltDesignedFrom{0.0f, 0.0f, -1.0f};
    SorvantaDSP::ResponseSnapshot snapshot{};

    std::array<std::array<SorvantaDSP::SnapshotTracker, 3>, SorvantaParams::kNumBands> bandTrackers{};
    std::array<SorvantaDSP::SnapshotTracker, 2> tiltTrackers{};
};
