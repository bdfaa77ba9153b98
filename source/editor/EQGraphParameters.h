#pragma once

#include "editor/controls/ParameterHandle.h"
#include "processor/BandParameterView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Every parameter the response graph shows or edits, looked up once by ID: the bands through their
// shared view (which knows what a type choice or a slope means), the rest as handles. A missing ID
// reads as the parameter's default and ignores writes.
//
// Message thread only (the reads are lock-free and would serve any thread; the writes notify the host).
struct EQGraphParameters
{
    static constexpr float defaultTiltFrequency = 1000.0f;
    // The bands' Q range, which the Q drags and the Q ticks' angles span.
    static constexpr float minQ = 0.1f;
    static constexpr float maxQ = 10.0f;

    // What the graph's drags, double-clicks and the wheel write for one band.
    struct BandWriters
    {
        ParameterHandle frequency;
        ParameterHandle gain;
        ParameterHandle q;
    };

    explicit EQGraphParameters(juce::AudioProcessorValueTreeState& tree);

    // "tiltNodeVisible" hides the diamond; without the parameter it shows.
    bool isTiltShown() const noexcept { return tiltNodeVisible.readSwitch(true); }
    float tiltFrequencyHz() const noexcept { return tiltFrequency.read(defaultTiltFrequency); }
    float tiltGainDb() const noexcept { return tiltGain.read(0.0f); }

    AllBandParameters bands;
    std::array<BandWriters, SorvantaParams::kNumBands> writers;
    ParameterHandle tiltFrequency;
    ParameterHandle tiltGain;
    ParameterHandle tiltNodeVisible;
    ParameterHandle contour;
    ParameterHandle analyzerMode;
    ParameterHandle analyzerOpacity;
    ParameterHandle analyzerPeakHoldMode;
};
