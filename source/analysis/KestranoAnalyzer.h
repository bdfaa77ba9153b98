#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The processor's measuring instrument: fed before and after the equalizer.
class KestranoAnalyzer
{
public:
    void prepare(double sampleRate, int maxBlockSize);
    void pushBlock(const juce::AudioBuffer<float>& buffer, bool isInputPass);

private:
    double sampleRate = 44100.0;
    int maxBlockSize = 0;
};
