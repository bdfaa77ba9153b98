#include "analysis/CanonicalTruePeakObserver.h"
#include "analysis/CanonicalTruePeakScreen.h"
#include "analysis/CanonicalTruePeakTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

using kestrano::dsp::CanonicalTruePeakObserver;
using kestrano::dsp::CanonicalTruePeakScreen;

namespace
{
constexpr int kTaps = 96;
constexpr double kPi = 3.14159265358979323846;
using Window = std::array<double, kTaps>; // newest first

double besselI0(double x)
{
    double term = 1.0, sum = 1.0;
    for (int m = 1; m < 60; ++m)
    {
        term *= (x / (2.0 * m)) * (x / (2.0 * m));
        sum += term;
    }
    return sum;
}

// The reconstruction weights from their definition: a sinc centred on the point mu of the interval
// between taps 47 and 48, under a Kaiser window (beta 13) centred between those taps, normalised to
// sum to 1.
std::array<double, kTaps> designWeights(double mu)
{
    std::array<double, kTaps> weights{};
    double sum = 0.0;
    for (int k = 0; k < kTaps; ++k)
    {
        const double t = k - 47 - mu;
        const double sinc = t == 0.0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
        const double u = (k - 47.5) / 47.5;
        const double kaiser = besselI0(13.0 * std::sqrt(std::max(0.0, 1.0 - u * u))) / besselI0(13.0);
        weights[(size_t)k] = sinc * kaiser;
        sum += weights[(size_t)k];
    }
    for (auto& w : weights)
        w /= sum;
    return weights;
}

double tableWeight(int tap, double mu)
{
    double value = 0.0;
    for (int r = 0; r < 32; ++r)
        value = value * mu + kestrano::dsp::detail::kCanonicalTruePeakPoly[r][tap];
    return value;
}

// The screen's degree-4 weight of newest-first tap k at mu, from its Bernstein control points.
double screenWeight(int tap, double mu)
{
    static constexpr double binomial[5] = {1, 4, 6, 4, 1};
    double value = 0.0;
    for (int r = 0; r < 5; ++r)
        value += kestrano::dsp::detail::kReversed[r][kTaps - 1 - tap] * binomial[r] * std::pow(mu, r) *
                 std::pow(1.0 - mu, 4 - r);
    return value;
}

struct Peak
{
    double mu = -1.0, value = -1.0;
};

Peak searchWindow(const Window& window)
{
    CanonicalTruePeakObserver observer;
    observer.loadWindow(window.data());
    Peak peak;
    observer.searchBestMu(peak.mu, peak.value);
    return peak;
}

// A sine at a quarter of the sample rate with its crest halfway between taps 47 and 48: every
// sample is +-sqrt(1/2) of the amplitude.
Window quarterRateSine(double amplitude)
{
    Window window{};
    for (int k = 0; k < kTaps; ++k)
        window[(size_t)k] = amplitude * std::cos(0.5 * kPi * (47.5 - k));
    return window;
}

// Bounds of every interval of `signal` after its first 95 samples.
std::vector<double> screenBounds(const std::vector<double>& signal)
{
    const int count = (int)signal.size() - CanonicalTruePeakScreen::kHistory;
    std::vector<double> bounds((size_t)count), scratch((size_t)CanonicalTruePeakScreen::scratchSize(count));
    CanonicalTruePeakScreen::upperBoundBlock(signal.data() + CanonicalTruePeakScreen::kHistory, count,
                                             bounds.data(), scratch.data());
    return bounds;
}

Window windowEndingAt(const std::vector<double>& signal, int newest)
{
    Window window{};
    for (int k = 0; k < kTaps; ++k)
        window[(size_t)k] = signal[(size_t)(newest - k)];
    return window;
}
} // namespace

TEST(TruePeakCore, PolynomialTableReproducesTheWindowedSincWeights)
{
    double worst = 0.0;
    for (int step = 0; step <= 400; ++step)
    {
        const double mu = step / 400.0;
        const auto exact = designWeights(mu);
        for (int k = 0; k < kTaps; ++k)
            worst = std::max(worst, std::abs(tableWeight(k, mu) - exact[(size_t)k]));
    }
    EXPECT_LT(worst, 1e-13);

    // The interval's start is exactly tap 47; published weights at the quarter points as a check on the
    // definition itself.
    for (int k = 0; k < kTaps; ++k)
        EXPECT_NEAR(kestrano::dsp::detail::kCanonicalTruePeakPoly[31][k], k == 47 ? 1.0 : 0.0, 1e-15) << k;
    const double halfway[] = {-0.087910, 0.125139,  -0.210889, 0.636179,
                              0.636179,  -0.210889, 0.125139,  -0.087910};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(tableWeight(44 + i, 0.5), halfway[i], 1e-6) << 44 + i;
    const double quarter[] = {-0.178976, 0.899849, 0.299950, -0.127840};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(tableWeight(46 + i, 0.25), quarter[i], 1e-6) << 46 + i;
}

TEST(TruePeakCore, ScreenTableInterpolatesTheWeightsWithinItsMargin)
{
    for (int node = 0; node <= 4; ++node)
    {
        const auto exact = designWeights(node / 4.0);
        for (int k = 0; k < kTaps; ++k)
            EXPECT_NEAR(screenWeight(k, node / 4.0), exact[(size_t)k], 1e-14)
                << "node " << node << " tap " << k;
    }

    // The margin must bound the summed approximation error everywhere on the interval.
    double worstSum = 0.0;
    for (int step = 0; step <= 2000; ++step)
    {
        const double mu = step / 2000.0;
        const auto exact = designWeights(mu);
        double sum = 0.0;
        for (int k = 0; k < kTaps; ++k)
            sum += std::abs(exact[(size_t)k] - screenWeight(k, mu));
        worstSum = std::max(worstSum, sum);
    }
    EXPECT_LE(worstSum, CanonicalTruePeakScreen::kMargin);
}

TEST(TruePeakCore, SearchFindsThePeakOfKnownWindows)
{
    struct Case
    {
        const char* name;
        Window window;
        double value, mu;
        double valueTolerance, muTolerance;
    };
    Window impulse{}, negativeImpulse{}, olderImpulse{};
    impulse[47] = 1.0;
    negativeImpulse[47] = -0.5;
    olderImpulse[48] = 1.0;
    const Case cases[] = {
        {"impulse at the interval's start", impulse, 1.0, 0.0, 1e-7, 1e-5},
        {"negative impulse", negativeImpulse, 0.5, 0.0, 1e-7, 1e-5},
        {"impulse at the interval's end", olderImpulse, 1.0, 1.0, 1e-7, 1e-5},
        {"quarter-rate sine crest between the samples", quarterRateSine(1.0), 1.0, 0.5, 1e-6, 1e-5},
        // A flat magnitude leads the search to the start of the interval, within its resolution.
        {"silence", Window{}, 0.0, 0.0, 0.0, 1e-5},
    };
    for (const auto& c : cases)
    {
        const auto peak = searchWindow(c.window);
        EXPECT_NEAR(peak.value, c.value, c.valueTolerance) << c.name;
        EXPECT_NEAR(peak.mu, c.mu, c.muTolerance) << c.name;
    }
}

TEST(TruePeakCore, ObserverCountsPushedSamplesAndPlacesTheInterval)
{
    CanonicalTruePeakObserver observer;
    observer.clear();
    EXPECT_EQ(observer.getRunningIndex(), -1);

    // An impulse pushed as sample 100, then 47 more samples: the window's interval starts on it.
    for (int i = 0; i <= 147; ++i)
    {
        observer.pushSample(i == 100 ? 1.0 : 0.0);
        EXPECT_EQ(observer.isWindowFull(), i >= 95) << i;
    }
    double mu = 0.0, value = 0.0;
    observer.searchBestMu(mu, value);
    EXPECT_EQ(observer.getRunningIndex(), 147);
    EXPECT_NEAR(value, 1.0, 1e-7);
    EXPECT_NEAR(observer.positionOf(mu), 100.0, 1e-5);
}

TEST(TruePeakCore, QuarterRateSineAsAStream)
{
    // Samples of +-sqrt(1/2): between two samples of equal sign the sine crests at 1.0 halfway; between
    // two of opposite sign it crosses zero, and that interval's peak is its edges' sqrt(1/2), found
    // within the search's resolution of the edge (the waveform is steep there).
    std::vector<double> signal(300);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = std::cos(0.5 * kPi * ((double)i + 0.5));
    const auto bounds = screenBounds(signal);
    for (size_t j = 0; j < bounds.size(); ++j)
    {
        const int newest = (int)j + CanonicalTruePeakScreen::kHistory;
        const bool crest = signal[(size_t)(newest - 47)] * signal[(size_t)(newest - 48)] > 0.0;
        const auto peak = searchWindow(windowEndingAt(signal, newest));
        EXPECT_NEAR(peak.value, crest ? 1.0 : std::sqrt(0.5), crest ? 1e-6 : 1e-5) << j;
        EXPECT_GE(bounds[j], peak.value) << j;
        if (crest)
        {
            EXPECT_NEAR(peak.mu, 0.5, 1e-5) << j;
            EXPECT_NEAR(bounds[j], 1.0068, 5e-4) << j;
        }
    }
}

TEST(TruePeakCore, ScreenBoundsTheSearchAndTheSearchFindsEveryStretchsPeak)
{
    std::mt19937 random(20240611);
    std::normal_distribution<double> gaussian(0.0, 0.3);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);

    struct Case
    {
        const char* name;
        std::vector<double> signal;
    };
    const int length = CanonicalTruePeakScreen::kHistory + 2048;
    std::vector<double> noise(length), nearNyquist(length), spikes(length, 0.0), clipped(length);
    for (int i = 0; i < length; ++i)
        noise[(size_t)i] = gaussian(random);
    const double phases[3] = {uniform(random) * 2 * kPi, uniform(random) * 2 * kPi,
                              uniform(random) * 2 * kPi};
    for (int i = 0; i < length; ++i)
        nearNyquist[(size_t)i] = 0.4 * std::sin(0.93 * kPi * i + phases[0]) +
                                 0.3 * std::sin(0.71 * kPi * i + phases[1]) +
                                 0.3 * std::sin(0.37 * kPi * i + phases[2]);
    for (int i = 0; i < length; i += 1 + (int)(uniform(random) * 150))
        spikes[(size_t)i] = uniform(random) < 0.5 ? -1.0 : 1.0;
    for (int i = 0; i < length; ++i)
        clipped[(size_t)i] = std::clamp(3.0 * nearNyquist[(size_t)i], -1.0, 1.0);
    const Case cases[] = {{"noise", noise},
                          {"tones near Nyquist", nearNyquist},
                          {"sparse spikes", spikes},
                          {"clipped tones", clipped}};

    // The search looks around the best of four points of an interval, so where content near Nyquist
    // gives an interval two humps it may report the smaller one; the peak of any stretch of intervals is
    // still found, which is what a meter reports.
    constexpr int kStretch = 32;
    for (const auto& c : cases)
    {
        const auto bounds = screenBounds(c.signal);
        CanonicalTruePeakObserver observer;
        double stretchSearched = 0.0, stretchScanned = 0.0;
        for (size_t j = 0; j < bounds.size(); ++j)
        {
            const auto window = windowEndingAt(c.signal, (int)j + CanonicalTruePeakScreen::kHistory);
            observer.loadWindow(window.data());
            double mu = 0.0, value = 0.0;
            observer.searchBestMu(mu, value);
            ASSERT_GE(bounds[j], value) << c.name << " interval " << j;
            ASSERT_EQ(observer.magnitudeAt(mu), value) << c.name << " interval " << j;

            double scanned = 0.0;
            for (int step = 0; step <= 500; ++step)
                scanned = std::max(scanned, observer.magnitudeAt(step / 500.0));
            stretchSearched = std::max(stretchSearched, value);
            stretchScanned = std::max(stretchScanned, scanned);
            if ((j + 1) % kStretch == 0)
            {
                // Within the search's resolution of an edge (about 3e-6 of the interval), where the
                // waveform may be steep.
                ASSERT_NEAR(stretchSearched, stretchScanned, 2e-5) << c.name << " stretch ending at " << j;
                stretchSearched = stretchScanned = 0.0;
            }
        }
    }
}
