/*
 * Supplies the signals, measurements and host-like drivers the tests share: sines and noise to
 * feed a processor, a least-squares fit that reads back the level at one frequency, and a loop
 * that pushes a buffer through a processor block by block. gainDb builds on sineAmplitude by
 * fitting input and output over the same tail with the same phase origin. The waiting helpers
 * stack up: repeatUntil is the deadline loop, pumpMessagesUntil uses it with short message-loop
 * turns as its step, and pumpPostedMessages waits through it for a marker posted with callAsync.
 * Parameters are found by ID and set through their normalised range.
 */
#include "support/AudioTestHelpers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace testhelpers
{
// Sample i is amplitude times sin(2 pi f i / rate), starting at phase zero; for example, 500 Hz at
// 48 kHz advances 2 pi / 96 per sample, so one period spans 96 samples.
std::vector<float> makeSine(double frequency, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> samples((size_t)numSamples);
    for (int i = 0; i < numSamples; ++i)
        samples[(size_t)i] =
            amplitude * (float)std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
    return samples;
}

// Every channel gets a copy of the same vector, so the channels are identical sample for sample.
juce::AudioBuffer<float> sineBuffer(int channels, double frequency, double sampleRate, int numSamples)
{
    const auto sine = makeSine(frequency, sampleRate, numSamples, 0.5f);
    juce::AudioBuffer<float> buffer(channels, numSamples);
    for (int c = 0; c < channels; ++c)
        std::copy(sine.begin(), sine.end(), buffer.getWritePointer(c));
    return buffer;
}

// nextFloat lies in [0, 1), so 2x - 1 lies in [-1, 1) before scaling. Channel 0 takes all of its
// draws before channel 1, so a given seed repeats a buffer only for the same channel count and
// length.
juce::AudioBuffer<float> noiseBuffer(juce::Random& random, int channels, int numSamples, float amplitude)
{
    juce::AudioBuffer<float> buffer(channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// Only channel 0 is compared, and `b` must hold at least as many samples as `a`. Each match
// overwrites `last`, so the result is the final index past tolerance, not the first.
int lastDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start,
                   float tolerance)
{
    int last = -1;
    for (int i = start; i < a.getNumSamples(); ++i)
        if (std::abs(a.getSample(0, i) - b.getSample(0, i)) > tolerance)
            last = i;
    return last;
}

double sineAmplitude(const float* signal, int length, double frequency, double sampleRate, int phaseOrigin)
{
    // Solve the 2x2 normal equations of x[n] ~ a cos(wn) + b sin(wn).
    double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    for (int i = 0; i < length; ++i)
    {
        const double phase = w * (double)(i + phaseOrigin);
        const double c = std::cos(phase), s = std::sin(phase);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += signal[i] * c;
        xs += signal[i] * s;
    }
    // The determinant vanishes when the two columns become dependent. At 0 Hz every sin term is
    // zero, so ss = 0 and det = 0, and the amplitude is reported as 0.
    const double det = cc * ss - cs * cs;
    if (std::abs(det) < 1e-12)
        return 0.0;
    const double a = (xc * ss - xs * cs) / det;
    const double b = (xs * cc - xc * cs) / det;
    return std::sqrt(a * a + b * b);
}

double gainDb(const std::vector<float>& input, const std::vector<float>& output, double frequency,
              double sampleRate, int measureLength)
{
    // Both signals are read from the same offset, so `input` must reach at least `output.size()`.
    // For example, an output of 48000 samples measured over 4800 starts at 43200.
    const int start = (int)output.size() - measureLength;
    const double in = sineAmplitude(input.data() + start, measureLength, frequency, sampleRate, start);
    const double out = sineAmplitude(output.data() + start, measureLength, frequency, sampleRate, start);
    // The floors keep log10 finite on silence. An output of 0 against an input of 0.5 gives 20
    // log10(2e-30), about -594 dB, rather than minus infinity.
    return 20.0 * std::log10(juce::jmax(out, 1e-30) / juce::jmax(in, 1e-30));
}

void processInBlocks(juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;
    // Each view wraps the buffer's own channel pointers at an offset, so processing writes in
    // place. The last block is shorter when the length is not a multiple: 1000 samples at 512 run
    // as 512 and then 488.
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int length = juce::jmin(blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                      length);
        processor.processBlock(view, midi);
    }
}

void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

bool pumpMessagesUntil(const std::function<bool()>& done, int timeoutMilliseconds)
{
    // Each step turns the message loop for 5 ms before `done` is checked again.
    return repeatUntil([] { pumpMessages(5); }, done, timeoutMilliseconds);
}

bool pumpPostedMessages()
{
    // Shared, so a marker still queued when the wait gives up has somewhere to write.
    const auto delivered = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([delivered] { delivered->store(true); });
    // The queue is first in, first out, so the marker is delivered only after everything posted
    // ahead of it.
    return pumpMessagesUntil([delivered] { return delivered->load(); });
}

bool repeatUntil(const std::function<void()>& step, const std::function<bool()>& done,
                 int timeoutMilliseconds)
{
    // The counter is read once, so the timeout spans all steps together, not each one.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMilliseconds;
    // If `done` already holds, `step` never runs. The final check after the loop counts a
    // condition that came true on the last step.
    while (!done() && juce::Time::getMillisecondCounter() < deadline)
        step();
    return done();
}

juce::AudioProcessorParameter* findParameter(juce::AudioProcessor& processor, const juce::String& id)
{
    // Only parameters that carry an ID can match. The first match wins, and a missing ID gives
    // nullptr.
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            if (withId->paramID == id)
                return parameter;
    return nullptr;
}

void setParameter(juce::AudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(findParameter(processor, id));
    jassert(parameter != nullptr);
    // The plain value passes through the parameter's own range, skew included. On a linear range
    // of -18 to 18, the value 6 becomes 24 / 36, about 0.667.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}
} // namespace testhelpers
