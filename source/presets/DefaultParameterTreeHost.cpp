/*
 * Builds a throw-away processor whose stereo input and output buses start disabled. It owns a
 * parameter tree with no undo manager, typed "PARAMETERS".
 */
#include "presets/DefaultParameterTreeHost.h"

namespace SorvantaPresets
{
DefaultParameterTreeHost::DefaultParameterTreeHost(juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), false)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), false)),
      parameterTree(*this, nullptr, "PARAMETERS", std::move(layout))
{
}
} // namespace SorvantaPresets
