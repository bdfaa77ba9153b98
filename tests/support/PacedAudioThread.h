#pragma once

#include "support/AudioTestHelpers.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <pthread.h>
#include <thread>

namespace testhelpers
{
// A host's audio thread: calls `playBlock` with the number of the block (0, 1, ...) once per block
// period, at real-time priority where that is permitted, until stop(). The periods are counted from
// the start, as a sound card's are: a late block is followed at once by the next.
//
// Threads: `playBlock` runs on the player's own thread only; the rest is for the thread that made it.
class PacedAudioThread
{
public:
    PacedAudioThread(double sampleRate, int blockSize, std::function<void(int block)> playBlockToCall)
        : playBlock(std::move(playBlockToCall)),
          period(std::chrono::nanoseconds((long long)(1.0e9 * blockSize / sampleRate))),
          thread([this] { run(); })
    {
    }

    ~PacedAudioThread() { stop(); }

    PacedAudioThread(const PacedAudioThread&) = delete;
    PacedAudioThread& operator=(const PacedAudioThread&) = delete;

    // Returns once the block being played has ended; no block is played after it.
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // Runs the message loop until `blocks` more blocks have been played; false if they were not within
    // the patient limit.
    bool pumpWhilePlaying(long blocks)
    {
        const long target = played.load() + blocks;
        return repeatUntil([] { pumpMessages(5); }, [this, target] { return played.load() >= target; });
    }

private:
    void run()
    {
        // At real-time priority where that is permitted, as hosts run their audio threads.
        sched_param priority{};
        priority.sched_priority = 20;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
        pthread_setname_np(pthread_self(), "paced audio"); // for profilers

        auto next = std::chrono::steady_clock::now();
        for (int block = 0; running; ++block)
        {
            playBlock(block);
            ++played;
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    const std::function<void(int)> playBlock;
    const std::chrono::nanoseconds period;
    std::atomic<bool> running{true};
    std::atomic<long> played{0};
    std::thread thread; // last: it starts playing as it is made
};

// The automation the editor tests and benchmarks play while the editor opens: band 3's gain and
// frequency swept slowly, as normalised values, set before each block as hosts do.
struct Band3Sweep
{
    float gain;
    float frequency;
};

inline Band3Sweep band3SweepAt(int block)
{
    return {0.5f + 0.4f * std::sin(0.05f * (float)block), 0.5f + 0.3f * std::sin(0.031f * (float)block)};
}
} // namespace testhelpers
