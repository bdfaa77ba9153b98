/*
 * Reads go through the tree's raw atomic and return the caller's fallback when it is null. Writes
 * go through the parameter object, which converts plain values to 0..1 first. Drags use the split
 * begin, set and end calls; the two whole-gesture writers wrap a single set so the host sees one
 * change.
 */
#include "editor/controls/ParameterHandle.h"

ParameterHandle ParameterHandle::find(juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    // Both lookups use the same ID. The tree gives null for an unknown ID, and that null is what
    // makes every member below fall back or do nothing.
    return {tree.getRawParameterValue(id), tree.getParameter(id)};
}

float ParameterHandle::read(float fallback) const noexcept
{
    return raw != nullptr ? raw->load() : fallback;
}

int ParameterHandle::readChoice(int fallback) const noexcept
{
    // The cast truncates toward zero, so a raw 2.7 reads as choice 2.
    return raw != nullptr ? (int)raw->load() : fallback;
}

bool ParameterHandle::readSwitch(bool fallback) const noexcept
{
    return raw != nullptr ? raw->load() >= 0.5f : fallback;
}

void ParameterHandle::beginGesture() const
{
    if (parameter != nullptr)
        parameter->beginChangeGesture();
}

void ParameterHandle::set(float plainValue) const
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

void ParameterHandle::endGesture() const
{
    if (parameter != nullptr)
        parameter->endChangeGesture();
}

void ParameterHandle::writeAsGesture(float plainValue) const
{
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
    parameter->endChangeGesture();
}

void ParameterHandle::writeNormalisedAsGesture(float normalisedValue) const
{
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(normalisedValue);
    parameter->endChangeGesture();
}
