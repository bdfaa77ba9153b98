#pragma once

#include <juce_core/juce_core.h>

namespace testhelpers
{
// The text of a user preset file: `name` in category "Mine", band 2 at +2.5 dB, and a description when
// one is given. Name and description go in as they are, so a test can write what no save would.
inline juce::String userPresetText(const juce::String& name, const juce::String& description = {})
{
    const auto describe = description.isEmpty() ? juce::String() : " description=\"" + description + "\"";
    return "<SorvantaPreset schemaVersion=\"1\"><Metadata name=\"" + name + "\" category=\"Mine\"" +
           describe + "/><Parameters><PARAM id=\"band2Gain\" value=\"2.5\"/></Parameters></SorvantaPreset>";
}
} // namespace testhelpers
