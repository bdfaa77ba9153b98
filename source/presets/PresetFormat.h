#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// The preset document format and the helpers that every preset reader and writer shares.
namespace SorvantaPresets
{
// Internal linkage on purpose: every source file holds its own copy, so no file depends on another
// file's static initialisation order.
static const juce::String kRootTag{"SorvantaPreset"};
static const juce::String kMetadataTag{"Metadata"};
static const juce::String kParametersTag{"Parameters"};
static const juce::String kParamTag{"PARAM"};
inline constexpr char kFileExtensionText[] = ".sorvantapreset"; // for lengths known when compiling
static const juce::String kFileExtension{kFileExtensionText};
static const juce::String kLegacyRootTag{"PARAMETERS"};

// A saved preset whose file name is taken gets the lowest free number, " (2)" up to this one.
inline constexpr int kHighestNumberSuffix = 999;
inline constexpr int kLongestNumberSuffixBytes = 6; // " (999)"

enum class PresetOrigin : int
{
    none = 0,
    factory = 1,
    user = 2,
    custom = 3
};

struct PresetMetadata
{
    juce::String name;
    juce::String category;
    juce::String author;
    juce::String description;
    int schemaVersion = 1;
    juce::String pluginVersion{"1.0.6"};
};

// The parameters a preset never stores, recalls or compares.
bool isExcludedParameterID(const juce::String& parameterID) noexcept;

// IDs of the processor's parameters in parameter order, without the excluded ones.
juce::StringArray getPresetEligibleParameterIDs(const juce::AudioProcessor& processor);

// A "PARAMETERS" state tree with every parameter of `layout` at its default, built on a throw-away
// processor.
juce::ValueTree buildFreshDefaultParameterTree(juce::AudioProcessorValueTreeState::ParameterLayout layout);

// Gives the excluded parameters' children of tree the live values held by parameterTree.
void preserveExcludedParameterValues(const juce::AudioProcessor& processor,
                                     juce::AudioProcessorValueTreeState& parameterTree,
                                     juce::ValueTree& tree);

// The metadata of a modern document that has a Metadata element.
std::optional<PresetMetadata> readMetadata(const juce::XmlElement& root);

// The schema version text read the way the C library's atoi reads it.
int readVersionNumber(const juce::String& text) noexcept;

bool isModernPresetRoot(const juce::XmlElement& root);
bool isLegacyPresetRoot(const juce::XmlElement& root);
inline bool isPresetDocument(const juce::XmlElement& root)
{
    return isModernPresetRoot(root) || isLegacyPresetRoot(root);
}

// The first direct child whose tag matches ignoring case (tags are case-blind in preset documents).
const juce::XmlElement* findFirstChildIgnoringCase(const juce::XmlElement& parent, const juce::String& tag);
juce::XmlElement* findFirstChildIgnoringCase(juce::XmlElement& parent, const juce::String& tag);

// The element holding the stored "PARAM" elements: the first "Parameters" child of a modern
// document, the root of a legacy one, nothing otherwise.
const juce::XmlElement* findStoredValues(const juce::XmlElement& root);

// A stored "value" as a finite number. A missing value, and "nan", "inf" or an out-of-range
// number such as "1e400", count as absent: they would slip past the parameter's range clamp.
std::optional<double> readStoredValue(const juce::XmlElement& param);

juce::String originToStateText(PresetOrigin origin);
// Exact, case-sensitive: anything unrecognised (the empty text included) gives none.
PresetOrigin originFromStateText(const juce::String& text) noexcept;
} // namespace SorvantaPresets
