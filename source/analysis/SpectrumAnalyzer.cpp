#include "analysis/SpectrumAnalyzer.h"

#include "analysis/ComplexBinLevels.h"

#include <cmath>

namespace kestrano::dsp
{
namespace
{
constexpr float kRiseCoefficient = 0.6f;
constexpr float kFallCoefficient = 0.1f;
constexpr int kReadAttempts = 4;
} // namespace

SpectrumAnalyzer::SpectrumAnalyzer(bool setUpNow)
{
    // Start at the floor: a reader that looks before the first frame must see silence, not full scale.
    smoothedBins.fill(kFloorDb);
    for (auto& bin : publishedBins)
        bin.store(kFloorDb, std::memory_order_relaxed);

    if (setUpNow)
        setUp();
}

void SpectrumAnalyzer::setUp()
{
    if (isSetUp())
        return;
    fft.prepare(kFftOrder);

    // Hann window scaled to unit mean, so a full-scale sine at a bin centre reads about -6 dB.
    window.resize(kFftSize);
    float sum = 0.0f;
    for (int i = 0; i < kFftSize; ++i)
    {
        const float value =
            0.5f - 0.5f * std::cos(juce::MathConstants<float>::twoPi * (float)i / (float)(kFftSize - 1));
        window.set(i, value);
        sum += value;
    }
    const float gain = (float)kFftSize / sum;
    for (int i = 0; i < kFftSize; ++i)
        window.set(i, window[i] * gain);
}

void SpectrumAnalyzer::pushSamples(const float* samples, int count, bool computeFrames) noexcept
{
    if (samples == nullptr || count < 1)
        return;

    int taken = 0;
    while (taken < count)
    {
        const int n = juce::jmin(count - taken, kFftSize - fifoIndex);
        std::copy(samples + taken, samples + taken + n, fifo.begin() + fifoIndex);
        fifoIndex += n;
        taken += n;

        if (fifoIndex == kFftSize)
        {
            if (computeFrames)
                computeFrame();
            else
                framesSkipped = true;
            fifoIndex = 0;
        }
    }
}

void SpectrumAnalyzer::reset() noexcept
{
    fifoIndex = 0;
    fifo.fill(0.0f);
    framesSkipped = false;
    smoothedBins.fill(kFloorDb);
    publish();
}

void SpectrumAnalyzer::computeFrame() noexcept
{
    juce::FloatVectorOperations::multiply(fft.timeData(), fifo.data(), window.getRawDataPointer(),
                                          juce::jmin(window.size(), kFftSize));
    fft.forward();

    // Only the non-negative half is drawn.
    complexBinsToDecibels(fft.spectrumData(), frameLevels.data(), kNumBins, (float)kFftSize, kFloorDb);
    if (framesSkipped)
        smoothedBins = frameLevels; // the smoothing's memory is of audio long gone
    else
        smoothInto(frameLevels);
    framesSkipped = false;
    publish();
}

void SpectrumAnalyzer::smoothInto(const Bins& levels) noexcept
{
    // Fast attack, slow release: the trace jumps up to a new tone and lets go gently.
    for (int i = 0; i < kNumBins; ++i)
    {
        const float target = levels[(size_t)i];
        const float current = smoothedBins[(size_t)i];
        const float k = target > current ? kRiseCoefficient : kFallCoefficient;
        smoothedBins[(size_t)i] = current + (target - current) * k;
    }
}

void SpectrumAnalyzer::publish() noexcept
{
    // Sequence lock: the counter is odd while the bins are written. Each bin store is a release, so a
    // reader whose acquire load sees a new bin also sees the odd count that preceded it and rejects
    // the copy; the closing release store makes the finished bins visible with the even count. This
    // holds on weakly ordered processors without standalone fences (which race checkers cannot follow).
    // Counted in unsigned arithmetic so a years-long session wraps around instead of overflowing.
    const auto sequence = (unsigned int)publishSequence.load(std::memory_order_relaxed);
    publishSequence.store((int)(sequence + 1u), std::memory_order_relaxed);

    for (int i = 0; i < kNumBins; ++i)
        publishedBins[(size_t)i].store(smoothedBins[(size_t)i], std::memory_order_release);

    publishSequence.store((int)(sequence + 2u), std::memory_order_release);
}

bool SpectrumAnalyzer::readPublishedBins(Bins& destination) const noexcept
{
    for (int attempt = 0; attempt < kReadAttempts; ++attempt)
        if (tryCopyPublished(destination))
            return true;
    return false;
}

bool SpectrumAnalyzer::tryCopyPublished(Bins& destination) const noexcept
{
    const int before = publishSequence.load(std::memory_order_acquire);
    if ((before & 1) != 0)
        return false;

    // Acquire loads: the second counter load below cannot be satisfied before them, and a bin from a
    // publication in progress brings its odd count with it.
    for (int i = 0; i < kNumBins; ++i)
        destination[(size_t)i] = publishedBins[(size_t)i].load(std::memory_order_acquire);

    return publishSequence.load(std::memory_order_relaxed) == before;
}
} // namespace kestrano::dsp
