#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace testhelpers
{
std::vector<float> makeSine(double frequency, double sampleRate, int numSamples, float amplitude = 0.5f);
// The same sine (amplitude 0.5) on every one of `channels` channels.
juce::AudioBuffer<float> sineBuffer(int channels, double frequency, double sampleRate, int numSamples);

// `numSamples` of noise from `random`, uniform between -amplitude and amplitude, on each of `channels`
// channels (one channel after the other).
juce::AudioBuffer<float> noiseBuffer(juce::Random& random, int channels, int numSamples, float amplitude);

// Index of the last sample from `start` on at which channel 0 of `a` and `b` differ by more than
// `tolerance`; -1 when none does.
int lastDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start,
                   float tolerance);

// Amplitude of the component at `frequency` in `signal[start, start + length)`, by a least-squares sine fit.
double sineAmplitude(const float* signal, int length, double frequency, double sampleRate,
                     int phaseOrigin = 0);

// Gain in dB of `output` against `input` at `frequency`, measured over the last `measureLength` samples.
double gainDb(const std::vector<float>& input, const std::vector<float>& output, double frequency,
              double sampleRate, int measureLength);

// Feeds `buffer` through `processor` in blocks of `blockSize` samples, in place.
void processInBlocks(juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize);

// Runs the message loop for a while, so calls posted with callAsync are delivered.
void pumpMessages(int milliseconds = 20);

// Generous limit for a wait on a condition: a loaded machine may delay timers and other threads by
// seconds, and a passing test never waits for all of it.
inline constexpr int patientWaitMilliseconds = 60000;

// Runs the message loop until `done` holds or `timeoutMilliseconds` pass; timers may run late on a
// loaded machine, so tests wait for what they expect instead of for a fixed time. Returns `done()`.
bool pumpMessagesUntil(const std::function<bool()>& done, int timeoutMilliseconds = patientWaitMilliseconds);

// Runs the message loop until everything posted to it before this call has been delivered: the queue is
// first in, first out, so what a key press or a click set off through it has run by then. False if that
// took longer than the patient limit.
bool pumpPostedMessages();

// Runs `step` (a block of audio, a moment of the message loop) again and again until `done` holds or
// `timeoutMilliseconds` pass, for work that another thread finishes in its own time. Returns `done()`.
bool repeatUntil(const std::function<void()>& step, const std::function<bool()>& done,
                 int timeoutMilliseconds = patientWaitMilliseconds);

// Sets a parameter by ID through its normalised range, as the host would.
void setParameter(juce::AudioProcessor& processor, const juce::String& id, float plainValue);

juce::AudioProcessorParameter* findParameter(juce::AudioProcessor& processor, const juce::String& id);
} // namespace testhelpers
