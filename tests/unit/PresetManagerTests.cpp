/*
 * Drives PresetManager through a full SorvantaAudioProcessor. It covers how the preset identity
 * (origin, key, display name, reference snapshot) is resolved from the state tree's properties and
 * judged modified, and how loadPreset classifies, clamps and applies a document as one undo step.
 * A successful load is applied later, by the processor's timer or after a fade-out, so tests wait
 * for the identity key, or pump messages, before reading values. PresetFolder points the user
 * preset store at a temporary directory for as long as it lives, so user keys resolve against
 * files each test writes itself.
 */
#include "presets/FactoryPresetRegistry.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/FactoryPresetTable.h"

#include <gtest/gtest.h>

using namespace SorvantaPresets;
using testhelpers::setParameter;
using LoadResult = PresetManager::LoadResult;

namespace
{
// Reads the raw parameter value in the parameter's own units (dB for gains, Hz for frequencies),
// not the normalised 0 to 1 value.
float raw(SorvantaAudioProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue(id)->load();
}

// Writes the three identity properties straight into the state tree without undo, the same way a
// restored session leaves them. resolveIdentityShared reads them from there.
void setIdentityProperties(SorvantaAudioProcessor& processor, const juce::String& origin,
                           const juce::String& key, const juce::String& name)
{
    processor.apvts.state.setProperty("currentPresetOrigin", origin, nullptr);
    processor.apvts.state.setProperty("currentPresetKey", key, nullptr);
    processor.apvts.state.setProperty("currentPresetDisplayName", name, nullptr);
}

// Runs the ducked recall: with no audio running the processor applies it from its timer or at once.
bool waitForIdentity(SorvantaAudioProcessor& processor, const juce::String& key)
{
    // When the recall never lands, this returns false, so callers can ASSERT on it instead of
    // checking stale values.
    return testhelpers::pumpMessagesUntil([&] { return processor.presetManager.getIdentity()->key == key; });
}

// Turns a table's settings text into an id-to-value map. Items are split on commas and trimmed,
// and empty ones are skipped. The ID is the text before the first space and the value is the rest
// parsed as a double, so "band6Gain 2, " gives {band6Gain: 2}.
std::map<juce::String, double> settingsOf(const char* settings)
{
    std::map<juce::String, double> values;
    for (auto item : juce::StringArray::fromTokens(settings, ",", ""))
        if ((item = item.trim()).isNotEmpty())
            values[item.upToFirstOccurrenceOf(" ", false, false)] =
                item.fromFirstOccurrenceOf(" ", false, false).getDoubleValue();
    return values;
}

// createTempFile only picks an unused name, and the constructor makes that path a directory. The
// destructor clears the store's override before deleting the folder, so later tests see the normal
// location.
struct PresetFolder
{
    juce::File folder = juce::File::createTempFile("presetmanager");
    PresetFolder()
    {
        folder.createDirectory();
        UserPresetStore::setDirectoryOverrideForTest(folder);
    }
    ~PresetFolder()
    {
        UserPresetStore::setDirectoryOverrideForTest({});
        folder.deleteRecursively();
    }
};
} // namespace

// An origin of none is never modified. Once resolution takes the live values as the reference (44
// entries, one per preset parameter), the excluded four never mark it dirty. Any other preset
// parameter does, tooltipsEnabled included. Setting the value back clears the flag, so isDirty
// compares with the snapshot each time and does not latch.
TEST(PresetManagerIdentity, ModifiedTestFollowsThePresetParametersOnly)
{
    SorvantaAudioProcessor processor;
    auto& manager = processor.presetManager;
    setParameter(processor, "band2Gain", 5.0f);
    EXPECT_FALSE(manager.isDirty()); // origin none

    setIdentityProperties(processor, "factory", "Init", "Init");
    manager.resolveIdentityShared(true, true); // the live values become the reference
    EXPECT_EQ(manager.getIdentity()->referenceSnapshot.size(), 44u);
    EXPECT_FALSE(manager.isDirty());

    for (const auto* excluded : {"bypass", "analyzerMode", "analyzerOpacity", "analyzerPeakHoldMode"})
    {
        setParameter(processor, excluded, 1.0f);
        EXPECT_FALSE(manager.isDirty()) << excluded;
    }
    for (const auto* id : {"tooltipsEnabled", "autoGain", "band1Slope", "band3Freq"})
    {
        SCOPED_TRACE(id);
        const float before = raw(processor, id);
        // Picks a value that surely differs: 1 when the current value is 0, otherwise 0.
        setParameter(processor, id, before == 0.0f ? 1.0f : 0.0f);
        EXPECT_TRUE(manager.isDirty());
        setParameter(processor, id, before);
        EXPECT_FALSE(manager.isDirty());
    }

    // Tolerance of continuous values, checked against the snapshot side.
    const auto withTrimSnapshot = [&](std::optional<float> offset)
    {
        // Works on a copy of the identity, so isDirty(identity) is checked against a hand-made
        // reference while the manager's own identity stays as it is.
        auto changed = *manager.getIdentity();
        if (offset.has_value())
            changed.referenceSnapshot["outputTrim"] = raw(processor, "outputTrim") + *offset;
        else
            changed.referenceSnapshot.erase(
                "outputTrim"); // a parameter missing from the snapshot never counts
        return changed;
    };
    // The comparison tolerance lies between 0.00005 and 0.00025 of outputTrim's units: the first
    // offset still matches and the second counts as modified.
    EXPECT_FALSE(manager.isDirty(withTrimSnapshot(0.00005f)));
    EXPECT_TRUE(manager.isDirty(withTrimSnapshot(0.00025f)));
    EXPECT_FALSE(manager.isDirty(withTrimSnapshot(std::nullopt)));

    // A custom identity has no reference to compare with, so no edit makes it dirty.
    manager.setIdentity({PresetOrigin::custom, {}, {}, {}});
    setParameter(processor, "band2Gain", -5.0f);
    EXPECT_FALSE(manager.isDirty());
}

// A factory key found in the registry is adopted with its stored display name and a snapshot taken
// from the preset document (band6Gain 2 there). Because the live values are still defaults, it
// reads as modified at once.
TEST(PresetManagerIdentity, ResolutionAdoptsKnownPresetsAndFallsBackToCustom)
{
    PresetFolder presets;
    SorvantaAudioProcessor processor;
    auto& manager = processor.presetManager;

    setIdentityProperties(processor, "factory", "Vocal - Open Air", "Shown Name");
    manager.resolveIdentityShared(false, false);
    EXPECT_EQ(manager.getIdentity()->origin, PresetOrigin::factory);
    EXPECT_EQ(manager.getIdentity()->key, "Vocal - Open Air");
    EXPECT_EQ(manager.getIdentity()->displayName,
              "Shown Name"); // the stored property, not the document's name
    EXPECT_NEAR(manager.getIdentity()->referenceSnapshot.at("band6Gain"), 2.0f,
                1e-4f);             // snapshot from the document
    EXPECT_TRUE(manager.isDirty()); // live values are still the defaults

    // The key's file is gone, but nothing differs from the members: nothing changes unless forced.
    const auto file = presets.folder.getChildFile("Mine.sorvantapreset");
    ASSERT_TRUE(file.replaceWithText("<PARAMETERS><PARAM id=\"band1Gain\" value=\"3\"/></PARAMETERS>"));
    setIdentityProperties(processor, "user", "Mine.sorvantapreset", "Mine");
    // The first call adopts the user file while it exists. After the file is deleted, an unforced
    // call keeps the user identity, and only the forced call re-resolves it to custom with an
    // empty key and snapshot.
    manager.resolveIdentityShared(true, false);
    EXPECT_EQ(manager.getIdentity()->origin, PresetOrigin::user);
    ASSERT_TRUE(file.deleteFile());
    manager.resolveIdentityShared(true, false);
    EXPECT_EQ(manager.getIdentity()->origin, PresetOrigin::user);
    manager.resolveIdentityShared(true, true);
    EXPECT_EQ(manager.getIdentity()->origin, PresetOrigin::custom);
    EXPECT_EQ(manager.getIdentity()->key, "");
    EXPECT_TRUE(manager.getIdentity()->referenceSnapshot.empty());

    // Every unresolvable identity becomes custom.
    const juce::File outside = presets.folder.getSiblingFile(
        "outside-" + juce::String(juce::Random().nextInt()) + ".sorvantapreset");
    ASSERT_TRUE(outside.replaceWithText("<PARAMETERS><PARAM id=\"band1Gain\" value=\"3\"/></PARAMETERS>"));
    struct Case
    {
        juce::String origin, key;
    };
    const Case cases[] = {
        {"Factory", "Init"},
        {"", "Init"},
        {"factory", ""},
        {"factory", "init"},
        {"custom", "anything"},
        {"user", "missing.sorvantapreset"},
        {"user", "../" + outside.getFileName()},
        {"user", outside.getFullPathName()},
        {"user", "~/" + outside.getFileName()},
        {"user", presets.folder.getFileName() + "/../" + outside.getFileName()},
    };
    // Each case starts from a factory Init identity, so the change to custom with an empty key and
    // name shows for every case. The cases are a wrongly cased or empty origin, an empty or
    // wrongly cased factory key, a custom origin with a key, a missing user file, and relative,
    // absolute, home-based and folder-then-parent keys that leave the folder.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.origin + " / " + c.key);
        manager.setIdentity({PresetOrigin::factory, "Init", "Init", {}});
        setIdentityProperties(processor, c.origin, c.key, "Name");
        manager.resolveIdentityShared(false, false);
        EXPECT_EQ(manager.getIdentity()->origin, PresetOrigin::custom);
        EXPECT_EQ(manager.getIdentity()->key, "");
        EXPECT_EQ(manager.getIdentity()->displayName, "");
    }
    outside.deleteFile();

    // With the resolver cleared nothing can be adopted, so even a forced resolution of factory
    // Init ends as custom.
    manager.presetResolver = nullptr;
    setIdentityProperties(processor, "factory", "Init", "Init");
    manager.resolveIdentityShared(true, true);
    EXPECT_EQ(manager.getIdentity()->origin, PresetOrigin::custom);
}

// Reopening a project saved right after a recall must not show the preset as modified, although
// the preset texts hold float residue ("1499.999877929688" for 1500 Hz).
TEST(PresetManagerIdentity, FactoryPresetsAreUnmodifiedAfterReopening)
{
    // For every factory row: recall, save the host state and restore it into a new instance. The
    // identity must come back as factory with a non-empty snapshot that still matches the live
    // values, and a real edit afterwards must mark it modified.
    for (const auto& row : factorytable::kRows)
    {
        SCOPED_TRACE(row.key);
        SorvantaAudioProcessor original;
        ASSERT_EQ(original.presetManager.loadPreset(*FactoryPresetRegistry::getXmlForKey(row.key),
                                                    PresetOrigin::factory, row.key, {}),
                  LoadResult::success);
        ASSERT_TRUE(waitForIdentity(original, row.key));
        EXPECT_FALSE(original.presetManager.isDirty());

        juce::MemoryBlock blob;
        original.getStateInformation(blob);
        SorvantaAudioProcessor reopened;
        reopened.setStateInformation(blob.getData(), (int)blob.getSize());
        EXPECT_EQ(reopened.presetManager.getIdentity()->origin, PresetOrigin::factory);
        EXPECT_EQ(reopened.presetManager.getIdentity()->key, row.key);
        EXPECT_FALSE(reopened.presetManager.getIdentity()->referenceSnapshot.empty());
        EXPECT_FALSE(reopened.presetManager.isDirty());

        setParameter(reopened, "band5Gain", 4.0f);
        EXPECT_TRUE(reopened.presetManager.isDirty());
    }
}

// Text that is not XML, empty text, an unknown root and an empty PARAMETERS all give invalidRoot.
// So does a document that declares an entity, even though its root is PARAMETERS. A SorvantaPreset
// without a schema version 1 gives unsupportedSchema, and version 1 with no Parameters gives
// missingParameters.
TEST(PresetRecall, LoadResultsFollowTheDocumentKind)
{
    SorvantaAudioProcessor processor;
    auto& manager = processor.presetManager;
    struct Case
    {
        const char* text;
        LoadResult expected;
    };
    const Case cases[] = {
        {"not xml", LoadResult::invalidRoot},
        {"", LoadResult::invalidRoot},
        {"<Other/>", LoadResult::invalidRoot},
        {"<PARAMETERS/>", LoadResult::invalidRoot},
        {"<!DOCTYPE r [<!ENTITY a \"x\">]><PARAMETERS><PARAM id=\"band1Gain\" value=\"&a;\"/></PARAMETERS>",
         LoadResult::invalidRoot},
        {"<SorvantaPreset><Parameters/></SorvantaPreset>", LoadResult::unsupportedSchema},
        {"<SorvantaPreset schemaVersion=\"2\"><Parameters/></SorvantaPreset>", LoadResult::unsupportedSchema},
        {"<SorvantaPreset schemaVersion=\"1\"><Metadata/></SorvantaPreset>", LoadResult::missingParameters},
    };
    for (const auto& c : cases)
        EXPECT_EQ(manager.loadPreset(c.text, PresetOrigin::factory, "Init", {}), c.expected) << c.text;
    // Gives any deferred recall time to run before the checks that nothing was applied and no undo
    // step was added.
    testhelpers::pumpMessages(50);
    EXPECT_EQ(manager.getIdentity()->origin, PresetOrigin::none); // a failed load changes nothing
    EXPECT_FALSE(processor.undoManager.canUndo());
}

// Before each recall, the live edits are written into the tree and the undo history is cleared, so
// the undo list afterwards holds only the recall. Every preset parameter must then match its table
// setting, or its layout default when the table leaves it out. The four excluded ones keep the
// live values.
TEST(PresetRecall, EveryFactoryPresetRecallsItsTableAsOneNamedUndoStep)
{
    for (const auto& row : factorytable::kRows)
    {
        SCOPED_TRACE(row.key);
        SorvantaAudioProcessor processor;
        // Live settings that the recall must replace or keep.
        setParameter(processor, "band3Gain", 7.0f);
        setParameter(processor, "tooltipsEnabled", 0.0f);
        setParameter(processor, "autoGain", 1.0f);
        setParameter(processor, "bypass", 1.0f);
        setParameter(processor, "analyzerMode", 1.0f);
        setParameter(processor, "analyzerOpacity", 0.6f);
        processor.apvts.copyState(); // writes the edits into the tree, so they are not part of the recall
        processor.undoManager.clearUndoHistory();

        ASSERT_EQ(processor.presetManager.loadPreset(*FactoryPresetRegistry::getXmlForKey(row.key),
                                                     PresetOrigin::factory, row.key, {}),
                  LoadResult::success);
        ASSERT_TRUE(waitForIdentity(processor, row.key));

        const auto settings = settingsOf(row.settings);
        const auto defaults = buildFreshDefaultParameterTree(SorvantaParams::createParameterLayout());
        for (const auto& id : getPresetEligibleParameterIDs(processor))
        {
            const double expected = settings.count(id) != 0
                                        ? settings.at(id)
                                        : (double)defaults.getChildWithProperty("id", id)["value"];
            // A tolerance of 0.006 in each parameter's units covers the rounding of the stored
            // texts.
            EXPECT_NEAR(raw(processor, id), expected, 0.006) << id;
        }
        EXPECT_EQ(raw(processor, "bypass"), 1.0f);
        EXPECT_EQ(raw(processor, "analyzerMode"), 1.0f);
        EXPECT_NEAR(raw(processor, "analyzerOpacity"), 0.6f, 1e-6f);

        const auto name = FactoryPresetRegistry::getDisplayNameForKey(row.key);
        EXPECT_EQ(processor.presetManager.getIdentity()->displayName, name);
        EXPECT_EQ(processor.apvts.state["currentPresetOrigin"].toString(), "factory");
        EXPECT_EQ(processor.apvts.state["currentPresetKey"].toString(), row.key);
        // The single undo description is "Load Preset: " plus the registry display name, so the
        // whole recall is one transaction.
        EXPECT_EQ(processor.undoManager.getUndoDescriptions(), juce::StringArray("Load Preset: " + name));
        EXPECT_FALSE(processor.presetManager.isDirty());

        // One undo takes back the whole recall, identity properties included.
        ASSERT_TRUE(processor.undoManager.undo());
        EXPECT_NEAR(raw(processor, "band3Gain"), 7.0f, 1e-4f);
        EXPECT_EQ(raw(processor, "tooltipsEnabled"), 0.0f);
        EXPECT_FALSE(processor.apvts.state.hasProperty("currentPresetOrigin"));
    }
}

// Gains set live to 6 show which document values replace them. 40 is clamped to 18. Non-finite
// values, including the overflowing 1e400, and a missing value fall back to the default 0, not to
// the live 6. "abc" reads as 0, the later of two duplicates wins, the excluded bypass and
// analyzerMode are left alone, and the unknown ID is ignored.
TEST(PresetRecall, DocumentValuesAreClampedDefaultedOrIgnored)
{
    SorvantaAudioProcessor processor;
    auto& manager = processor.presetManager;
    setParameter(processor, "band2Gain", 6.0f);
    setParameter(processor, "band4Gain", 6.0f);
    setParameter(processor, "band5Gain", 6.0f);
    setParameter(processor, "outputTrim", 6.0f);
    setParameter(processor, "bypass", 0.0f);

    const juce::String text = "<PARAMETERS>"
                              "<PARAM id=\"band1Gain\" value=\"40\"/>"
                              "<PARAM id=\"band2Gain\" value=\"nan\"/>"
                              "<PARAM id=\"band3Gain\" value=\"1e400\"/>"
                              "<PARAM id=\"band4Gain\" value=\"inf\"/>"
                              "<PARAM id=\"band5Gain\" value=\"-3\"/><PARAM id=\"band5Gain\" value=\"-4\"/>"
                              "<PARAM id=\"band6Gain\"/>"
                              "<PARAM id=\"outputTrim\" value=\"abc\"/>"
                              "<PARAM id=\"bypass\" value=\"1\"/>"
                              "<PARAM id=\"analyzerMode\" value=\"0\"/>"
                              "<PARAM id=\"unknown\" value=\"1\"/>"
                              "</PARAMETERS>";
    ASSERT_EQ(manager.loadPreset(text, PresetOrigin::user, "Legacy One.sorvantapreset", {}),
              LoadResult::success);
    ASSERT_TRUE(waitForIdentity(processor, "Legacy One.sorvantapreset"));

    EXPECT_NEAR(raw(processor, "band1Gain"), 18.0f, 1e-4f); // clamped
    EXPECT_EQ(raw(processor, "band2Gain"), 0.0f);           // non-finite: absent, so the default
    EXPECT_EQ(raw(processor, "band3Gain"), 0.0f);
    EXPECT_EQ(raw(processor, "band4Gain"), 0.0f);
    EXPECT_NEAR(raw(processor, "band5Gain"), -4.0f, 1e-4f); // the later duplicate wins
    EXPECT_EQ(raw(processor, "band6Gain"), 0.0f);
    EXPECT_EQ(raw(processor, "outputTrim"), 0.0f); // not a number reads as 0
    EXPECT_EQ(raw(processor, "bypass"), 0.0f);
    EXPECT_EQ(raw(processor, "analyzerMode"), 3.0f);
    // The display name and the undo text are the file key without its .sorvantapreset extension.
    EXPECT_EQ(manager.getIdentity()->displayName, "Legacy One"); // a user legacy file is named after its file
    EXPECT_EQ(processor.undoManager.getUndoDescription(), "Load Preset: Legacy One");
}

// Calls the apply step directly with a tree that carries excluded values. bypass and
// analyzerPeakHoldMode keep their live values, the second one set after the tree was built, while
// the preset parameter band2Freq takes 440.
TEST(PresetRecall, ExcludedParametersAreNeverWrittenEvenWhenTheTreeCarriesThem)
{
    SorvantaAudioProcessor processor;
    auto tree = buildFreshDefaultParameterTree(SorvantaParams::createParameterLayout());
    tree.getChildWithProperty("id", "bypass").setProperty("value", 1.0, nullptr);
    tree.getChildWithProperty("id", "analyzerPeakHoldMode").setProperty("value", 2.0, nullptr);
    tree.getChildWithProperty("id", "band2Freq").setProperty("value", 440.0, nullptr);

    // The user moves the analyzer after the recall was requested: the recall must keep that.
    setParameter(processor, "analyzerPeakHoldMode", 0.0f);
    processor.presetManager.applyPresetRecallAsSingleUndoStep(tree, PresetOrigin::factory, "Init", "Init");

    EXPECT_EQ(raw(processor, "bypass"), 0.0f);
    EXPECT_EQ(raw(processor, "analyzerPeakHoldMode"), 0.0f);
    EXPECT_NEAR(raw(processor, "band2Freq"), 440.0f, 0.01f);
}

// A user key that leaves the folder still has its values applied, but the identity becomes custom
// with no key. fetchPresetText likewise refuses such a key and any custom origin, while a
// registered factory key yields text.
TEST(PresetRecall, UserKeysThatEscapeTheFolderRecallValuesAsCustom)
{
    SorvantaAudioProcessor processor;
    const juce::String text = "<PARAMETERS><PARAM id=\"band1Gain\" value=\"3\"/></PARAMETERS>";
    ASSERT_EQ(processor.presetManager.loadPreset(text, PresetOrigin::user, "../../x.sorvantapreset", {}),
              LoadResult::success);
    EXPECT_TRUE(testhelpers::pumpMessagesUntil(
        [&] { return processor.presetManager.getIdentity()->origin != PresetOrigin::none; }));
    EXPECT_NEAR(raw(processor, "band1Gain"), 3.0f, 1e-4f);
    EXPECT_EQ(processor.presetManager.getIdentity()->origin, PresetOrigin::custom);
    EXPECT_EQ(processor.presetManager.getIdentity()->key, "");

    EXPECT_FALSE(PresetManager::fetchPresetText(PresetOrigin::user, "../x.sorvantapreset").has_value());
    EXPECT_FALSE(PresetManager::fetchPresetText(PresetOrigin::custom, "Init").has_value());
    EXPECT_TRUE(PresetManager::fetchPresetText(PresetOrigin::factory, "Init").has_value());
}

// With audio running the recall waits for the fade-out; a second pick meanwhile is refused, and
// settings the recall never carries keep what the user did while it waited.
TEST(PresetRecall, APickWhileAnotherRecallIsPendingIsRefused)
{
    SorvantaAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    const auto runBlock = [&]
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
    };
    // One processed block first, so the processor treats audio as running and the recall must wait
    // for the fade-out instead of landing at once.
    runBlock();

    auto& manager = processor.presetManager;
    const juce::String first = "Kick - Weight and Punch", second = "Vocal - Open Air";
    ASSERT_EQ(
        manager.loadPreset(*FactoryPresetRegistry::getXmlForKey(first), PresetOrigin::factory, first, {}),
        LoadResult::success);
    // The first recall is still pending, so this second pick is refused outright rather than
    // queued.
    EXPECT_EQ(
        manager.loadPreset(*FactoryPresetRegistry::getXmlForKey(second), PresetOrigin::factory, second, {}),
        LoadResult::refused);
    // Edits to excluded settings made while the recall waits must survive its apply.
    setParameter(processor, "bypass", 1.0f);
    setParameter(processor, "analyzerPeakHoldMode", 2.0f);

    // Keeps the audio and message threads turning until the fade-out ends and the first preset's
    // identity is adopted.
    testhelpers::repeatUntil(
        [&]
        {
            runBlock();
            testhelpers::pumpMessages(2);
        },
        [&] { return manager.getIdentity()->key == first; });
    EXPECT_EQ(manager.getIdentity()->key, first);
    // band2Gain 2 and band6Gain 0 are the first preset's values, showing that the refused second
    // pick left no trace.
    EXPECT_NEAR(raw(processor, "band2Gain"), 2.0f, 1e-4f);
    EXPECT_EQ(raw(processor, "band6Gain"), 0.0f);
    EXPECT_EQ(raw(processor, "bypass"), 1.0f);
    EXPECT_EQ(raw(processor, "analyzerPeakHoldMode"), 2.0f);
}
