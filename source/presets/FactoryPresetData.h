#pragma once

// The factory presets compiled into the plug-in. The rows are generated from the preset table in
// scripts/generate_factory_presets.py; the texts are single-line preset documents.
namespace FactoryPresetData
{
struct FactoryPresetRow
{
    const char* key;
    const char* category;
    const char* displayName;
    const char* xml;
};

inline constexpr int kNumFactoryPresets = 20;
inline constexpr int kNumCategories = 6;

extern const FactoryPresetRow kFactoryPresets[kNumFactoryPresets];
// Menu order of the categories; "Init" is a category of its own and is not listed.
extern const char* const kCategoryOrder[kNumCategories];
} // namespace FactoryPresetData
