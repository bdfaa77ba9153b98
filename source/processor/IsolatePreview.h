#pragma once

#include "dsp/ListeningFilter.h"
#include "processor/BandParameterView.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The isolate preview stage: while the editor holds a band (1 to 6), the output crossfades from the
// equalized signal to that band's listening filter applied to the plain input, over floor(0.015 x rate)
// samples; once the crossfade has finished the block takes the preview-only path. Releasing the band
// crossfades back with the band last held. A switch straight from one band to another changes the
// preview at the next block, with the filter state cleared; an isolation that starts from none starts
// the filter from silence too.
//
// Audio thread only, except prepare (while no block runs). Nothing here allocates, locks or waits once
// prepared. Reads the bands' parameters through the shared band views.
class IsolatePreview
{
public:
    enum class Route
    {
        normal,     // no isolation, or settled back: the equalized block as it is
        crossfade,  // the crossfade runs: equalize the block, then call crossfade()
        previewOnly // fully isolated: renderPreview() replaces the equalizer for this block
    };

    explicit IsolatePreview(const AllBandParameters& bandParameters) : bands(bandParameters) {}

    void prepare(double sampleRate, int maxBlockSize);
    void reset() noexcept;

    // Once per block, before the equalizer: takes the band the editor holds (0 or anything outside 1..6
    // for none), moves the crossfade's target and, while it runs, keeps a copy of the block's input.
    Route dispatch(int heldBand, const juce::AudioBuffer<float>& input) noexcept;

    // The preview-only path's signal: the held band's listening filter on the block, in place.
    void renderPreview(juce::AudioBuffer<float>& buffer) noexcept;

    // After the equalizer, when dispatch() answered crossfade: mixes the preview of the copied input
    // into the equalized block along the ramp.
    void crossfade(juce::AudioBuffer<float>& equalised) noexcept;

    // The block's input as dispatch() copied it in a crossfade or preview-only block, for a stage that
    // must keep following the signal without being heard. The view may be processed in place.
    juce::AudioBuffer<float> copiedInput(int numChannels, int numSamples) noexcept;

    int getPreviewBand() const noexcept { return previewBand; }
    int getRampLengthSamples() const noexcept { return rampLength; }

private:
    void copyInput(const juce::AudioBuffer<float>& input) noexcept;
    void filterWithBand(float* const* channels, int numChannels, int numSamples, int band) noexcept;

    const AllBandParameters& bands;
    juce::LinearSmoothedValue<float> mix; // 0 the equalized output, 1 the preview
    bool engaged = false;
    int previewBand = 1; // the band last held, kept after the release for the fade back
    int filterBand = 0;  // the band the listening filter last ran for; 0: the filter holds nothing current
    juce::AudioBuffer<float> inputCopy;
    SorvantaDSP::ListeningFilter filter;
    double rate = 44100.0;
    int rampLength = 0;
};
