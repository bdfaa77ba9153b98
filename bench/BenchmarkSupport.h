#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Shared pieces of the benchmarks: stereo 48 kHz noise, the reference equalizer configuration for
// Sorvanta and for LSP's Parametric Equalizer x16 Stereo (Debian's lsp-plugins-lv2, hosted through
// JUCE's LV2 support), and the timing loop that reports ns per sample and the share of one core.
namespace bench
{
inline constexpr double kRate = 48000.0;

void setPlain(juce::AudioProcessor& processor, const juce::String& id, float value);

// Sets the parameter with this display name from its text (a number, or a choice's label); false when
// there is none.
bool setByText(juce::AudioProcessor& processor, const juce::String& name, const juce::String& text);

// CPU time this thread has used: unlike wall time, not stretched when other work preempts it.
double threadCpuSeconds();

// Band 1 high-pass 30 Hz and band 6 low-pass 18 kHz at 96 dB/oct; bells 120 Hz +3 dB Q 0.7, 500 Hz
// -4 dB Q 1.5, 2 kHz +2 dB Q 1, 6 kHz -3 dB Q 2.
void applyReferenceConfiguration(juce::AudioProcessor& processor);

juce::AudioBuffer<float> stereoNoise(int blockSize);

// Processes blocks for a while with pauses, so the kernel designer finishes and every fade settles.
void settle(juce::AudioProcessor& processor, const juce::AudioBuffer<float>& source);

// Settles, then times one processBlock per benchmark iteration on a fresh copy of the noise.
void timeBlocks(benchmark::State& state, juce::AudioProcessor& processor, int blockSize);

// An LSP instance for this block size and purpose, loaded once; nullptr when it is not installed.
juce::AudioPluginInstance* lspInstance(int blockSize, const juce::String& purpose);

// The same six filters in LSP, in its "IIR" or "FIR" equalizer mode; false when a parameter is missing.
bool configureLsp(juce::AudioPluginInstance& lsp, const juce::String& equalizerMode);

// Loads, prepares and (when asked) configures LSP; reports a skip and returns nullptr on failure.
juce::AudioPluginInstance* preparedLsp(benchmark::State& state, int blockSize,
                                       const juce::String& equalizerMode, bool configure);
} // namespace bench
