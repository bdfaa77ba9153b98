#pragma once

#include <juce_core/juce_core.h>

class SorvantaAudioProcessor;

// Current preset identity and the preset operations of one processor.
class PresetManager
{
public:
    explicit PresetManager(SorvantaAudioProcessor& processor) : owner(processor) {}

private:
    SorvantaAudioProcessor& owner;
};
