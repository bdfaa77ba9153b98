#include "analysis/KestranoAnalyzer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
constexpr int kSize = KestranoAnalyzer::SpectrumAnalyzer::kFftSize;
constexpr int kBlock = 256;

// One frame holding a single impulse: its spectrum is flat, so every bin of a frame carries the same
// level. Successive frames use different impulse heights, so a copy that mixes two publications shows
// bins that disagree.
void fillMarkerFrame(juce::AudioBuffer<float>& frame, int frameIndex)
{
    static constexpr float heights[] = {1.0f, 0.02f, 0.3f, 0.001f, 0.7f};
    frame.clear();
    frame.setSample(0, kSize / 2, heights[frameIndex % 5]);
}

bool binsAgree(const KestranoAnalyzer::Bins& bins)
{
    const auto [low, high] = std::minmax_element(bins.begin(), bins.end());
    return *high - *low < 0.01f;
}
} // namespace

TEST(AnalyzerConcurrency, ReadersOnlyAcceptWholeFramesWhileTheAudioThreadPublishes)
{
    KestranoAnalyzer analyzer;
    analyzer.prepare(48000.0, kBlock);

    // The writer runs until the reader has seen a fair number of different frames, so the test means
    // something however the two threads are scheduled; the cap keeps it bounded.
    constexpr int kMinFrames = 200, kMaxFrames = 20000, kWantedDistinctFrames = 20;
    std::atomic<bool> writing{true};
    std::atomic<int> distinctSeen{0};

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> frame(1, kSize);
            for (int f = 0; f < kMaxFrames; ++f)
            {
                if (f >= kMinFrames && distinctSeen.load() >= kWantedDistinctFrames)
                    break;
                fillMarkerFrame(frame, f);
                for (int start = 0; start < kSize; start += kBlock)
                {
                    const juce::AudioBuffer<float> block(frame.getArrayOfWritePointers(), 1, start, kBlock);
                    analyzer.pushBlock(block, true);
                    analyzer.pushBlock(block, false);
                }
            }
            writing.store(false);
        });

    int accepted = 0, torn = 0, distinctFrames = 0;
    float lastLevel = 0.0f;
    KestranoAnalyzer::Bins bins{};
    while (writing.load())
    {
        for (bool readPost : {false, true})
        {
            bins.fill(12345.0f);
            const bool ok = readPost ? analyzer.readPostSpectrum(bins) : analyzer.readPreSpectrum(bins);
            if (!ok)
                continue;
            ++accepted;
            if (!binsAgree(bins))
                ++torn;
            if (bins[0] != lastLevel)
                distinctSeen.store(++distinctFrames);
            lastLevel = bins[0];
        }

        for (int channel = 0; channel < 2; ++channel)
        {
            const float peak = analyzer.getChannelPeak(1, channel);
            EXPECT_TRUE(peak >= 0.0f && peak <= 1.0f) << peak;
            EXPECT_GE(analyzer.getOutputPeakDb(channel), -144.0f);
        }
    }
    audio.join();

    EXPECT_EQ(torn, 0);
    EXPECT_GT(accepted, 0);
    EXPECT_GE(distinctFrames, kWantedDistinctFrames);

    // The last frames are whole and consistent once the writer has stopped.
    ASSERT_TRUE(analyzer.readPostSpectrum(bins));
    EXPECT_TRUE(binsAgree(bins));
    EXPECT_GT(bins[0], -100.0f);
}
