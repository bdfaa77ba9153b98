#include "analysis/OutputStatistics.h"

#include "dsp/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrano::dsp
{
namespace
{
constexpr double kLevelTimeConstant = 0.3;       // seconds
constexpr double kCorrelationTimeConstant = 0.1; // seconds
constexpr double kDcTimeConstant = 2.0;          // seconds
constexpr double kDcFloor = 1.0e-20;
constexpr double kSilentCorrelationDenominator = 1.0e-9;

// Sums of one run that depend on no earlier sample: power and correlation moments in double, the
// largest magnitude in float.
struct RunSums
{
    double squares = 0.0, leftRight = 0.0, leftLeft = 0.0, rightRight = 0.0;
    float maximum = 0.0f;
};

template <bool stereo> RunSums sumRun(const float* left, const float* right, int numSamples) noexcept
{
    RunSums sums;
    int i = 0;
#if SORVANTA_SSE2
    // Two samples per step in each of two accumulator sets, so no sum waits on the one before.
    __m128d leftLeft[2] = {_mm_setzero_pd(), _mm_setzero_pd()},
            rightRight[2] = {_mm_setzero_pd(), _mm_setzero_pd()},
            leftRight[2] = {_mm_setzero_pd(), _mm_setzero_pd()};
    __m128 maximum = _mm_setzero_ps();
    const __m128 magnitudeMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (; i + 4 <= numSamples; i += 4)
    {
        const __m128 l = _mm_loadu_ps(left + i), r = _mm_loadu_ps(right + i);
        maximum = _mm_max_ps(maximum, _mm_max_ps(_mm_and_ps(l, magnitudeMask), _mm_and_ps(r, magnitudeMask)));
        for (int half = 0; half < 2; ++half)
        {
            const __m128d x = _mm_cvtps_pd(half == 0 ? l : _mm_movehl_ps(l, l));
            const __m128d y = _mm_cvtps_pd(half == 0 ? r : _mm_movehl_ps(r, r));
            leftLeft[half] = _mm_add_pd(leftLeft[half], _mm_mul_pd(x, x));
            rightRight[half] = _mm_add_pd(rightRight[half], _mm_mul_pd(y, y));
            leftRight[half] = _mm_add_pd(leftRight[half], _mm_mul_pd(x, y));
        }
    }
    const auto total = [](const __m128d* pair)
    {
        const __m128d both = _mm_add_pd(pair[0], pair[1]);
        return _mm_cvtsd_f64(_mm_add_sd(both, _mm_unpackhi_pd(both, both)));
    };
    sums.leftLeft = total(leftLeft);
    sums.rightRight = total(rightRight);
    sums.leftRight = total(leftRight);
    maximum = _mm_max_ps(maximum, _mm_movehl_ps(maximum, maximum));
    maximum = _mm_max_ss(maximum, _mm_shuffle_ps(maximum, maximum, 1));
    sums.maximum = _mm_cvtss_f32(maximum);
#endif
    for (; i < numSamples; ++i)
    {
        const double x = left[i], y = right[i];
        sums.leftLeft += x * x;
        sums.rightRight += y * y;
        sums.leftRight += x * y;
        sums.maximum = std::max(sums.maximum, std::max(std::abs(left[i]), std::abs(right[i])));
    }
    sums.squares = stereo ? sums.leftLeft + sums.rightRight : sums.leftLeft;
    return sums;
}

constexpr int kSetBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Near-full-scale flags of a run, one byte per sample; returns how many are set.
int flagRun(const float* left, const float* right, int numSamples, std::uint8_t* flags) noexcept
{
    int flagged = 0;
    int i = 0;
#if SORVANTA_SSE2
    const __m128 magnitudeMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 threshold = _mm_set1_ps(NearFullScaleDetector::kThreshold);
    for (; i + 4 <= numSamples; i += 4)
    {
        const __m128 l = _mm_and_ps(_mm_loadu_ps(left + i), magnitudeMask);
        const __m128 r = _mm_and_ps(_mm_loadu_ps(right + i), magnitudeMask);
        const __m128 isFlagged = _mm_or_ps(_mm_cmpge_ps(l, threshold), _mm_cmpge_ps(r, threshold));
        // All bits set in a flagged lane: narrowed to bytes and masked, one 0 or 1 per sample.
        const __m128i words = _mm_packs_epi32(_mm_castps_si128(isFlagged), _mm_setzero_si128());
        const __m128i bytes = _mm_and_si128(_mm_packs_epi16(words, _mm_setzero_si128()), _mm_set1_epi8(1));
        const int fourFlags = _mm_cvtsi128_si32(bytes);
        std::memcpy(flags + i, &fourFlags, sizeof(fourFlags));
        flagged += kSetBits[_mm_movemask_ps(isFlagged)];
    }
#endif
    for (; i < numSamples; ++i)
    {
        const bool isFlagged = NearFullScaleDetector::isNearFullScale(left[i], right[i]);
        flags[i] = isFlagged ? 1 : 0;
        flagged += isFlagged ? 1 : 0;
    }
    return flagged;
}
} // namespace

OutputStatistics::OutputStatistics()
    : metricHistories{MetricHistoryBuffer(0), MetricHistoryBuffer(1), MetricHistoryBuffer(1),
                      MetricHistoryBuffer(0), MetricHistoryBuffer(0), MetricHistoryBuffer(0)}
{
}

void OutputStatistics::prepare(double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    const double rate = std::max(sampleRate, 1.0);

    loudness.prepare(rate);
    crest.prepare(loudness.getBlockSamples());
    dcCoefficient = std::exp(-1.0 / (kDcTimeConstant * rate));
    sustainedDcFilter.prepare(options.sustainedDcWindowSeconds, sampleRate);
    for (auto& trace : dcTrace)
        trace = isSustainedDcWatched() ? std::vector<double>((size_t)std::max(maxBlockSize, 1))
                                       : std::vector<double>();
    sustainedDcEvents.prepare(options.sustainedDcEvents, rate);
    truePeak.prepare(rate, loudness.getBlockSamples());
    nearFullScale.prepare(rate, maxBlockSize);
    for (auto& history : metricHistories)
        history.prepare();

    clearMeasurements();
    clearSummaries();
}

void OutputStatistics::clearSummaries() noexcept
{
    overallWindow.clear();
    passWindow.clear();
    nearFullScale.closeWithoutRecord();
    sustainedDcEvents.clear();
    truePeak.forgetEvent();
    events.clear();
}

void OutputStatistics::clearMeasurements() noexcept
{
    block = {};
    levelMeanSquare = correlationLR = correlationRR = correlationLL = 0.0f;
    publishedLevel.store(0.0f, std::memory_order_relaxed);
    publishedCorrelation.store(1.0f, std::memory_order_relaxed);
    crest.reset();
    publishedCrest.store(crest.getCrestFactorDb(), std::memory_order_relaxed);
    loudness.reset();
    recentSamples.clear();
    dcState[0] = dcState[1] = 0.0;
    sustainedDcEvents.clear();
    truePeak.clear();
    nearFullScale.closeWithoutRecord();
}

void OutputStatistics::beginBlock() noexcept
{
    block = {};
}

void OutputStatistics::processChunk(const float* left, const float* right, int numSamples,
                                    int offsetInBlock) noexcept
{
    std::uint8_t* flags = nearFullScale.flagsFor(numSamples);
    if (flags == nullptr)
        nearFullScale.markFlags(left, right, numSamples, block.nearFullScale);

    // The sustained-DC watch needs the estimate after every sample; only then
    // does the pass keep them.
    const bool traceDc = isSustainedDcWatched() && numSamples <= (int)dcTrace[0].size();
    if (right != left)
        traceDc ? measureSamples<true, true>(left, right, numSamples, flags)
                : measureSamples<true, false>(left, right, numSamples, flags);
    else
        traceDc ? measureSamples<false, true>(left, right, numSamples, flags)
                : measureSamples<false, false>(left, right, numSamples, flags);
    if (traceDc)
        watchSustainedDc(numSamples, offsetInBlock);

    recentSamples.push(left, right, numSamples);

    // Event times count from the start of the run; the windows have not yet
    // counted this block.
    const NearFullScaleDetector::Position start{overallWindow.current().samplesSeen + offsetInBlock,
                                                passWindow.current().samplesSeen + offsetInBlock};
    nearFullScale.detectEvents(numSamples, start, events, block.nearFullScale);
}

template <bool stereo, bool traceDc>
void OutputStatistics::measureSamples(const float* left, const float* right, int numSamples,
                                      std::uint8_t* nearFullScaleFlags) noexcept
{
    // The loudness weighting and the DC one-poles are chains of dependent operations, one step per
    // sample: they share one pass, side by side. The power and correlation sums, the crest block and the
    // near-full-scale flags depend on no earlier sample and take a second, vectorised pass over the same
    // samples. Runs end where a 100 ms block ends.
    std::int64_t flagged = 0;

    loudness.beginChunk();
    int done = 0;
    while (done < numSamples)
    {
        const int run =
            std::min({numSamples - done, crest.samplesToBlockEnd(), loudness.samplesToBlockEnd()});
        const float* l = left + done;
        const float* r = right + done;
        double* dcTraceLeft = traceDc ? dcTrace[0].data() + done : nullptr;
        double* dcTraceRight = traceDc ? dcTrace[1].data() + done : nullptr;
        trackDc<traceDc>(l, r, run, dcTraceLeft, dcTraceRight);

        const auto sums = sumRun<stereo>(l, r, run);
        block.squares += sums.squares;
        block.leftRight += sums.leftRight;
        block.leftLeft += sums.leftLeft;
        block.rightRight += sums.rightRight;
        crest.continueBlock(std::max(crest.getRunningMaximum(), sums.maximum),
                            crest.getRunningPowerSum() + (stereo ? sums.squares * 0.5 : sums.squares), run);

        if (nearFullScaleFlags != nullptr)
            flagged += flagRun(l, r, run, nearFullScaleFlags + done);
        done += run;
    }
    block.nearFullScale.flaggedSamples += flagged;
}

template <bool traceDc>
void OutputStatistics::trackDc(const float* left, const float* right, int numSamples, double* traceLeft,
                               double* traceRight) noexcept
{
    const double dcWeight = dcCoefficient, dcInputWeight = 1.0 - dcCoefficient;
    const double startLeft = dcState[0], startRight = dcState[1];
    const auto floored = [](double value)
    {
        return std::abs(value) < kDcFloor ? 0.0 : value;
    };

#if SORVANTA_SSE2
    // Both one-poles in the two lanes of a vector, stepped beside the loudness weighting: each is a chain
    // of dependent steps, one per sample, so side by side they take the time of the longer one. The
    // floor sits on the one-poles' chain, yet it only acts on a value within 1e-20 of zero other than
    // zero itself, which audio all but never brings: the pass leaves it out, notes whether it would
    // have acted, and only then does the run again with it.
    const __m128d weight = _mm_set1_pd(dcWeight), inputWeight = _mm_set1_pd(dcInputWeight);
    const __m128d floor = _mm_set1_pd(kDcFloor), zero = _mm_setzero_pd();
    const __m128d magnitudeMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    __m128d dc = _mm_setr_pd(startLeft, startRight);
    __m128d floorWouldAct = _mm_setzero_pd();
    loudness.processRun(left, right, numSamples,
                        [&](int i)
                        {
                            const __m128d x =
                                _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i)));
                            dc = _mm_add_pd(_mm_mul_pd(weight, dc), _mm_mul_pd(inputWeight, x));
                            floorWouldAct = _mm_or_pd(
                                floorWouldAct, _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(dc, magnitudeMask), floor),
                                                          _mm_cmpneq_pd(dc, zero)));
                            if constexpr (traceDc)
                            {
                                _mm_store_sd(traceLeft + i, dc);
                                _mm_storeh_pd(traceRight + i, dc);
                            }
                        });
    if (_mm_movemask_pd(floorWouldAct) == 0)
    {
        dcState[0] = _mm_cvtsd_f64(dc);
        dcState[1] = _mm_cvtsd_f64(_mm_unpackhi_pd(dc, dc));
        return;
    }
#else
    loudness.processRun(left, right, numSamples, [](int) {});
#endif

    double dcLeft = startLeft, dcRight = startRight;
    for (int i = 0; i < numSamples; ++i)
    {
        dcLeft = floored(dcWeight * dcLeft + dcInputWeight * (double)left[i]);
        dcRight = floored(dcWeight * dcRight + dcInputWeight * (double)right[i]);
        if constexpr (traceDc)
        {
            traceLeft[i] = dcLeft;
            traceRight[i] = dcRight;
        }
    }
    dcState[0] = dcLeft;
    dcState[1] = dcRight;
}

void OutputStatistics::watchSustainedDc(int numSamples, int offsetInBlock) noexcept
{
    // The filter settles in 3L - 2 samples; a run must then last as long again.
    const std::int64_t settling = sustainedDcFilter.getSettlingSamples();
    const std::int64_t runPosition = overallWindow.current().samplesSeen + offsetInBlock;
    const bool raisesEvents = sustainedDcEvents.isEnabled();
    for (int i = 0; i < numSamples; ++i)
    {
        const double left = sustainedDcFilter.push(0, dcTrace[0][(size_t)i]);
        const double right = sustainedDcFilter.push(1, dcTrace[1][(size_t)i]);
        overallWindow.noteSustainedDc(left, right, settling, settling);
        passWindow.noteSustainedDc(left, right, settling, settling);
        if (raisesEvents)
            sustainedDcEvents.process(std::max(std::abs(left), std::abs(right)),
                                      overallWindow.getFlaggedDcRunStart(), runPosition + i, events);
    }
}

void OutputStatistics::addTruePeakResults(const double* values, const double* positions, int count,
                                          int intervals) noexcept
{
    truePeak.addResults(values, positions, count, intervals, windowStart(passWindow), events,
                        block.truePeakOvers);
    for (int i = 0; i < count; ++i)
        if (values[i] > block.truePeakLargest)
        {
            block.truePeakLargest = values[i];
            block.truePeakPosition = positions[i];
        }
}

void OutputStatistics::noteTruePeakDropped(long long dropped) noexcept
{
    truePeak.noteDropped(events);
    block.truePeakDropped += dropped;
}

std::int64_t OutputStatistics::windowStart(const DeliveryWindow& window) const noexcept
{
    // In samples since the run began; the whole-run window starts at 0.
    return overallWindow.current().samplesSeen - window.current().samplesSeen;
}

void OutputStatistics::finishBlock(int numSamples, int numChannels, double extraSquares) noexcept
{
    if (numSamples <= 0)
        return;

    updateLevelAndCorrelation(numSamples, numChannels, extraSquares);
    publishedCrest.store(crest.getCrestFactorDb(), std::memory_order_relaxed);

    DeliveryWindow::BlockCounts counts;
    counts.nearFullScaleSamples = block.nearFullScale.flaggedSamples;
    counts.nearFullScaleEvents = block.nearFullScale.events;
    counts.samplesInNearFullScaleEvents = block.nearFullScale.samplesInEvents;
    counts.truePeakOverEvents = block.truePeakOvers.overEvents;
    counts.truePeakOverResults = block.truePeakOvers.overResults;

    const float correlation = currentCorrelation();
    publishedCorrelation.store(correlation, std::memory_order_relaxed);

    for (auto* window : {&overallWindow, &passWindow})
    {
        // True-peak positions count from the start of the run: the tracker is
        // reset with the measurements, which preparation clears together with
        // the summaries.
        window->noteTruePeak(block.truePeakLargest, block.truePeakPosition - (double)windowStart(*window),
                             sampleRate);
        if (block.truePeakDropped > 0)
            window->noteTruePeakDropped(block.truePeakDropped);
        window->addCounts(counts);
        window->noteCorrelation(correlation, sampleRate);
        if (isSustainedDcWatched())
            window->copySustainedDc(sampleRate);
        window->advance(numSamples);
        window->publish();
    }
}

void OutputStatistics::updateLevelAndCorrelation(int numSamples, int numChannels,
                                                 double extraSquares) noexcept
{
    // Hosts keep their block length, so the smoothing steps are worked out again only when it changes.
    if (numSamples != smoothingBlockSamples || sampleRate != smoothingRate)
    {
        smoothingBlockSamples = numSamples;
        smoothingRate = sampleRate;
        const double dt = (double)numSamples / std::max(sampleRate, 1.0);
        levelStep = 1.0 - std::exp(-dt / kLevelTimeConstant);
        correlationStep = 1.0 - std::exp(-dt / kCorrelationTimeConstant);
    }
    const double n = (double)numSamples;

    const double meanSquare = (block.squares + extraSquares) / ((double)std::max(numChannels, 1) * n);
    levelMeanSquare += (float)((meanSquare - levelMeanSquare) * levelStep);
    publishedLevel.store(levelMeanSquare, std::memory_order_relaxed);

    const double k = correlationStep;
    correlationLR += (float)((block.leftRight / n - correlationLR) * k);
    correlationRR += (float)((block.rightRight / n - correlationRR) * k);
    correlationLL += (float)((block.leftLeft / n - correlationLL) * k);
}

float OutputStatistics::currentCorrelation() const noexcept
{
    const double denominator = std::sqrt(std::max(0.0, (double)correlationRR * (double)correlationLL));
    if (denominator < kSilentCorrelationDenominator)
        return 1.0f;
    return (float)std::clamp((double)correlationLR / denominator, -1.0, 1.0);
}
} // namespace kestrano::dsp
