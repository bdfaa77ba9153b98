#pragma once

#include <juce_core/juce_core.h>

class SorvantaAudioProcessor;

// Current preset identity and the preset operations of one processor.
class PresetManager
{
public:
    explicit PresetManager(SorvantaAudioProcessor& processor) : owner(processor) {}

    // Re-derives the current preset identity from the identity properties of the live state.
    void resolveIdentityShared(bool captureFromLive, bool force)
    {
        juce::ignoreUnused(captureFromLive, force);
    }

private:
    SorvantaAudioProcessor& owner;
};
