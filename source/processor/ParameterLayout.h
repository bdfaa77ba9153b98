#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace SorvantaParams
{
// The single definition of all 48 parameters, in host order. Reads no processor state: the preset
// code builds a default parameter tree from it without a processor of its own.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace SorvantaParams
