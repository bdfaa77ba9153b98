/*
 * Answers every lookup by scanning the compiled table in order. A key that matches no row gives an
 * empty string or nullopt. With duplicate keys, the first row wins.
 */
#include "presets/FactoryPresetRegistry.h"

#include "presets/FactoryPresetData.h"

namespace
{
const FactoryPresetData::FactoryPresetRow* findRow(const juce::String& key)
{
    // The first exact match returns, so a later row with the same key can never be found.
    for (const auto& row : FactoryPresetData::kFactoryPresets)
        if (key == row.key)
            return &row;
    return nullptr;
}
} // namespace

juce::String FactoryPresetRegistry::getDisplayNameForKey(const juce::String& key)
{
    const auto* row = findRow(key);
    return row != nullptr ? juce::String(row->displayName) : juce::String();
}

std::optional<juce::String> FactoryPresetRegistry::getXmlForKey(const juce::String& key)
{
    if (const auto* row = findRow(key))
        return juce::String(row->xml);
    return std::nullopt;
}

juce::StringArray FactoryPresetRegistry::getAllKeys()
{
    juce::StringArray keys;
    // Keys come back in table order.
    for (const auto& row : FactoryPresetData::kFactoryPresets)
        keys.add(row.key);
    return keys;
}

juce::String FactoryPresetRegistry::getCategoryForKey(const juce::String& key)
{
    const auto* row = findRow(key);
    return row != nullptr ? juce::String(row->category) : juce::String();
}

const juce::StringArray& FactoryPresetRegistry::getCategoryOrder()
{
    // Built once, on the first call; C++ initialises a local static only once, even across
    // threads.
    static const juce::StringArray order(FactoryPresetData::kCategoryOrder,
                                         FactoryPresetData::kNumCategories);
    return order;
}
