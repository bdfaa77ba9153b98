#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// One parameter as a control sees it: the tree's raw (unnormalised) value for reading, the parameter
// object for writing. Either may be null when the ID is missing; reads then give the caller's fallback
// and writes do nothing.
//
// Message thread only. The raw value is an atomic shared with the audio thread and the host; every
// write goes through the parameter object, so the host hears it.
struct ParameterHandle
{
    static ParameterHandle find(juce::AudioProcessorValueTreeState& tree, const juce::String& id);

    bool canWrite() const noexcept { return parameter != nullptr; }
    bool canRead() const noexcept { return raw != nullptr; }

    float read(float fallback) const noexcept;
    // A choice as the integer part of its raw value, a switch as on at 0.5 or more.
    int readChoice(int fallback) const noexcept;
    bool readSwitch(bool fallback) const noexcept;

    // The pieces of a host change gesture, for an edit that spans several events (a drag).
    void beginGesture() const;
    void set(float plainValue) const; // through the parameter's range, which clamps and snaps it
    void endGesture() const;

    // One complete gesture: begin, set, end. Taps, wheel steps, resets and typed commits are one each.
    void writeAsGesture(float plainValue) const;
    // The same with a value already normalised to 0..1 (a switch written as 0 or 1).
    void writeNormalisedAsGesture(float normalisedValue) const;

    std::atomic<float>* raw = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;
};
