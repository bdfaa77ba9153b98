#pragma once

#include <cstdint>

namespace kestrano::dsp
{
// One true-peak result of an analysis worker: the largest magnitude on one
// sample interval and where it lies.
struct TruePeakSnapshot
{
    double value = 0.0;    // linear magnitude
    double position = 0.0; // in samples since the generation began, fractional
    bool valid = false;    // the analysis window held only signal, no start-up zeros
    std::uint64_t generation = 0;
    int channel = 0;
    std::uint64_t sequence = 0; // results of this channel since the generation began
};

// Receives every result of an AsyncAnalysisRunner, on the worker thread of the
// result's channel (so from several threads, one per channel).
class ResultSink
{
public:
    virtual ~ResultSink() = default;
    virtual void onResult(const TruePeakSnapshot& snapshot) = 0;
};
} // namespace kestrano::dsp
