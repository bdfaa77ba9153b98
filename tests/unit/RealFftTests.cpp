#include "dsp/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using SorvantaDSP::RealFft;

namespace
{
std::vector<float> noise(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> samples((size_t)count);
    for (auto& sample : samples)
        sample = value(random);
    return samples;
}

// The textbook sums in double precision: X[k] = sum x[n] e^(-2 pi i k n / N), and the unscaled
// inverse of a half spectrum, x[n] = sum over the whole Hermitian spectrum.
std::vector<std::complex<double>> forwardReference(const std::vector<float>& x)
{
    const int n = (int)x.size();
    std::vector<std::complex<double>> spectrum((size_t)(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
        for (int t = 0; t < n; ++t)
            spectrum[(size_t)k] += (double)x[(size_t)t] * std::polar(1.0, -2.0 * M_PI * k * t / n);
    return spectrum;
}

std::vector<double> inverseReference(const std::vector<std::complex<double>>& half, int n)
{
    std::vector<double> x((size_t)n);
    for (int t = 0; t < n; ++t)
    {
        double sum = half[0].real() + half[(size_t)(n / 2)].real() * (t % 2 == 0 ? 1.0 : -1.0);
        for (int k = 1; k < n / 2; ++k)
            sum += 2.0 * (half[(size_t)k] * std::polar(1.0, 2.0 * M_PI * k * t / n)).real();
        x[(size_t)t] = sum;
    }
    return x;
}

struct Transformed
{
    std::vector<float> spectrum, time;
};

// One forward transform of `input`, and one inverse of `spectrum` (interleaved, n / 2 + 1 bins).
Transformed transformBothWays(int order, const std::vector<float>& input, const std::vector<float>& spectrum)
{
    RealFft fft;
    fft.prepare(order);
    const int n = fft.size();
    std::copy(input.begin(), input.end(), fft.timeData());
    fft.forward();
    Transformed result;
    result.spectrum.assign(fft.spectrumData(), fft.spectrumData() + n + 2);
    std::copy(spectrum.begin(), spectrum.end(), fft.spectrumData());
    fft.inverse();
    result.time.assign(fft.timeData(), fft.timeData() + n);
    return result;
}
} // namespace

// Every length the convolvers and the analyzer use and the smallest ones, on the portable pass and,
// where the processor has it, the wide one: both match the double-precision sums within float
// rounding, and give the same bits.
TEST(RealFft, BothPassesMatchTheTextbookTransformsAtEveryLength)
{
    const bool wideAvailable = RealFft::useWideVectors(true);
    for (int order = 1; order <= 12; ++order)
    {
        const int n = 1 << order;
        const auto input = noise(n, (unsigned)order);
        const auto expectedSpectrum = forwardReference(input);

        // A spectrum with values in the imaginary parts of bins 0 and N/2 too: the inverse ignores them.
        const auto spectrumValues = noise(n + 2, (unsigned)(100 + order));
        std::vector<std::complex<double>> half((size_t)(n / 2 + 1));
        for (int k = 0; k <= n / 2; ++k)
            half[(size_t)k] = {spectrumValues[(size_t)(2 * k)], spectrumValues[(size_t)(2 * k + 1)]};
        half[0].imag(0.0);
        half[(size_t)(n / 2)].imag(0.0);
        const auto expectedTime = inverseReference(half, n);

        // Rounding grows with the number of stages and the size of the sums (about sqrt(n) here).
        const double tolerance = 4.0e-7 * (order + 1) * std::sqrt((double)n);
        Transformed results[2];
        for (bool wide : {false, true})
        {
            RealFft::useWideVectors(wide);
            results[wide] = transformBothWays(order, input, spectrumValues);
            for (int k = 0; k <= n / 2; ++k)
            {
                EXPECT_NEAR(results[wide].spectrum[(size_t)(2 * k)], expectedSpectrum[(size_t)k].real(),
                            tolerance)
                    << "n " << n << " bin " << k << " wide " << wide;
                EXPECT_NEAR(results[wide].spectrum[(size_t)(2 * k + 1)], expectedSpectrum[(size_t)k].imag(),
                            tolerance)
                    << "n " << n << " bin " << k << " wide " << wide;
            }
            EXPECT_EQ(results[wide].spectrum[1], 0.0f);
            EXPECT_EQ(results[wide].spectrum[(size_t)(n + 1)], 0.0f);
            for (int t = 0; t < n; ++t)
                EXPECT_NEAR(results[wide].time[(size_t)t], expectedTime[(size_t)t], 2.0 * tolerance)
                    << "n " << n << " sample " << t << " wide " << wide;
        }
        if (wideAvailable)
        {
            EXPECT_EQ(results[0].spectrum, results[1].spectrum) << "n " << n;
            EXPECT_EQ(results[0].time, results[1].time) << "n " << n;
        }
    }
    RealFft::useWideVectors(true);
    if (!wideAvailable)
        GTEST_SKIP() << "no 8-lane pass on this processor: only the portable one was checked";
}
