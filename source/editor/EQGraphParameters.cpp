/*
 * Looks up every parameter the graph uses once, by ID: the bands' shared view from the whole tree,
 * then the tilt and analyzer handles, then each band's frequency, gain and Q handles for writing.
 */
#include "editor/EQGraphParameters.h"

EQGraphParameters::EQGraphParameters(juce::AudioProcessorValueTreeState& tree)
    : bands(tree), tiltFrequency(ParameterHandle::find(tree, "tiltFreq")),
      tiltGain(ParameterHandle::find(tree, "tiltGain")),
      tiltNodeVisible(ParameterHandle::find(tree, "tiltNodeVisible")),
      contour(ParameterHandle::find(tree, "contour")),
      analyzerMode(ParameterHandle::find(tree, "analyzerMode")),
      analyzerOpacity(ParameterHandle::find(tree, "analyzerOpacity")),
      analyzerPeakHoldMode(ParameterHandle::find(tree, "analyzerPeakHoldMode"))
{
    for (int b = 0; b < SorvantaParams::kNumBands; ++b)
    {
        // Parameter IDs count bands from 1, while the writers array counts from 0.
        const int band = b + 1;
        writers[(size_t)b] = {ParameterHandle::find(tree, SorvantaParams::bandFreq(band)),
                              ParameterHandle::find(tree, SorvantaParams::bandGain(band)),
                              ParameterHandle::find(tree, SorvantaParams::bandQ(band))};
    }
}
