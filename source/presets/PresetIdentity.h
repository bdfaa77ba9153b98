#pragma once

#include "presets/PresetFormat.h"

#include <map>

// Which preset the current settings came from (origin, key, display name) and the parameter values
// at the moment that was established: one value, never changed once the preset manager has published
// it, so a reader on any thread holds a complete identity for as long as it keeps it.
struct PresetIdentity
{
    SorvantaPresets::PresetOrigin origin = SorvantaPresets::PresetOrigin::none;
    juce::String key;
    juce::String displayName;
    std::map<juce::String, float> referenceSnapshot;
};
