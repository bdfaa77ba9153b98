/*
 * Steps a phase-mode switch through fade-out, commit, latency wait and fade-in, one step per
 * output sample; prepare sets the speeds and limits from the sample rate.
 */
#include "processor/PhaseModeSwitch.h"

#include <juce_core/juce_core.h>

#include <limits>

namespace
{
float stepForLength(double lengthInSamples) noexcept
{
    // A length below one sample still gives a step of 1, so the gain moves in a single sample and
    // nothing divides by zero.
    return (float)(1.0 / juce::jmax(1.0, lengthInSamples));
}

int clampedMode(int mode) noexcept
{
    return juce::jlimit(0, 2, mode);
}
} // namespace

void PhaseModeSwitch::prepare(double sampleRate, int mode) noexcept
{
    currentMode = pendingMode = mode;
    fadingOut = waitingForLatency = fadingIn = false;
    pendingKernelsReady = false;
    awaitingFreshOutput = false;
    firstFreshSample = sampleInBlock = 0;
    gain = 1.0f;

    // 12 ms down; back up over 12 ms into "Minimum" and over at least one and a half kernel lengths
    // into the FIR modes, so the convolvers have filled before the output is fully back.
    fadeOutStep = stepForLength(0.012 * sampleRate);
    // At 48 kHz "Minimum" fades in over 576 samples, "Natural" over 1536 and "Linear" over 12288.
    fadeInSteps = {stepForLength(0.012 * sampleRate),
                   stepForLength(juce::jmax(1.5 * 1024.0 / sampleRate, 0.012) * sampleRate),
                   stepForLength(juce::jmax(1.5 * 8192.0 / sampleRate, 0.012) * sampleRate)};
    // The kernel wait gives up after half a second and the latency wait after 150 ms, so every
    // switch reaches its fade-in.
    kernelWaitLimit = (int)(0.5 * sampleRate);
    latencyWaitLimit = (int)(0.15 * sampleRate);
    kernelWaitCount = latencyWaitCount = 0;
}

void PhaseModeSwitch::detectRequest(int requestedMode) noexcept
{
    // A new mode reverses a fade-in, or redirects a running fade-out, from the gain already
    // reached.
    if (requestedMode == currentMode || requestedMode == pendingMode)
        return;
    pendingMode = requestedMode;
    fadingOut = true;
    fadingIn = false;
    awaitingFreshOutput = false;
}

float PhaseModeSwitch::advance() noexcept
{
    const int sampleIndex = sampleInBlock++;
    if (fadingOut)
    {
        gain = juce::jmax(0.0f, gain - fadeOutStep);
        if (gain <= 0.0f && (pendingKernelsReady || ++kernelWaitCount >= kernelWaitLimit))
            commit();
    }
    else if (waitingForLatency)
    {
        ++latencyWaitCount;
        if (!waitsForHostLatency || !reporter.isApplyPending() || latencyWaitCount >= latencyWaitLimit)
        {
            waitingForLatency = false;
            latencyWaitCount = 0;
            fadingIn = true;
        }
    }
    else if (fadingIn)
    {
        if (awaitingFreshOutput)
        {
            if (sampleIndex < firstFreshSample)
                return gain;
            awaitingFreshOutput = false;
        }
        gain += fadeInSteps[(size_t)clampedMode(currentMode)];
        if (gain >= 1.0f)
        {
            gain = 1.0f;
            fadingIn = false;
        }
    }
    return gain;
}

void PhaseModeSwitch::commit() noexcept
{
    currentMode = pendingMode;
    fadingOut = false;
    kernelWaitCount = 0;
    reporter.report(juce::isPositiveAndBelow(currentMode, 3) ? modeLatencies[(size_t)currentMode] : 0);
    awaitingFreshOutput = true;
    // The int maximum holds the gain for the rest of this block, still from the old path, until
    // setFirstFreshSample gives the next block's index.
    firstFreshSample = std::numeric_limits<int>::max();
    if (waitsForHostLatency && reporter.isApplyPending())
        waitingForLatency = true;
    else
        fadingIn = true;
}
