/*
 * Picks each block's route between the equalized signal, a crossfade and the preview alone, driven
 * by the smoothed mix value. dispatch() must run first in each block. Its answer decides whether
 * renderPreview() replaces the equalizer or crossfade() follows it. In non-normal blocks inputCopy
 * holds the block's input. filterBand tracks which band the listening filter's memory belongs to,
 * so a change of band starts the filter from silence.
 */
#include "processor/IsolatePreview.h"

#include "processor/ParameterIDs.h"
#include "processor/Ramps.h"

void IsolatePreview::prepare(double sampleRate, int maxBlockSize)
{
    rate = sampleRate;
    rampLength = Ramps::switchLength(sampleRate);
    // The mix rests at 0, so the first block after preparation plays the equalized signal.
    Ramps::rest(mix, rampLength, 0.0f);
    engaged = false;
    filterBand = 0;
    inputCopy.setSize(SorvantaDSP::ListeningFilter::kMaxChannels, juce::jmax(1, maxBlockSize));
    inputCopy.clear();
    filter.reset();
}

void IsolatePreview::reset() noexcept
{
    filter.reset();
}

IsolatePreview::Route IsolatePreview::dispatch(int heldBand, const juce::AudioBuffer<float>& input) noexcept
{
    // For example, a held band of 0 or 7 means none. previewBand then keeps the last band held,
    // which the fade back uses.
    const bool on = heldBand >= 1 && heldBand <= SorvantaParams::kNumBands;
    if (on)
        previewBand = heldBand;
    // The target is set only when the state flips, so a ramp already running is not restarted each
    // block.
    if (on != engaged)
    {
        mix.setTargetValue(on ? 1.0f : 0.0f);
        engaged = on;
    }

    // For example: while the mix is moving, the route is crossfade. Settled at 1 it is
    // previewOnly, and settled at 0 it is normal.
    const auto route = mix.isSmoothing()
                           ? Route::crossfade
                           : (mix.getCurrentValue() >= 1.0f ? Route::previewOnly : Route::normal);
    // The listening filter runs in every block that is not a normal one. After a normal block its memory
    // holds the end of the last isolation, which must not be played into the present: with no band
    // current, the next run starts the filter from silence.
    if (route == Route::normal)
        filterBand = 0;
    else
        copyInput(input);
    return route;
}

void IsolatePreview::copyInput(const juce::AudioBuffer<float>& input) noexcept
{
    if (input.hasBeenCleared())
    {
        // The copy is cleared only when it is not already, so silent blocks in a row skip the
        // zeroing.
        if (!inputCopy.hasBeenCleared())
            inputCopy.clear();
        return;
    }
    const int channels = juce::jmin(input.getNumChannels(), inputCopy.getNumChannels());
    const int samples = juce::jmin(input.getNumSamples(), inputCopy.getNumSamples());
    for (int ch = 0; ch < channels; ++ch)
        inputCopy.copyFrom(ch, 0, input, ch, 0, samples);
}

juce::AudioBuffer<float> IsolatePreview::copiedInput(int numChannels, int numSamples) noexcept
{
    // The view points into inputCopy's own storage, so nothing is allocated. Its size is clamped
    // to the copy's size.
    return {inputCopy.getArrayOfWritePointers(), juce::jmin(numChannels, inputCopy.getNumChannels()),
            juce::jmin(numSamples, inputCopy.getNumSamples())};
}

void IsolatePreview::renderPreview(juce::AudioBuffer<float>& buffer) noexcept
{
    filterWithBand(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(),
                   previewBand);
}

void IsolatePreview::crossfade(juce::AudioBuffer<float>& equalised) noexcept
{
    const int numChannels = juce::jmin(equalised.getNumChannels(), inputCopy.getNumChannels());
    const int numSamples = juce::jmin(equalised.getNumSamples(), inputCopy.getNumSamples());
    float* const* preview = inputCopy.getArrayOfWritePointers();
    filterWithBand(preview, numChannels, numSamples, previewBand);

    float* const* out = equalised.getArrayOfWritePointers();
    for (int i = 0; i < numSamples; ++i)
    {
        // One mix step per sample is shared by all channels. At m = 0.25 the output is 25% preview
        // and 75% equalized.
        const float m = mix.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            out[ch][i] = preview[ch][i] * m + out[ch][i] * (1.0f - m);
    }
}

void IsolatePreview::filterWithBand(float* const* channels, int numChannels, int numSamples,
                                    int band) noexcept
{
    // Precondition: band is in 1..kNumBands. Band 1 reads views[0].
    const auto& view = bands[(size_t)(band - 1)];
    // This also fires when filterBand is 0, which is how an isolation that starts after a normal
    // block clears the filter.
    if (band != filterBand)
    {
        filter.reset();
        filterBand = band;
    }
    // The filter is redesigned every block, so moving the held band's frequency or Q is heard at
    // once.
    filter.design(SorvantaDSP::ListeningFilter::shapeFor(view.filterType()), view.frequency(), view.q(),
                  rate);
    filter.process(channels, numChannels, numSamples);
}
