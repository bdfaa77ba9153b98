#include "processor/ABCompareSlots.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Identifier kHostStateType{"SorvantaHostState"};
const juce::Identifier kSlotAType{"ABSlotA"};
const juce::Identifier kSlotBType{"ABSlotB"};
const juce::Identifier kParametersType{"PARAMETERS"};
const juce::Identifier kSchemaVersionProperty{"schemaVersion"};
const juce::Identifier kActiveSlotProperty{"activeSlot"};
const juce::Identifier kValueProperty{"value"};
const juce::Identifier kPresetOriginProperty{"currentPresetOrigin"};
const juce::Identifier kPresetKeyProperty{"currentPresetKey"};
const juce::Identifier kPresetDisplayNameProperty{"currentPresetDisplayName"};

// "nan", "inf" or "1e400" would pass the parameters' range clamp as non-finite values: such a stored
// value counts as absent, so the parameter takes its default.
void dropNonFiniteValues(juce::ValueTree& parameters)
{
    for (auto child : parameters)
    {
        if (!child.hasProperty(kValueProperty))
            continue;
        const double value = child[kValueProperty];
        if (!std::isfinite(value) || std::abs(value) > (double)std::numeric_limits<float>::max())
            child.removeProperty(kValueProperty, nullptr);
    }
}

// A parameter state as stored by the host (tag "PARAMETERS" in any case), copied into a tree of the
// live state's exact type; an invalid tree for anything else.
juce::ValueTree toParameterTree(const juce::ValueTree& stored)
{
    if (!stored.isValid() || !stored.getType().toString().equalsIgnoreCase(kParametersType.toString()))
        return {};
    juce::ValueTree parameters(kParametersType);
    parameters.copyPropertiesAndChildrenFrom(stored, nullptr);
    dropNonFiniteValues(parameters);
    return parameters;
}

// The first parameter state inside a slot element; any other child is not a slot's content.
juce::ValueTree readSlot(const juce::ValueTree& root, const juce::Identifier& slotType)
{
    for (const auto& child : root.getChildWithName(slotType))
        if (auto parameters = toParameterTree(child); parameters.isValid())
            return parameters;
    return {};
}
} // namespace

ABCompareSlots::ABCompareSlots(juce::AudioProcessorValueTreeState& parameterTree,
                               std::atomic<bool>& activeSlotIsA)
    : tree(parameterTree), slotAIsLive(activeSlotIsA)
{
}

void ABCompareSlots::captureLiveStateInBoth()
{
    slotA = tree.copyState();
    slotB = slotA.createCopy();
}

juce::ValueTree ABCompareSlots::createHostState() const
{
    const auto live = tree.copyState();
    const bool aIsLive = slotAIsLive.load();
    const auto storedA = aIsLive ? live : slotA;
    const auto storedB = aIsLive ? slotB : live;

    juce::ValueTree root(kHostStateType);
    root.setProperty(kSchemaVersionProperty, 1, nullptr);
    root.setProperty(kActiveSlotProperty, aIsLive ? "A" : "B", nullptr);

    for (const auto& [slotType, slot] : {std::pair{kSlotAType, storedA}, std::pair{kSlotBType, storedB}})
    {
        juce::ValueTree slotElement(slotType);
        if (slot.isValid())
            slotElement.appendChild(slot.createCopy(), nullptr);
        root.appendChild(slotElement, nullptr);
    }
    return root;
}

std::optional<ABCompareSlots::Slots> ABCompareSlots::readHostState(const juce::XmlElement& xml)
{
    const auto root = juce::ValueTree::fromXml(xml);
    const auto rootType = root.getType().toString();
    Slots slots;

    if (rootType.equalsIgnoreCase(kParametersType.toString()))
    {
        // A bare parameter state, as older versions stored it: both slots hold it.
        slots.slotA = toParameterTree(root);
        slots.slotB = slots.slotA.createCopy();
    }
    else if (rootType.equalsIgnoreCase(kHostStateType.toString()))
    {
        slots.slotA = readSlot(root, kSlotAType);
        slots.slotB = readSlot(root, kSlotBType);
        slots.slotAIsLive = root.getProperty(kActiveSlotProperty, "A").toString() != "B";
    }

    if (!slots.slotA.isValid() || !slots.slotB.isValid())
        return std::nullopt;
    return slots;
}

void ABCompareSlots::restore(const Slots& slots)
{
    slotA = slots.slotA;
    slotB = slots.slotB;
    slotAIsLive = slots.slotAIsLive;

    // Replacing the state also clears the undo history: undo never crosses a restore.
    tree.replaceState((slots.slotAIsLive ? slotA : slotB).createCopy());
}

void ABCompareSlots::swap()
{
    const bool aWasLive = slotAIsLive.load();
    auto& outgoing = aWasLive ? slotA : slotB;
    const auto& incoming = aWasLive ? slotB : slotA;

    outgoing = tree.copyState();
    tree.replaceState(incoming.createCopy());
    slotAIsLive = !aWasLive;
}

void ABCompareSlots::fixUpInactiveIdentity(const juce::String& origin, const juce::String& oldKey,
                                           const juce::String& newKey, const juce::String& newDisplayName)
{
    auto& stored = slotAIsLive.load() ? slotB : slotA;
    if (!stored.isValid())
        return;

    if (stored[kPresetOriginProperty].toString() != origin || stored[kPresetKeyProperty].toString() != oldKey)
        return;

    if (newKey.isNotEmpty())
    {
        stored.setProperty(kPresetKeyProperty, newKey, nullptr);
        stored.setProperty(kPresetDisplayNameProperty, newDisplayName, nullptr);
        return;
    }

    stored.setProperty(kPresetOriginProperty, juce::String(), nullptr);
    stored.setProperty(kPresetKeyProperty, juce::String(), nullptr);
    stored.setProperty(kPresetDisplayNameProperty, juce::String(), nullptr);
}
