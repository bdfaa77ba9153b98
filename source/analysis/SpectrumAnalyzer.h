#pragma once

#include "dsp/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace kestrano::dsp
{
// Turns a stream of mono samples into smoothed magnitude bins in dB and publishes them to readers on
// other threads without locks. One writer (the audio thread), any number of readers.
class SpectrumAnalyzer
{
public:
    static constexpr int kFftOrder = 11;
    static constexpr int kFftSize = 1 << kFftOrder;
    static constexpr int kNumBins = kFftSize / 2;
    static constexpr float kFloorDb = -100.0f;

    using Bins = std::array<float, kNumBins>;

    // Sets up the transform and the window at once, or (setUpNow false) only when setUp() is called:
    // an analyzer that an option leaves unused then costs neither.
    explicit SpectrumAnalyzer(bool setUpNow = true);
    void setUp();
    bool isSetUp() const noexcept { return window.size() == kFftSize; }

    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    // Writer only. Appends samples (which must be finite); computes and publishes one frame for every
    // kFftSize samples gathered. Frames do not overlap. With `computeFrames` false a full frame is let go
    // unseen; the next computed frame then starts the smoothing afresh, so what is published reflects
    // the present and nothing from before the gap.
    void pushSamples(const float* samples, int count, bool computeFrames = true) noexcept;

    // Writer only (or while no writer runs): empties the frame and returns every bin to the floor.
    void reset() noexcept;

    // Any thread. Copies the published bins under the sequence counter, with up to four attempts.
    // Returns true for a consistent copy. After four inconsistent attempts `destination` holds the last
    // copy made (which may mix two frames); when every attempt found a publication in progress it is
    // left untouched.
    bool readPublishedBins(Bins& destination) const noexcept;

    // Any thread. Even while no publication is in progress; advances by 2 per publication.
    int getPublishSequence() const noexcept { return publishSequence.load(std::memory_order_acquire); }

    // Writer only: number of samples waiting for the next frame.
    int getPendingSampleCount() const noexcept { return fifoIndex; }

private:
    void computeFrame() noexcept;
    void smoothInto(const Bins& levels) noexcept;
    void publish() noexcept;
    bool tryCopyPublished(Bins& destination) const noexcept;

    // The transform runs on buffers of its own (the windowed frame in, kNumBins + 1 complex bins out).
    SorvantaDSP::RealFft fft;
    juce::Array<float, juce::DummyCriticalSection, 0> window;
    std::array<float, kFftSize> fifo{};
    int fifoIndex = 0;
    bool framesSkipped = false; // frames were let go since the last computed one
    Bins frameLevels{};         // the current frame's unsmoothed levels in dB
    Bins smoothedBins{};
    // Readers may copy while the writer publishes, so every bin is an atomic: a torn frame is then
    // detected by the sequence counter instead of being undefined behaviour.
    std::array<std::atomic<float>, kNumBins> publishedBins;
    std::atomic<int> publishSequence{0};
};
} // namespace kestrano::dsp
