// Host state (both compare slots and which one is live) and the A/B compare switch.
#include "processor/PluginProcessor.h"
#include "presets/SafeXmlReader.h"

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

void SorvantaAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock(stateLock);

    const auto live = apvts.copyState();
    const bool slotAIsLive = activeSlotIsA.load();
    const auto slotA = slotAIsLive ? live : abSlotA;
    const auto slotB = slotAIsLive ? abSlotB : live;

    juce::ValueTree root(kHostStateType);
    root.setProperty(kSchemaVersionProperty, 1, nullptr);
    root.setProperty(kActiveSlotProperty, slotAIsLive ? "A" : "B", nullptr);

    for (const auto& [slotType, slot] : {std::pair{kSlotAType, slotA}, std::pair{kSlotBType, slotB}})
    {
        juce::ValueTree slotElement(slotType);
        if (slot.isValid())
            slotElement.appendChild(slot.createCopy(), nullptr);
        root.appendChild(slotElement, nullptr);
    }

    destData.reset();
    if (auto xml = root.createXml())
        copyXmlToBinary(*xml, destData);
}

void SorvantaAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = SorvantaPresets::SafeXmlReader::parseBinaryBlob(data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto root = juce::ValueTree::fromXml(*xml);
    const auto rootType = root.getType().toString();
    juce::ValueTree slotA, slotB;
    bool slotAIsLive = true;

    if (rootType.equalsIgnoreCase(kParametersType.toString()))
    {
        // A bare parameter state, as older versions stored it: both slots hold it.
        slotA = toParameterTree(root);
        slotB = slotA.createCopy();
    }
    else if (rootType.equalsIgnoreCase(kHostStateType.toString()))
    {
        slotA = readSlot(root, kSlotAType);
        slotB = readSlot(root, kSlotBType);
        slotAIsLive = root.getProperty(kActiveSlotProperty, "A").toString() != "B";
    }

    if (!slotA.isValid() || !slotB.isValid())
        return;

    const juce::ScopedLock lock(stateLock);
    // A queued A/B switch or recall was asked for against the state being replaced.
    cancelQueuedStateChange();
    applyRestoredSlots(slotA, slotB, slotAIsLive);
}

void SorvantaAudioProcessor::applyRestoredSlots(const juce::ValueTree& slotA, const juce::ValueTree& slotB,
                                                bool slotAIsLive)
{
    abSlotA = slotA;
    abSlotB = slotB;
    activeSlotIsA = slotAIsLive;

    // Replacing the state also clears the undo history: undo never crosses a restore.
    apvts.replaceState((slotAIsLive ? abSlotA : abSlotB).createCopy());

    presetManager.resolveIdentityShared(false, false);
    recomputeAutoGainCompensation();
}

//==============================================================================
bool SorvantaAudioProcessor::toggleABCompare()
{
    return requestDuckedStateChange([this] { swapABSlots(); });
}

// Runs as a ducked change, on the message thread with the state lock held and the output silent.
void SorvantaAudioProcessor::swapABSlots()
{
    const bool slotAWasLive = activeSlotIsA.load();
    auto& outgoing = slotAWasLive ? abSlotA : abSlotB;
    const auto& incoming = slotAWasLive ? abSlotB : abSlotA;

    outgoing = apvts.copyState();
    apvts.replaceState(incoming.createCopy());
    activeSlotIsA = !slotAWasLive;

    recomputeAutoGainCompensation();
    presetManager.resolveIdentityShared(true, true);

    flushParameterTreeIntoUndo();
    undoManager.clearUndoHistory();
}

void SorvantaAudioProcessor::fixUpInactiveABSlotIdentity(const juce::String& origin,
                                                         const juce::String& oldKey,
                                                         const juce::String& newKey,
                                                         const juce::String& newDisplayName)
{
    const juce::ScopedLock lock(stateLock);

    auto& stored = activeSlotIsA.load() ? abSlotB : abSlotA;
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
