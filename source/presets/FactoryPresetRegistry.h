#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Lookups over the compiled-in factory presets, keyed by the preset's key (exact, case-sensitive).
class FactoryPresetRegistry
{
public:
    static juce::String getDisplayNameForKey(const juce::String& key);
    static std::optional<juce::String> getXmlForKey(const juce::String& key);
    static juce::StringArray getAllKeys();
    static juce::String getCategoryForKey(const juce::String& key);
    static const juce::StringArray& getCategoryOrder();
};
