#include "analysis/KestranoAnalyzer.h"

void KestranoAnalyzer::prepare(double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = newMaxBlockSize;
}

void KestranoAnalyzer::pushBlock(const juce::AudioBuffer<float>&, bool) {}
