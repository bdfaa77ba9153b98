#pragma once

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace testhelpers
{
// Random samples with every kind of special value mixed in: NaN of both signs, both infinities, the
// largest finite magnitudes, the smallest denormal and both zeros, among ordinary noise.
inline std::vector<float> awkwardSamples(std::mt19937& random, int length)
{
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::denorm_min(),
                              -0.0f,
                              0.0f};
    std::uniform_int_distribution<int> pick(0, 2 * (int)std::size(specials));
    std::normal_distribution<float> noise(0.0f, 0.5f);
    std::vector<float> samples((size_t)length);
    for (auto& x : samples)
    {
        const int k = pick(random);
        x = k < (int)std::size(specials) ? specials[k] : noise(random);
    }
    return samples;
}

inline bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}
} // namespace testhelpers
