/*
 * Designs and runs the audition filter: shapeFor picks a shape from a band type, design rebuilds
 * one shared biquad only when its inputs change, and process runs it over up to two channels, each
 * with state that reset clears.
 */
#include "dsp/ListeningFilter.h"

#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace SorvantaDSP
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
}

ListeningFilter::Shape ListeningFilter::shapeFor(int bandFilterType) noexcept
{
    switch (bandFilterType)
    {
    case HighPass:
    case LowShelf:
        return Shape::lowPass;
    case LowPass:
    case HighShelf:
        return Shape::highPass;
    default:
        return Shape::bandPass;
    }
}

void ListeningFilter::design(Shape shape, double frequency, double q, double sampleRate) noexcept
{
    // designed is true here and false in the default lastDesign, so the first call always designs.
    const DesignInputs inputs{shape, frequency, q, sampleRate, true};
    if (inputs == lastDesign)
        return;
    lastDesign = inputs;

    const double f = clampDesignFrequency(frequency, sampleRate);
    // A NaN or infinite Q becomes 10 before clamping to 0.1..10, keeping invQ within 0.1..10.
    const double invQ = 1.0 / std::clamp(std::isfinite(q) ? q : kMaxQ, kMinQ, kMaxQ);
    const double k = std::tan(kPi * f / sampleRate);

    // Prewarped analogue prototypes: band-pass (s/Q)/(s^2 + s/Q + 1), low-pass 1/(...), high-pass
    // s^2/(...), through the bilinear transform with n = 1/K (band- and low-pass) or K (high-pass).
    const double n = shape == Shape::highPass ? k : 1.0 / k;
    const double c = 1.0 / (1.0 + invQ * n + n * n);
    section.order = 2;
    section.a2 = c * (1.0 - invQ * n + n * n);
    switch (shape)
    {
    case Shape::bandPass:
        // At the centre frequency this band-pass has gain exactly 1, the 0 dB passband.
        section.b0 = c * n * invQ;
        section.b1 = 0.0;
        section.b2 = -section.b0;
        section.a1 = 2.0 * c * (1.0 - n * n);
        break;
    case Shape::lowPass:
        section.b0 = c;
        section.b1 = 2.0 * c;
        section.b2 = c;
        section.a1 = 2.0 * c * (1.0 - n * n);
        break;
    case Shape::highPass:
        section.b0 = c;
        section.b1 = -2.0 * c;
        section.b2 = c;
        section.a1 = 2.0 * c * (n * n - 1.0);
        break;
    }
}

void ListeningFilter::reset() noexcept
{
    for (auto& state : states)
        state.clear();
}

void ListeningFilter::process(float* const* channels, int numChannels, int numSamples) noexcept
{
    const int used = std::min(numChannels, kMaxChannels);
    for (int ch = 0; ch < used; ++ch)
    {
        auto& state = states[(size_t)ch];
        float* samples = channels[ch];
        for (int i = 0; i < numSamples; ++i)
            samples[i] = (float)state.tick(section, (double)samples[i]);
    }
}
} // namespace SorvantaDSP
