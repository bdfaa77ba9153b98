#pragma once

#include <juce_core/juce_core.h>

namespace SorvantaPresets
{
// File writes that either complete or leave the folder as it was. Text goes to a hidden temporary
// file beside the target with every write checked and flushed to disk, and only then takes the
// target's name, so a full disk, a file-size limit or a crash never leaves a half-written preset or
// destroys the one that was there. Creating and moving never replace a file that appeared since
// the caller checked the name (another host process may be saving into the same folder).
class SafeFileWriter
{
public:
    enum class Outcome
    {
        success,
        exists, // the target name is taken; nothing was changed
        failed  // the file system refused; nothing was changed
    };

    // Creates target with the text; never replaces an existing file or folder.
    static Outcome createNew(const juce::File& target, const juce::String& text);

    // Replaces the contents of the existing file target as one step.
    static Outcome replaceExisting(const juce::File& target, const juce::String& text);

    // Gives source the name target; never replaces an existing file or folder.
    static Outcome moveWithoutReplacing(const juce::File& source, const juce::File& target);

    // Prefix of the temporary files, so a listing can recognise and skip them.
    static constexpr const char* kTemporaryPrefix = ".~sorvanta-";

private:
    static bool writeTemporaryBeside(const juce::File& target, const juce::String& text,
                                     juce::File& temporary);
};
} // namespace SorvantaPresets
