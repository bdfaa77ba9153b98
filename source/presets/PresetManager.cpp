/*
 * Recalls preset documents into the parameter tree and keeps track of which preset the live
 * settings came from. A recall parses and checks the text, builds a tree of every parameter at its
 * default overlaid with the stored values, and then, inside the host's ducked state change, writes
 * the parameters that differ as one undo step and adopts the new identity. The identity is an
 * immutable shared value swapped under identityLock. adoptIdentity also mirrors it into three
 * state properties, from which resolveIdentityShared rebuilds it after a restore or undo. isDirty
 * compares the live values with the identity's snapshot within tolerances.
 */
#include "presets/PresetManager.h"

#include "presets/DisplayableText.h"
#include "presets/FactoryPresetRegistry.h"
#include "presets/SafeXmlReader.h"

#include <cmath>
#include <limits>

using namespace SorvantaPresets;

namespace
{
// These are the state properties that mirror the identity. They travel with the host state and
// undo, and resolveIdentityShared reads them back to rebuild the identity.
const juce::Identifier kOriginProperty{"currentPresetOrigin"};
const juce::Identifier kKeyProperty{"currentPresetKey"};
const juce::Identifier kDisplayNameProperty{"currentPresetDisplayName"};

// This is the absolute distance below which isDirty treats a continuous value as unchanged. 1500
// against 1499.9998779 already differs by about 1.2e-4, which exceeds it, so isDirty also compares
// the value as the parameter would hold it.
constexpr float kContinuousTolerance = 1.0e-4f;
// This tolerance is in normalised 0..1 units. A recall skips any parameter whose current
// normalised value is this close to the target, so unchanged parameters send no gesture and no
// host notification.
constexpr float kNormalisedTolerance = 1.0e-6f;

// The value a parameter reports after being set to `value`: clamped and snapped to its step, then
// taken through its normalised form and snapped again, as the parameter itself does. A parameter
// that was never set may hold its default with float residue (1499.9998779 for 1500 Hz), and preset
// texts carry such residue too ("1499.999877929688"); compared only raw, a freshly reopened preset
// would look modified.
float valueAsParameterHoldsIt(const juce::RangedAudioParameter& parameter, double value)
{
    // Clamping to the float range before the cast keeps a finite but huge double such as 1e300
    // from turning into infinity.
    const auto limit = (double)std::numeric_limits<float>::max();
    return parameter.convertFrom0to1(parameter.convertTo0to1((float)juce::jlimit(-limit, limit, value)));
}

// This gives the display name for a user preset that has no Metadata name. The extension is
// dropped ignoring case, so "Warm Pad.SORVANTAPRESET" gives "Warm Pad". A key without the
// extension comes back unchanged.
juce::String keyWithoutExtension(const juce::String& presetKey)
{
    return presetKey.endsWithIgnoreCase(kFileExtension)
               ? presetKey.dropLastCharacters(kFileExtension.length())
               : presetKey;
}
} // namespace

PresetManager::PresetManager(PresetHost& owner) : host(owner) {}

PresetManager::~PresetManager() = default;

std::optional<juce::String> PresetManager::fetchPresetText(PresetOrigin presetOrigin,
                                                           const juce::String& presetKey)
{
    // Factory keys go to the registry and user keys go through UserPresetStore::findFileForKey. A
    // user key it maps to no file gives nullopt, and so does any other origin (none or custom).
    if (presetOrigin == PresetOrigin::factory)
        return FactoryPresetRegistry::getXmlForKey(presetKey);
    if (presetOrigin == PresetOrigin::user)
        if (const auto file = UserPresetStore::findFileForKey(presetKey))
            return UserPresetStore::readPresetXml(*file);
    return std::nullopt;
}

//==============================================================================
PresetManager::IdentityPointer PresetManager::getIdentity() const
{
    // The lock covers only the shared_ptr copy. The caller then reads the identity without any
    // lock, because the pointee is const and its reference keeps it alive.
    const std::lock_guard<std::mutex> lock(identityLock);
    return identity;
}

void PresetManager::setIdentity(PresetIdentity newIdentity)
{
    // The new identity is allocated before the lock is taken, so the critical section is only the
    // pointer swap.
    IdentityPointer published = std::make_shared<const PresetIdentity>(std::move(newIdentity));
    {
        const std::lock_guard<std::mutex> lock(identityLock);
        std::swap(identity, published);
    }
    // The identity replaced is released here, outside the lock (or later by a reader still holding it).
}

void PresetManager::adoptIdentity(PresetIdentity newIdentity, juce::UndoManager* undoManager)
{
    // The properties go through the given undo manager, so undoing a recall also restores the
    // previous origin, key and name. Save and rename pass nullptr, so their identity change is
    // never an undo step.
    auto& state = parameterTree().state;
    state.setProperty(kOriginProperty, originToStateText(newIdentity.origin), undoManager);
    state.setProperty(kKeyProperty, newIdentity.key, undoManager);
    state.setProperty(kDisplayNameProperty, newIdentity.displayName, undoManager);
    setIdentity(std::move(newIdentity));
}

std::map<juce::String, float> PresetManager::liveSnapshot() const
{
    // The snapshot holds raw (not normalised) live values of the eligible parameters. An ID with
    // no raw value is left out rather than stored as zero.
    std::map<juce::String, float> snapshot;
    for (const auto& id : getPresetEligibleParameterIDs(parameterTree().processor))
        if (const auto* value = parameterTree().getRawParameterValue(id))
            snapshot[id] = value->load();
    return snapshot;
}

bool PresetManager::isDirty(const PresetIdentity& compared) const
{
    // None and custom identities name no preset to compare against, so they never show as
    // modified.
    if (compared.origin == PresetOrigin::none || compared.origin == PresetOrigin::custom)
        return false;

    for (auto* parameter : parameterTree().processor.getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter);
        // Parameters that are not ranged, that are excluded, that are absent from the snapshot or
        // that have no live value are skipped. A snapshot that lacks a parameter therefore never
        // marks it dirty.
        if (ranged == nullptr || isExcludedParameterID(ranged->paramID))
            continue;
        const auto stored = compared.referenceSnapshot.find(ranged->paramID);
        const auto* live = parameterTree().getRawParameterValue(ranged->paramID);
        if (stored == compared.referenceSnapshot.end() || live == nullptr)
            continue;

        const float current = live->load();
        // Discrete parameters compare by nearest integer, so 2.4 live against 2.0 stored counts as
        // unchanged. A continuous parameter is changed only when both its raw value and its held
        // value are farther than kContinuousTolerance from the snapshot.
        if (ranged->isDiscrete())
        {
            if (std::lround(current) != std::lround(stored->second))
                return true;
        }
        // A document snapshot holds values as the parameter would hold them; a live one raw values.
        else if (std::abs(current - stored->second) > kContinuousTolerance &&
                 std::abs(valueAsParameterHoldsIt(*ranged, current) - stored->second) > kContinuousTolerance)
            return true;
    }
    return false;
}

void PresetManager::makeIdentityCustom()
{
    // A custom identity has no key, no name and an empty snapshot.
    setIdentity({PresetOrigin::custom, {}, {}, {}});
}

// This rebuilds the identity from the state properties after the state has changed underneath it.
// Unless force is set, properties that already match the identity in force leave it alone,
// including its snapshot. captureFromLive picks the live values over the document's values as the
// snapshot.
void PresetManager::resolveIdentityShared(bool captureFromLive, bool force)
{
    // The processor's undo and redo resolve on the message thread (holding this lock across the step
    // and the resolution) while a host may restore on its own thread.
    const juce::ScopedLock stateLock(host.getStateLock());
    const auto& state = parameterTree().state;
    const auto originText = state.getProperty(kOriginProperty).toString();
    const auto keyText = state.getProperty(kKeyProperty).toString();
    const auto displayNameText = state.getProperty(kDisplayNameProperty).toString();
    const auto mappedOrigin = originFromStateText(originText);

    const auto current = getIdentity();
    if (!force && mappedOrigin == current->origin && keyText == current->key &&
        displayNameText == current->displayName)
        return;

    // A valid origin still needs a non-empty key. presetResolver is a public member that may be
    // left unset, and then no preset can be resolved.
    if (mappedOrigin == PresetOrigin::none || keyText.isEmpty() || presetResolver == nullptr)
    {
        makeIdentityCustom();
        return;
    }

    const auto text = presetResolver(mappedOrigin, keyText);
    // Absent or empty text is never parsed. A failed parse and a root that is neither modern nor
    // legacy both leave the identity custom.
    const auto root = text.has_value() && text->isNotEmpty() ? SafeXmlReader::parse(*text) : nullptr;
    if (root == nullptr || !isPresetDocument(*root))
    {
        makeIdentityCustom();
        return;
    }

    // The display name comes from the state property as it stands, not from the document's
    // Metadata.
    setIdentity({mappedOrigin, keyText, displayNameText,
                 captureFromLive ? liveSnapshot() : snapshotFromDocument(*root)});
}

std::map<juce::String, float> PresetManager::snapshotFromDocument(const juce::XmlElement& root) const
{
    std::map<juce::String, float> snapshot;
    // Elements whose tag is not PARAM (compared ignoring case) are skipped, and so are elements
    // with no usable value. A later PARAM with the same id overwrites an earlier one.
    const auto* storedValues = findStoredValues(root);
    if (storedValues == nullptr)
        return snapshot;

    for (auto* param : storedValues->getChildIterator())
    {
        if (!param->getTagName().equalsIgnoreCase(kParamTag))
            continue;
        const auto value = readStoredValue(*param);
        if (!value.has_value())
            continue;
        const auto id = param->getStringAttribute("id");
        // IDs the tree knows are stored as the parameter would hold them, so "1499.999877929688"
        // lands where a set parameter lands. Unknown IDs keep the plain float cast.
        if (const auto* parameter = parameterTree().getParameter(id))
            snapshot[id] = valueAsParameterHoldsIt(*parameter, *value);
        else
            snapshot[id] = (float)*value;
    }
    return snapshot;
}

//==============================================================================
PresetManager::LoadResult PresetManager::loadPreset(const juce::String& text, PresetOrigin presetOrigin,
                                                    const juce::String& presetKey,
                                                    const juce::String& presetDisplayName)
{
    // Text that does not parse, or a root that is neither legacy nor tagged like the modern
    // format, gives invalidRoot.
    const auto root = SafeXmlReader::parse(text);
    if (root == nullptr)
        return LoadResult::invalidRoot;

    const juce::XmlElement* storedValues = nullptr;
    // The legacy test comes first. In a legacy document the root itself holds the PARAM elements.
    if (isLegacyPresetRoot(*root))
        storedValues = root.get();
    else if (root->getTagName().equalsIgnoreCase(kRootTag))
    {
        // A root tagged like the modern format but rejected by isModernPresetRoot reports
        // unsupportedSchema, not invalidRoot.
        if (!isModernPresetRoot(*root))
            return LoadResult::unsupportedSchema;
        storedValues = findFirstChildIgnoringCase(*root, kParametersTag);
        if (storedValues == nullptr)
            return LoadResult::missingParameters;
    }
    else
        return LoadResult::invalidRoot;

    // The document is fully checked and turned into a tree before the ducked change is requested,
    // so a malformed preset never starts a fade.
    auto tree = buildRecallTree(*storedValues);

    juce::String name = presetDisplayName;
    // Name precedence: the caller's name, then the Metadata name, then for a user preset the key
    // without its extension. Anything else stays empty.
    if (name.isEmpty())
    {
        if (const auto metadata = readMetadata(*root))
            name = metadata->name;
        else if (presetOrigin == PresetOrigin::user)
            name = keyWithoutExtension(presetKey);
    }
    // The name travels in the state and the undo history and is shown everywhere: a hostile one is
    // bounded here (the file keeps its own).
    name = displayableName(name);

    // A user key that is not a plain file name in the preset folder names no preset: the values
    // are recalled, the identity becomes custom.
    auto recallOrigin = presetOrigin;
    auto recallKey = presetKey;
    if (presetOrigin == PresetOrigin::user && !UserPresetStore::isPlainPresetFileName(presetKey))
    {
        recallOrigin = PresetOrigin::custom;
        recallKey.clear();
        name.clear();
    }

    // Everything the change needs is captured by value, so it never reads loadPreset's locals.
    const bool accepted = host.requestDuckedStateChange(
        [this, tree, recallOrigin, recallKey, name]
        {
            applyPresetRecallAsSingleUndoStep(tree, recallOrigin, recallKey, name);
            host.recomputeAutoGainCompensation();
        });
    return accepted ? LoadResult::success : LoadResult::refused;
}

juce::ValueTree PresetManager::buildRecallTree(const juce::XmlElement& storedValues)
{
    // The tree starts with every parameter at its default, so a parameter the document does not
    // mention is reset rather than kept.
    auto tree = buildFreshDefaultParameterTree(host.makeParameterLayout());
    const auto eligible = getPresetEligibleParameterIDs(parameterTree().processor);

    for (auto* param : storedValues.getChildIterator())
    {
        if (!param->getTagName().equalsIgnoreCase(kParamTag))
            continue;
        const auto id = param->getStringAttribute("id");
        const auto value = readStoredValue(*param);
        // Stored values for IDs that are excluded, unknown, or without a child in the tree are
        // ignored. A later PARAM for the same id wins.
        if (!value.has_value() || !eligible.contains(id))
            continue;
        auto child = tree.getChildWithProperty("id", id);
        if (child.isValid())
            child.setProperty("value", *value, nullptr);
    }

    // This runs after the stored values, so the excluded parameters' children end up holding their
    // live values whatever the document or the defaults said.
    preserveExcludedParameterValues(parameterTree().processor, parameterTree(), tree);
    return tree;
}

void PresetManager::applyPresetRecallAsSingleUndoStep(const juce::ValueTree& tree, PresetOrigin presetOrigin,
                                                      const juce::String& presetKey,
                                                      const juce::String& presetDisplayName)
{
    // Each changed parameter gets its own begin and end gesture. The identity is adopted inside
    // the same undo step with the tree's undo manager, so one undo reverts the values and the
    // identity together. The snapshot is taken live after the writes, so it matches what the
    // parameters now hold.
    host.performAsSingleUndoStep(
        "Load Preset: " + presetDisplayName,
        [&]
        {
            for (const auto& child : tree)
            {
                if (!child.hasType(juce::Identifier(kParamTag)))
                    continue;
                const auto id = child.getProperty("id").toString();
                // The excluded parameters are never written by a recall, whatever the tree holds: the
                // user may have moved them after the recall was requested.
                auto* parameter = isExcludedParameterID(id) ? nullptr : parameterTree().getParameter(id);
                const double value = child.getProperty("value");
                if (parameter == nullptr || !std::isfinite(value))
                    continue;

                // As in valueAsParameterHoldsIt, the value is clamped to the float range before
                // the cast, so 1e300 becomes float max instead of infinity.
                const auto limit = (double)std::numeric_limits<float>::max();
                const float normalised = parameter->convertTo0to1((float)juce::jlimit(-limit, limit, value));
                if (std::abs(parameter->getValue() - normalised) > kNormalisedTolerance)
                {
                    parameter->beginChangeGesture();
                    parameter->setValueNotifyingHost(normalised);
                    parameter->endChangeGesture();
                }
            }

            adoptIdentity({presetOrigin, presetKey, presetDisplayName, liveSnapshot()},
                          parameterTree().undoManager);
        });
}
