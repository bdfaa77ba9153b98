#pragma once

#include <juce_core/juce_core.h>

namespace testhelpers
{
// The names of everything directly inside `folder`, sorted: what a test sees left behind on disk.
inline juce::StringArray sortedChildNames(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        names.add(f.getFileName());
    names.sort(false);
    return names;
}
} // namespace testhelpers
