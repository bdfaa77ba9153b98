/*
 * Computes true-peak results for a stereo stream in pieces of up to maxChunk samples. Each piece
 * is copied behind kHistory samples of history, and every interval is screened with an upper
 * bound. Exact searches run only where a bound could reach the best value found so far or exceed
 * kAlwaysRefineAbove. One result per sample and channel goes into the queue, and the newest
 * kHistory samples become the next history. samplesSeen carries absolute positions across pieces
 * and marks the start-up intervals. Until prepare() has run, process() does nothing.
 */
#include "analysis/InlineTruePeakScanner.h"

#include "analysis/CanonicalTruePeakScreen.h"

#include <algorithm>

namespace kestrano::dsp
{
namespace
{
constexpr int kHistory = CanonicalTruePeakScreen::kHistory;
constexpr int kTaps = CanonicalTruePeakObserver::kTaps;
constexpr int kIntervalTap = CanonicalTruePeakObserver::kIntervalTap;
} // namespace

void InlineTruePeakScanner::prepare(int newMaxChunk)
{
    maxChunk = std::max(newMaxChunk, 1);
    for (auto& channel : channels)
    {
        channel.samples.assign((size_t)(kHistory + maxChunk), 0.0);
        channel.bounds.assign((size_t)maxChunk, 0.0);
        channel.refinedValue.assign((size_t)maxChunk, 0.0);
        channel.refinedPosition.assign((size_t)maxChunk, 0.0);
        channel.refined.assign((size_t)maxChunk, 0);
    }
    // The scratch area is sized by the screen for the largest piece.
    scratch.assign((size_t)CanonicalTruePeakScreen::scratchSize(maxChunk), 0.0);
    reset();
}

void InlineTruePeakScanner::release()
{
    for (auto& channel : channels)
        channel = {};
    scratch = {};
    // With maxChunk at 0, process() returns at once until prepare() runs again.
    maxChunk = 0;
    reset();
}

void InlineTruePeakScanner::reset() noexcept
{
    for (auto& channel : channels)
        std::fill(channel.samples.begin(), channel.samples.end(), 0.0);
    observer.clear();
    samplesSeen = 0;
    statistics = {};
}

void InlineTruePeakScanner::process(const float* left, const float* right, int numSamples,
                                    TruePeakResultQueue& results, std::uint64_t generation) noexcept
{
    if (maxChunk == 0)
        return;
    // Once a push comes up short, the later pieces of the same call push nothing. Results of one
    // call therefore never resume after a gap.
    resultsFull = false;
    for (int done = 0; done < numSamples;)
    {
        // For example, 1000 samples with maxChunk 256 are taken as 256, 256, 256 and 232.
        const int piece = std::min(numSamples - done, maxChunk);
        const float* input[kChannels]{left + done, right + done};
        processPiece(input, piece, results, generation);
        done += piece;
    }
}

void InlineTruePeakScanner::processPiece(const float* const* input, int numSamples,
                                         TruePeakResultQueue& results, std::uint64_t generation) noexcept
{
    for (int c = 0; c < kChannels; ++c)
        std::copy(input[c], input[c] + numSamples, channels[c].samples.begin() + kHistory);

    // These steps must run in this order. Screening and refining read the history before
    // keepHistory() overwrites it, and pushResults() needs samplesSeen from before this piece is
    // added.
    screen(numSamples);
    refineWherePeaksCanBe(numSamples);
    if (!resultsFull)
        resultsFull = !pushResults(numSamples, results, generation);
    keepHistory(numSamples);

    samplesSeen += numSamples;
    statistics.samplesProcessed += numSamples;
}

void InlineTruePeakScanner::screen(int numSamples) noexcept
{
    for (auto& channel : channels)
    {
        CanonicalTruePeakScreen::upperBoundBlock(channel.samples.data() + kHistory, numSamples,
                                                 channel.bounds.data(), scratch.data());
        // Clears the marks left by the previous piece, because refineDirect() treats a set mark as
        // a cached value.
        std::fill(channel.refined.begin(), channel.refined.begin() + numSamples, 0);
    }
}

void InlineTruePeakScanner::refineWherePeaksCanBe(int numSamples) noexcept
{
    // Intervals whose window still holds start-up zeros give no valid result:
    // they are neither measured nor allowed to set the bar for the others.
    const int firstValid = (int)std::clamp<std::int64_t>(kTaps - 1 - samplesSeen, 0, numSamples);
    statistics.intervalsNotRefined += 2 * firstValid;
    if (firstValid == numSamples)
        return;

    // Start from the interval with the largest bound: its exact value is a good
    // first guess of the chunk's maximum, which the other bounds must reach.
    int bestChannel = 0, bestInterval = firstValid;
    for (int c = 0; c < kChannels; ++c)
        for (int j = firstValid; j < numSamples; ++j)
            if (channels[c].bounds[(size_t)j] > channels[bestChannel].bounds[(size_t)bestInterval])
            {
                bestChannel = c;
                bestInterval = j;
            }
    double best = refineDirect(bestChannel, bestInterval);

    for (int c = 0; c < kChannels; ++c)
        for (int j = firstValid; j < numSamples; ++j)
        {
            const double bound = channels[c].bounds[(size_t)j];
            // A bound below best cannot beat it, so those intervals are skipped. Because best only
            // rises, a skipped interval never needs a second look.
            if (channels[c].refined[(size_t)j] == 0 && bound > 0.0 && bound >= best)
                best = std::max(best, refineDirect(c, j));
        }

    // Values near full scale matter on their own (over events), even below the
    // chunk's maximum.
    for (int c = 0; c < kChannels; ++c)
        for (int j = firstValid; j < numSamples; ++j)
        {
            if (channels[c].refined[(size_t)j] != 0)
                continue;
            // This final pass catches intervals that lost to the piece's maximum but whose bound
            // still lies above the threshold.
            if (channels[c].bounds[(size_t)j] > kAlwaysRefineAbove)
                refineDirect(c, j);
            else
                ++statistics.intervalsNotRefined;
        }
}

double InlineTruePeakScanner::refineDirect(int channel, int interval) noexcept
{
    auto& ch = channels[channel];
    // An interval already measured in an earlier pass returns its stored value without another
    // search.
    if (ch.refined[(size_t)interval] != 0)
        return ch.refinedValue[(size_t)interval];

    // The window whose newest sample is this interval's sample, newest first.
    double window[kTaps];
    const double* newest = ch.samples.data() + kHistory + interval;
    for (int k = 0; k < kTaps; ++k)
        window[k] = newest[-k];
    observer.loadWindow(window);

    double mu = 0.0, value = 0.0;
    observer.searchBestMu(mu, value);
    ch.refinedValue[(size_t)interval] = value;
    // The position is the absolute sample index of the interval's reference tap, minus the offset
    // the search found.
    ch.refinedPosition[(size_t)interval] = (double)(samplesSeen + interval - kIntervalTap) - mu;
    ch.refined[(size_t)interval] = 1;
    ++statistics.intervalsRefined;
    return value;
}

bool InlineTruePeakScanner::pushResults(int numSamples, TruePeakResultQueue& results,
                                        std::uint64_t generation) noexcept
{
    // Both channels take a result for the same interval, or neither does, so the
    // pairs stay aligned.
    const auto room = std::min(results.getFreeSlots(0), results.getFreeSlots(1));
    const int count = (int)std::min<std::int64_t>(numSamples, room);
    for (int j = 0; j < count; ++j)
    {
        const std::int64_t index = samplesSeen + j;
        for (int c = 0; c < kChannels; ++c)
        {
            const auto& ch = channels[c];
            TruePeakResultQueue::Result result;
            const bool refined = ch.refined[(size_t)j] != 0;
            // Intervals that were not refined report 0 at their reference tap's position.
            result.value = refined ? ch.refinedValue[(size_t)j] : 0.0;
            result.position = refined ? ch.refinedPosition[(size_t)j] : (double)(index - kIntervalTap);
            // This matches firstValid: results from windows that still hold start-up zeros are
            // flagged invalid.
            result.valid = index >= kTaps - 1;
            result.generation = generation;
            results.push(c, result);
        }
    }
    // The return is false when the queue could not take every sample, which sets resultsFull.
    return count == numSamples;
}

void InlineTruePeakScanner::keepHistory(int numSamples) noexcept
{
    // Elements numSamples to numSamples + kHistory − 1 are the newest kHistory samples, and they
    // move to the front as the next history.
    for (auto& channel : channels)
        std::copy(channel.samples.begin() + numSamples, channel.samples.begin() + numSamples + kHistory,
                  channel.samples.begin());
}
} // namespace kestrano::dsp
