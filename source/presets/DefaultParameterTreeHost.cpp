#include "presets/DefaultParameterTreeHost.h"

#include "processor/ParameterLayout.h"

namespace SorvantaPresets
{
DefaultParameterTreeHost::DefaultParameterTreeHost()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), false)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), false)),
      parameterTree(*this, nullptr, "PARAMETERS", SorvantaParams::createParameterLayout())
{
}
} // namespace SorvantaPresets
