#pragma once

#include <cmath>
#include <random>
#include <vector>

// Signals and a direct-form reference shared by the convolver tests.
namespace convolvertest
{
inline std::vector<float> noise(size_t count, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
    std::vector<float> values(count);
    for (auto& value : values)
        value = distribution(generator);
    return values;
}

// A kernel with a decaying random tail: every tap matters, so any indexing slip shows.
inline std::vector<float> decayingKernel(int length, unsigned seed)
{
    auto taps = noise((size_t)length, seed, 1.0f);
    for (int i = 0; i < length; ++i)
        taps[(size_t)i] *= (float)std::exp(-3.0 * i / length);
    return taps;
}

// y[n] = sum h[m] x[n - m], in double precision.
inline std::vector<double> convolveDirect(const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
    {
        double sum = 0.0;
        for (size_t m = 0; m < h.size() && m <= n; ++m)
            sum += (double)h[m] * x[n - m];
        y[n] = sum;
    }
    return y;
}

// Flat-response kernel of the frequency-sampling design: one tap at the centre, scaled by the
// Blackman-Harris window value there.
inline std::vector<float> flatDesignKernel(int length)
{
    std::vector<float> taps((size_t)length, 0.0f);
    const double angle = 2.0 * M_PI * (length / 2) / (length - 1);
    taps[(size_t)length / 2] = (float)(0.35875 - 0.48829 * std::cos(angle) + 0.14128 * std::cos(2 * angle) -
                                       0.01168 * std::cos(3 * angle));
    return taps;
}
} // namespace convolvertest
