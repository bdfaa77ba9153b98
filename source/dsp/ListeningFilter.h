#pragma once

#include "dsp/BiquadSection.h"

#include <array>

namespace SorvantaDSP
{
// The filter that lets the user hear the region of the spectrum one band acts on: a band-pass around a
// bell, a low-pass for a high-pass or low shelf (what the cut removes, what the shelf lifts or lowers),
// a high-pass for a low-pass or high shelf. Second-order bilinear designs with a 0 dB passband; the
// frequency is clamped by the bands' own law (20 Hz, then 0.49 x the rate), so no host rate gives an
// unusable design, and Q is kept to 0.1..10.
//
// Audio thread only once prepared: designing and processing neither allocate nor lock. Runs channels 0
// and 1 of a block, each with its own state.
class ListeningFilter
{
public:
    enum class Shape
    {
        bandPass,
        lowPass,
        highPass
    };

    static constexpr int kMaxChannels = 2;
    static constexpr double kMinQ = 0.1;
    static constexpr double kMaxQ = 10.0;

    // The shape that previews a band of the given BandFilterType.
    static Shape shapeFor(int bandFilterType) noexcept;

    // Redesigns the coefficients in place; the state is kept, so a design that moves with its band
    // does not click.
    void design(Shape shape, double frequency, double q, double sampleRate) noexcept;
    void reset() noexcept;

    // Filters channels 0 and, when present, 1 in place; further channels are left alone.
    void process(float* const* channels, int numChannels, int numSamples) noexcept;

private:
    // What the coefficients were last designed from. The preview asks for a design every block, and
    // its band mostly stands still.
    struct DesignInputs
    {
        Shape shape = Shape::bandPass;
        double frequency = 0.0, q = 0.0, sampleRate = 0.0;
        bool designed = false;

        bool operator==(const DesignInputs& other) const noexcept
        {
            return designed == other.designed && shape == other.shape && frequency == other.frequency &&
                   q == other.q && sampleRate == other.sampleRate;
        }
    };

    BiquadSection section;
    DesignInputs lastDesign;
    std::array<BiquadState, kMaxChannels> states{};
};
} // namespace SorvantaDSP
