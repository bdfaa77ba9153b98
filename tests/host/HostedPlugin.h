#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads the built plug-in binaries through the framework's own VST3 and LV2 hosting.
namespace hosted
{
enum class Format
{
    vst3,
    lv2
};

const char* formatName(Format format);

std::unique_ptr<juce::AudioPluginInstance> load(Format format, double sampleRate = 48000.0,
                                                int blockSize = 512);

// The hosted parameter whose name matches, or nullptr.
juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& instance, const juce::String& name);

// Sets a hosted parameter to a plain value through its normalised range and its text conversion.
void setPlain(juce::AudioPluginInstance& instance, const juce::String& name, float normalisedValue);

void pumpMessages(int milliseconds = 50);
} // namespace hosted
