#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace SorvantaPresets
{
// A processor that exists only to own a parameter tree built from a parameter layout (the plug-in's,
// handed in by whoever owns it), so the default parameter state can be read without touching the
// live processor.
class DefaultParameterTreeHost : public juce::AudioProcessor
{
public:
    explicit DefaultParameterTreeHost(juce::AudioProcessorValueTreeState::ParameterLayout layout);

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameterTree; }

    const juce::String getName() const override { return {}; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    juce::AudioProcessorValueTreeState parameterTree;

    JUCE_DECLARE_NON_COPYABLE(DefaultParameterTreeHost)
};
} // namespace SorvantaPresets
