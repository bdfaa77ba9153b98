#include "dsp/FilterBand.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace SorvantaDSP;

namespace
{
struct BandSetting
{
    int type;
    double frequency, gainDb, q;
    int order;
};

void applySetting(FilterBand& band, const BandSetting& setting, double rate)
{
    band.type = setting.type;
    band.order = setting.order;
    band.sampleRate = rate;
    band.frequency.setCurrentAndTargetValue((float)setting.frequency);
    band.gainDb.setCurrentAndTargetValue((float)setting.gainDb);
    band.q.setCurrentAndTargetValue((float)setting.q);
}

// Two identical sets of bands: one runs through the chained path, the other band by band through
// process(), which the chain must reproduce exactly.
class ChainAgainstBands
{
public:
    ChainAgainstBands(const std::vector<BandSetting>& settings, double rate)
        : chained(settings.size()), single(settings.size())
    {
        for (size_t n = 0; n < settings.size(); ++n)
            for (auto* band : {&chained[n], &single[n]})
            {
                band->frequency.reset(64);
                band->gainDb.reset(64);
                band->q.reset(64);
                band->prepare({rate, 512, 2});
                applySetting(*band, settings[n], rate);
            }
    }

    void change(size_t bandIndex, const BandSetting& setting, double rate)
    {
        applySetting(chained[bandIndex], setting, rate);
        applySetting(single[bandIndex], setting, rate);
    }

    // Runs one block through both and returns the first sample index where they differ, or -1.
    int runBlock(std::mt19937& random, int length)
    {
        std::normal_distribution<float> noise(0.0f, 0.3f);
        std::vector<float> left((size_t)length), right((size_t)length);
        for (int i = 0; i < length; ++i)
        {
            left[(size_t)i] = noise(random);
            right[(size_t)i] = noise(random);
        }
        auto chainLeft = left, chainRight = right;

        std::vector<FilterBand*> pointers;
        for (auto& band : chained)
            pointers.push_back(&band);
        FilterBand::processSteadyStereoChain(pointers.data(), (int)pointers.size(), chainLeft.data(),
                                             chainRight.data(), length, cache);
        float* channels[2] = {left.data(), right.data()};
        for (auto& band : single)
            band.process(channels, 2, length, Stereo);

        for (int i = 0; i < length; ++i)
            if (chainLeft[(size_t)i] != left[(size_t)i] || chainRight[(size_t)i] != right[(size_t)i])
                return i;
        return -1;
    }

private:
    std::vector<FilterBand> chained, single;
    FilterBand::ChainCache cache;
};

const BandSetting highPass96{HighPass, 30.0, 0.0, 0.71, 16};
const BandSetting lowPass96{LowPass, 18000.0, 0.0, 0.71, 16};
const BandSetting bellA{Bell, 120.0, 3.0, 0.7, 4};
const BandSetting bellB{Bell, 500.0, -4.0, 1.5, 4};
const BandSetting bellC{Bell, 2000.0, 2.0, 1.0, 4};
const BandSetting bellD{Bell, 6000.0, -3.0, 2.0, 4};
const BandSetting flatBell{Bell, 1000.0, 0.0, 1.0, 4};
} // namespace

// The chained path runs several bands' sections together (on some processors as a pipeline that
// fills and drains around every block); it must give exactly what the bands give one after another,
// for any section count, block length and design change between blocks.
TEST(FilterBandChain, MatchesBandByBandProcessingExactly)
{
    struct Case
    {
        const char* name;
        std::vector<BandSetting> bands;
    };
    const std::vector<Case> cases = {
        {"reference six bands", {highPass96, bellA, bellB, bellC, bellD, lowPass96}},
        {"odd section count", {{HighPass, 80.0, 0.0, 2.0, 3}, bellA, bellB, {LowPass, 9000.0, 0.0, 0.71, 1}}},
        {"one first-order section", {{HighPass, 200.0, 0.0, 0.71, 1}}},
        {"flat band in the middle",
         {{HighPass, 40.0, 0.0, 0.71, 8}, flatBell, bellD, {LowShelf, 300.0, 4.0, 0.8, 4}}},
        {"six steep cuts", {highPass96, lowPass96, highPass96, lowPass96, highPass96, lowPass96}},
    };

    for (const auto& testCase : cases)
        for (const double rate : {48000.0, 192000.0})
        {
            SCOPED_TRACE(testCase.name);
            SCOPED_TRACE(rate);
            ChainAgainstBands pair(testCase.bands, rate);
            std::mt19937 random(7);
            std::uniform_int_distribution<int> blockLength(1, 700);
            for (int block = 0; block < 40; ++block)
            {
                if (block == 15)
                {
                    // A new design between blocks, and a slope change that moves a first-order
                    // section in or out (its state starts again from silence).
                    auto moved = testCase.bands.front();
                    moved.frequency *= 1.5;
                    moved.gainDb += 2.0;
                    moved.order = moved.order == 16 ? 3 : 16;
                    pair.change(0, moved, rate);
                }
                const int length = block < 4 ? 1 + block * 5 : blockLength(random);
                ASSERT_EQ(pair.runBlock(random, length), -1) << "block " << block << " of " << length;
            }
        }
}
