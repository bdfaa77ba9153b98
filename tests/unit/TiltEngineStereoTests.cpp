/*
 * Runs three TiltEngine instances with identical settings: one on a two-channel buffer, and one
 * each on the left and right channels as mono buffers. The stereo output must equal both mono
 * outputs exactly. Thirty random-length blocks step through three settings, so each design change
 * meets filter state carried from earlier blocks.
 */
#include "dsp/TiltEngine.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace SorvantaDSP;

// A stereo buffer may run both channels together; each channel must come out exactly as the same
// tilt gives it on its own (a mono buffer runs channel 0 alone), across blocks and design changes.
TEST(TiltEngineStereo, EachChannelMatchesTheSameTiltRunAlone)
{
    struct Setting
    {
        double pivot, gainDb, rate;
    };
    const Setting settings[] = {{1000.0, 6.0, 48000.0}, {150.0, -4.5, 48000.0}, {8000.0, 3.0, 192000.0}};

    TiltEngine stereo, leftAlone, rightAlone;
    for (auto* engine : {&stereo, &leftAlone, &rightAlone})
        engine->prepare();

    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::uniform_int_distribution<int> blockLength(1, 600);
    for (int block = 0; block < 30; ++block)
    {
        // (block / 10) % 3 picks setting 0 for blocks 0 to 9, 1 for 10 to 19 and 2 for 20 to 29.
        // Every engine is redesigned on each block, not only when the setting changes.
        const auto& setting = settings[(block / 10) % 3];
        for (auto* engine : {&stereo, &leftAlone, &rightAlone})
            engine->design(setting.pivot, setting.gainDb, setting.rate);

        const int length = blockLength(random);
        std::vector<float> left((size_t)length), right((size_t)length);
        for (int i = 0; i < length; ++i)
        {
            left[(size_t)i] = noise(random);
            right[(size_t)i] = noise(random);
        }
        // Copies are taken before processing, so each mono engine sees the same input as the
        // stereo one.
        auto expectedLeft = left, expectedRight = right;

        float* both[2] = {left.data(), right.data()};
        stereo.process(both, 2, length);
        float* leftOnly[1] = {expectedLeft.data()};
        leftAlone.process(leftOnly, 1, length);
        float* rightOnly[1] = {expectedRight.data()};
        rightAlone.process(rightOnly, 1, length);

        for (int i = 0; i < length; ++i)
        {
            ASSERT_EQ(left[(size_t)i], expectedLeft[(size_t)i]) << "block " << block << " sample " << i;
            ASSERT_EQ(right[(size_t)i], expectedRight[(size_t)i]) << "block " << block << " sample " << i;
        }
    }
}
