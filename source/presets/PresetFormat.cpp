/*
 * Holds the shared rules for preset documents. It decides which parameters a preset carries,
 * builds a default parameter tree and puts the live values of excluded parameters back into a
 * tree. It also recognises modern and legacy roots, finds their stored values and reads metadata.
 * Last, it maps a preset's origin to and from the text kept in saved state.
 */
#include "presets/PresetFormat.h"

#include "presets/DefaultParameterTreeHost.h"

#include <cmath>
#include <limits>

namespace SorvantaPresets
{
namespace
{
// A preset never stores these IDs: getPresetEligibleParameterIDs drops them, and
// preserveExcludedParameterValues copies their live values back into a tree.
const char* const kExcludedParameterIDs[] = {"bypass", "analyzerMode", "analyzerOpacity",
                                             "analyzerPeakHoldMode"};

// The six ASCII whitespace characters that readVersionNumber skips before the sign.
bool isAtoiBlank(juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

bool isExcludedParameterID(const juce::String& parameterID) noexcept
{
    for (const auto* excluded : kExcludedParameterIDs)
        if (parameterID == excluded)
            return true;
    return false;
}

juce::StringArray getPresetEligibleParameterIDs(const juce::AudioProcessor& processor)
{
    juce::StringArray ids;
    // Parameters without an ID are skipped as well.
    for (auto* parameter : processor.getParameters())
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            if (!isExcludedParameterID(withID->paramID))
                ids.add(withID->paramID);
    return ids;
}

juce::ValueTree buildFreshDefaultParameterTree(juce::AudioProcessorValueTreeState::ParameterLayout layout)
{
    // The host lives only for this call; copyState returns a copy of its state, so the tree
    // outlives the host.
    DefaultParameterTreeHost host(std::move(layout));
    return host.getParameterTree().copyState();
}

void preserveExcludedParameterValues(const juce::AudioProcessor& processor,
                                     juce::AudioProcessorValueTreeState& parameterTree, juce::ValueTree& tree)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
        if (withID == nullptr || !isExcludedParameterID(withID->paramID))
            continue;

        // Matched on the child's "id" property. If the child is missing or the ID is unknown to
        // the tree, the tree is left as it was.
        auto child = tree.getChildWithProperty("id", withID->paramID);
        auto* liveValue = parameterTree.getRawParameterValue(withID->paramID);
        if (child.isValid() && liveValue != nullptr)
            child.setProperty("value", (double)liveValue->load(), nullptr);
    }
}

int readVersionNumber(const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    // Parses the way atoi does: leading blanks, one optional sign, then digits up to the first
    // non-digit. "12abc" reads 12, "-3" reads -3, and text with no digits reads 0.
    while (isAtoiBlank(*p))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 value = 0;
    while (*p >= '0' && *p <= '9')
    {
        // Capping at 2^40 on each digit keeps the int64 from overflowing on any number of digits;
        // the final clamp then gives, for example, "99999999999" as the largest int.
        value = juce::jmin<juce::int64>(value * 10 + (*p - '0'), (juce::int64)1 << 40);
        ++p;
    }
    value = negative ? -value : value;
    return (int)juce::jlimit<juce::int64>(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                          value);
}

bool isModernPresetRoot(const juce::XmlElement& root)
{
    // The tag is compared ignoring case. schemaVersion must read as exactly 1, so "1.5" passes (it
    // stops at the dot) and "2" does not.
    return root.getTagName().equalsIgnoreCase(kRootTag) && root.hasAttribute("schemaVersion") &&
           readVersionNumber(root.getStringAttribute("schemaVersion")) == 1;
}

bool isLegacyPresetRoot(const juce::XmlElement& root)
{
    // A legacy root counts only when it has at least one child element.
    return root.getTagName().equalsIgnoreCase(kLegacyRootTag) && root.getFirstChildElement() != nullptr;
}

const juce::XmlElement* findFirstChildIgnoringCase(const juce::XmlElement& parent, const juce::String& tag)
{
    // Returns the first match in document order; this const overload mirrors the non-const one
    // below.
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase(tag))
            return child;
    return nullptr;
}

juce::XmlElement* findFirstChildIgnoringCase(juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase(tag))
            return child;
    return nullptr;
}

const juce::XmlElement* findStoredValues(const juce::XmlElement& root)
{
    // A legacy root holds its values directly. A modern root holds them in its parameters child,
    // and gives null when that child is missing.
    if (isLegacyPresetRoot(root))
        return &root;
    if (isModernPresetRoot(root))
        return findFirstChildIgnoringCase(root, kParametersTag);
    return nullptr;
}

std::optional<double> readStoredValue(const juce::XmlElement& param)
{
    if (!param.hasAttribute("value"))
        return std::nullopt;
    // The isfinite check turns away infinities and NaN as well as a missing attribute.
    const double value = param.getStringAttribute("value").getDoubleValue();
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<PresetMetadata> readMetadata(const juce::XmlElement& root)
{
    // Only modern roots carry metadata; a missing attribute reads as an empty string.
    if (!isModernPresetRoot(root))
        return std::nullopt;
    const auto* metadataElement = findFirstChildIgnoringCase(root, kMetadataTag);
    if (metadataElement == nullptr)
        return std::nullopt;

    PresetMetadata metadata;
    metadata.name = metadataElement->getStringAttribute("name");
    metadata.category = metadataElement->getStringAttribute("category");
    metadata.author = metadataElement->getStringAttribute("author");
    metadata.description = metadataElement->getStringAttribute("description");
    // Always 1 here, since isModernPresetRoot has already required it.
    metadata.schemaVersion = readVersionNumber(root.getStringAttribute("schemaVersion"));
    metadata.pluginVersion = root.getStringAttribute("pluginVersion");
    return metadata;
}

juce::String originToStateText(PresetOrigin origin)
{
    // none gives empty text, and originFromStateText turns any text but the three names back into
    // none, so none survives the round trip.
    switch (origin)
    {
    case PresetOrigin::factory:
        return "factory";
    case PresetOrigin::user:
        return "user";
    case PresetOrigin::custom:
        return "custom";
    case PresetOrigin::none:
        break;
    }
    return {};
}

PresetOrigin originFromStateText(const juce::String& text) noexcept
{
    // The match is exact and case-sensitive, unlike the tag checks above.
    if (text == "factory")
        return PresetOrigin::factory;
    if (text == "user")
        return PresetOrigin::user;
    if (text == "custom")
        return PresetOrigin::custom;
    return PresetOrigin::none;
}
} // namespace SorvantaPresets
