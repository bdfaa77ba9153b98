/*
 * Tests saving, renaming and deleting user presets through the processor's preset manager, against
 * a fresh temporary folder for each test. The fixture points the user preset store at that folder
 * in SetUp and removes the override in TearDown, so the store never touches a real preset folder.
 * Each test checks the file names chosen, the written document, the manager's identity and the
 * processor's state properties. Failures are forced with a file-size limit, a read-only folder, or
 * a plain file where the folder should be, and the tests then check that files and identity stay
 * as they were.
 */
#include "support/FolderListing.h"
#include "support/ScopedFileSizeLimit.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace SorvantaPresets;
using MutationOutcome = UserPresetStore::MutationOutcome;
using testhelpers::setParameter;

namespace
{
using testhelpers::ScopedFileSizeLimit;

// Each test gets a new processor, whose presetManager is the object under test. createTempFile
// only names an unused path without creating it, so tests that need the folder must create it
// first.
struct UserPresetOperations : ::testing::Test
{
    juce::File folder = juce::File::createTempFile("userpresets");
    SorvantaAudioProcessor processor;
    PresetManager& manager = processor.presetManager;

    void SetUp() override { UserPresetStore::setDirectoryOverrideForTest(folder); }
    // The override is cleared before the folder is deleted, so the store is not left pointing at a
    // path that is gone.
    void TearDown() override
    {
        UserPresetStore::setDirectoryOverrideForTest({});
        folder.deleteRecursively();
    }

    juce::File presetFile(const juce::String& fileName) const { return folder.getChildFile(fileName); }

    juce::String storedName(const juce::String& fileName) const
    {
        const auto xml = juce::parseXML(presetFile(fileName));
        const auto metadata = xml != nullptr ? readMetadata(*xml) : std::nullopt;
        return metadata.has_value() ? metadata->name : "<none>";
    }

    juce::StringArray fileNames() const { return testhelpers::sortedChildNames(folder); }

    juce::String property(const char* name) const { return processor.apvts.state[name].toString(); }

    // The active-slot flag may flip only after queued messages run, so messages are pumped until
    // it changes; the final assert fails the test if it never does.
    void toggle()
    {
        const bool wasA = processor.activeSlotIsA.load();
        ASSERT_TRUE(processor.toggleABCompare());
        testhelpers::pumpMessagesUntil([&] { return processor.activeSlotIsA.load() != wasA; });
        ASSERT_NE(processor.activeSlotIsA.load(), wasA);
    }
};
} // namespace

TEST_F(UserPresetOperations, SaveWritesTheDocumentAndTakesTheNextFreeNumber)
{
    setParameter(processor, "band2Gain", 3.5f);
    setParameter(processor, "bypass", 1.0f);
    // The leading and trailing spaces, the ':' and '?', and the trailing " ." are dropped from the
    // file name, giving "My Preset.sorvantapreset". The display name and stored name keep the
    // typed text exactly.
    const juce::String typed = "  My: Preset? . ";

    ASSERT_TRUE(manager.saveAsUserPreset(typed).wasOk()); // the folder does not exist yet
    EXPECT_EQ(manager.getIdentity()->origin, PresetOrigin::user);
    EXPECT_EQ(manager.getIdentity()->key, "My Preset.sorvantapreset");
    EXPECT_EQ(manager.getIdentity()->displayName, typed);
    EXPECT_EQ(property("currentPresetOrigin"), "user");
    EXPECT_EQ(property("currentPresetKey"), "My Preset.sorvantapreset");
    EXPECT_EQ(property("currentPresetDisplayName"), typed);
    EXPECT_FALSE(manager.isDirty());

    const auto text = presetFile("My Preset.sorvantapreset").loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<SorvantaPreset"));
    EXPECT_TRUE(text.endsWith("</SorvantaPreset>\r\n"));
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("schemaVersion"), "1");
    EXPECT_EQ(xml->getStringAttribute("pluginVersion"), "1.0.6");
    const auto* metadata = xml->getChildByName("Metadata");
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(metadata->getStringAttribute("name"), typed);
    EXPECT_EQ(metadata->getStringAttribute("author"), "User");
    EXPECT_FALSE(metadata->hasAttribute("description"));
    juce::StringArray storedIDs;
    for (auto* param : xml->getChildByName("Parameters")->getChildIterator())
        storedIDs.add(param->getStringAttribute("id"));
    // The stored parameters must be exactly the eligible IDs, in the same order.
    EXPECT_EQ(storedIDs, getPresetEligibleParameterIDs(processor));
    EXPECT_TRUE(text.contains("<PARAM id=\"band2Gain\" value=\"3.5\"/>"));

    // The first free name gets a counter: "My Preset" is already taken, so the file becomes "My
    // Preset (2)".
    EXPECT_TRUE(manager.saveAsUserPreset("My Preset").wasOk());
    EXPECT_EQ(manager.getIdentity()->key, "My Preset (2).sorvantapreset");
    // An existing directory with the preset's file name also counts as taken.
    ASSERT_TRUE(presetFile("Other.sorvantapreset").createDirectory()); // a folder takes the name too
    EXPECT_TRUE(manager.saveAsUserPreset("Other").wasOk());
    EXPECT_EQ(manager.getIdentity()->key, "Other (2).sorvantapreset");
    // A name made only of dots is empty once cleaned, so the fallback name "Preset" is used.
    EXPECT_TRUE(manager.saveAsUserPreset("....").wasOk());
    EXPECT_EQ(manager.getIdentity()->key, "Preset.sorvantapreset");
    EXPECT_EQ(fileNames(), juce::StringArray({"My Preset (2).sorvantapreset", "My Preset.sorvantapreset",
                                              "Other (2).sorvantapreset", "Other.sorvantapreset",
                                              "Preset.sorvantapreset"}));
}

TEST_F(UserPresetOperations, FailedSavesReplaceNothingAndChangeNothing)
{
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(presetFile("Full.sorvantapreset").replaceWithText("base"));
    // Together with "Full" this takes every name from the bare one up to "(999)", 999 files in
    // all.
    for (int n = 2; n <= 999; ++n)
        ASSERT_TRUE(
            presetFile("Full (" + juce::String(n) + ").sorvantapreset").replaceWithText(juce::String(n)));

    // With every numbered name taken, the save fails instead of overwriting a file, and the
    // identity keeps its starting origin of none.
    const auto everyNameTaken = manager.saveAsUserPreset("Full");
    EXPECT_TRUE(everyNameTaken.failed());
    EXPECT_EQ(manager.getIdentity()->origin, PresetOrigin::none);
    EXPECT_EQ(presetFile("Full.sorvantapreset").loadFileAsString(), "base");
    EXPECT_EQ(presetFile("Full (999).sorvantapreset").loadFileAsString(), "999");
    EXPECT_EQ(fileNames().size(), 999);

    ASSERT_TRUE(manager.saveAsUserPreset("Kept").wasOk());
    const auto keptBytes = presetFile("Kept.sorvantapreset").loadFileAsString();
    const auto identity = manager.getIdentity()->key;
    {
        // A 256-byte limit on written files makes writing the new preset document fail partway
        // through.
        ScopedFileSizeLimit limit(256);
        const auto result = manager.saveAsUserPreset("Kept");
        EXPECT_TRUE(result.failed());
        EXPECT_EQ(result.getErrorMessage(), "Could not write the preset file at \"" +
                                                presetFile("Kept (2).sorvantapreset").getFullPathName() +
                                                "\".");
    }
    EXPECT_EQ(presetFile("Kept.sorvantapreset").loadFileAsString(), keptBytes);
    EXPECT_FALSE(presetFile("Kept (2).sorvantapreset").exists());
    // 999 "Full" files plus "Kept" make 1000, so the failed write left no partial or temporary
    // file.
    EXPECT_EQ(fileNames().size(), 1000); // no temporary file left behind
    EXPECT_EQ(manager.getIdentity()->key, identity);

    // The preset folder has been replaced by a file.
    const auto blocked = folder.getChildFile("blocked");
    // Pointing the store at a regular file means the folder cannot be created. The save reports
    // this, and the file's contents are left alone.
    ASSERT_TRUE(blocked.replaceWithText("x"));
    UserPresetStore::setDirectoryOverrideForTest(blocked);
    const auto noFolder = manager.saveAsUserPreset("Anything");
    EXPECT_TRUE(noFolder.getErrorMessage().startsWith("Could not create the user preset folder at \""))
        << noFolder.getErrorMessage();
    EXPECT_EQ(blocked.loadFileAsString(), "x");
}

TEST_F(UserPresetOperations, ReadOnlyFolderRefusesTheSave)
{
    // Root ignores directory write permission, so this case cannot fail as expected when run as
    // root.
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: a read-only folder does not stop root; the file-size limit cases "
                        "cover failed writes";
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(manager.saveAsUserPreset("Existing").wasOk());
    const auto before = presetFile("Existing.sorvantapreset").loadFileAsString();
    // The folder is made read-only, not recursively. Save, rename and delete must all fail as I/O
    // errors.
    ASSERT_TRUE(folder.setReadOnly(true, false));
    EXPECT_TRUE(manager.saveAsUserPreset("Existing").failed());
    EXPECT_EQ(manager.renameCurrentUserPreset("Renamed"), MutationOutcome::ioFailure);
    EXPECT_EQ(manager.deleteCurrentUserPreset(), MutationOutcome::ioFailure);
    // Write permission is restored before the checks, so TearDown can still delete the folder.
    folder.setReadOnly(false, false);
    EXPECT_EQ(presetFile("Existing.sorvantapreset").loadFileAsString(), before);
    EXPECT_EQ(manager.getIdentity()->key, "Existing.sorvantapreset");
}

TEST_F(UserPresetOperations, RenameMovesTheFileAndRewritesItsStoredName)
{
    ASSERT_TRUE(manager.saveAsUserPreset("First").wasOk());
    ASSERT_TRUE(manager.saveAsUserPreset("Taken").wasOk());
    const auto takenBytes = presetFile("Taken.sorvantapreset").loadFileAsString();
    ASSERT_TRUE(manager.saveAsUserPreset("First copy").wasOk());

    // Renaming onto another preset's file name is refused, and both files keep their bytes.
    EXPECT_EQ(manager.renameCurrentUserPreset("Taken"), MutationOutcome::nameExists);
    EXPECT_EQ(presetFile("Taken.sorvantapreset").loadFileAsString(), takenBytes);
    EXPECT_TRUE(presetFile("First copy.sorvantapreset").existsAsFile());

    EXPECT_EQ(manager.renameCurrentUserPreset(" New: name "), MutationOutcome::success);
    EXPECT_FALSE(presetFile("First copy.sorvantapreset").exists());
    EXPECT_EQ(storedName("New name.sorvantapreset"), " New: name ");
    EXPECT_EQ(manager.getIdentity()->key, "New name.sorvantapreset");
    EXPECT_EQ(manager.getIdentity()->displayName, " New: name ");
    EXPECT_EQ(property("currentPresetKey"), "New name.sorvantapreset");
    EXPECT_EQ(property("currentPresetDisplayName"), " New: name ");

    // Same file name apart from case: nothing moves, the stored name still follows.
    EXPECT_EQ(manager.renameCurrentUserPreset("NEW NAME"), MutationOutcome::success);
    // Changing only the case keeps the same file and key, but the stored name and display name
    // still change.
    EXPECT_EQ(manager.getIdentity()->key, "New name.sorvantapreset");
    EXPECT_EQ(manager.getIdentity()->displayName, "NEW NAME");
    EXPECT_EQ(storedName("New name.sorvantapreset"), "NEW NAME");

    // A failed write keeps the old file exactly and changes no identity.
    const auto before = presetFile("New name.sorvantapreset").loadFileAsString();
    {
        ScopedFileSizeLimit limit(256);
        // Both a move to a new file and a case-only rewrite fail under the size limit, and neither
        // leaves a trace.
        EXPECT_EQ(manager.renameCurrentUserPreset("Elsewhere"), MutationOutcome::ioFailure);
        EXPECT_EQ(manager.renameCurrentUserPreset("new name"), MutationOutcome::ioFailure);
    }
    EXPECT_EQ(presetFile("New name.sorvantapreset").loadFileAsString(), before);
    EXPECT_FALSE(presetFile("Elsewhere.sorvantapreset").exists());
    EXPECT_EQ(manager.getIdentity()->displayName, "NEW NAME");
    // The three files are First, Taken and "New name"; nothing extra was written.
    EXPECT_EQ(fileNames().size(), 3);
}

TEST_F(UserPresetOperations, LegacyFilesMoveUntouchedAndBadKeysAreNotFound)
{
    ASSERT_TRUE(folder.createDirectory());
    // A legacy file has no metadata, so a rename moves it byte for byte instead of rewriting its
    // stored name.
    const juce::String legacy = "<PARAMETERS><PARAM id=\"band1Gain\" value=\"3\"/></PARAMETERS>";
    ASSERT_TRUE(presetFile("Old.sorvantapreset").replaceWithText(legacy));
    const auto makeCurrent = [this](const juce::String& key)
    {
        // Sets the identity directly, without checking that the key names a real file; the bad
        // keys below depend on this.
        manager.setIdentity({PresetOrigin::user, key, "Name", {}});
    };
    makeCurrent("Old.sorvantapreset");
    EXPECT_EQ(manager.renameCurrentUserPreset("Older"), MutationOutcome::success);
    EXPECT_EQ(presetFile("Older.sorvantapreset").loadFileAsString(), legacy);

    const auto outside = folder.getSiblingFile(folder.getFileName() + "-outside.sorvantapreset");
    ASSERT_TRUE(outside.replaceWithText(legacy));
    // Keys are refused when they name a missing file, climb out of the folder, are absolute, start
    // with a tilde, or are empty. Both rename and delete must report notFound and leave the
    // outside file in place.
    for (const juce::String badKey :
         {juce::String("Gone.sorvantapreset"), "../" + outside.getFileName(), outside.getFullPathName(),
          juce::String("~/x.sorvantapreset"), juce::String()})
    {
        makeCurrent(badKey);
        EXPECT_EQ(manager.renameCurrentUserPreset("Whatever"), MutationOutcome::notFound) << badKey;
        EXPECT_EQ(manager.deleteCurrentUserPreset(), MutationOutcome::notFound) << badKey;
    }
    // A directory with a preset file name is not a preset, so deleting it reports notFound.
    ASSERT_TRUE(presetFile("Dir.sorvantapreset").createDirectory());
    makeCurrent("Dir.sorvantapreset");
    EXPECT_EQ(manager.deleteCurrentUserPreset(), MutationOutcome::notFound);
    EXPECT_TRUE(outside.existsAsFile());
    outside.deleteFile();
}

// The stored slot follows a rename or delete of the preset it shows; the live identity follows too.
TEST_F(UserPresetOperations, RenameAndDeleteUpdateTheInactiveSlot)
{
    ASSERT_TRUE(manager.saveAsUserPreset("One").wasOk());
    // After the toggle, slot B starts from the same settings but with a custom identity, while
    // slot A keeps "One".
    toggle(); // slot B live, slot A keeps "One"
    EXPECT_EQ(manager.getIdentity()->origin, PresetOrigin::custom);

    const auto text = PresetManager::fetchPresetText(PresetOrigin::user, "One.sorvantapreset");
    ASSERT_TRUE(text.has_value());
    // Loading "One" into slot B as well means both slots show the same preset, so the rename below
    // must update the stored slot A as well as the live one.
    ASSERT_EQ(manager.loadPreset(*text, PresetOrigin::user, "One.sorvantapreset", {}),
              PresetManager::LoadResult::success);
    // The identity is filled in only after queued messages run, so they are pumped until the key
    // appears.
    testhelpers::pumpMessagesUntil([&] { return manager.getIdentity()->key.isNotEmpty(); });
    EXPECT_EQ(manager.getIdentity()->displayName, "One");

    EXPECT_EQ(manager.renameCurrentUserPreset("Two"), MutationOutcome::success);
    toggle(); // slot A live again: it now shows the renamed preset
    EXPECT_EQ(manager.getIdentity()->origin, PresetOrigin::user);
    EXPECT_EQ(manager.getIdentity()->key, "Two.sorvantapreset");
    EXPECT_EQ(manager.getIdentity()->displayName, "Two");

    // Deleting the live preset turns the live identity into custom with an empty key, in the
    // manager and in the state properties alike.
    EXPECT_EQ(manager.deleteCurrentUserPreset(), MutationOutcome::success);
    EXPECT_FALSE(presetFile("Two.sorvantapreset").exists());
    EXPECT_EQ(manager.getIdentity()->origin, PresetOrigin::custom);
    EXPECT_EQ(property("currentPresetOrigin"), "custom");
    EXPECT_EQ(property("currentPresetKey"), "");
    // Slot B's stored identity named the deleted file, so its origin property was cleared. With no
    // user preset now current, a second delete reports notFound.
    toggle(); // slot B's identity properties were cleared
    EXPECT_EQ(manager.getIdentity()->origin, PresetOrigin::custom);
    EXPECT_EQ(property("currentPresetOrigin"), "");
    EXPECT_EQ(manager.deleteCurrentUserPreset(), MutationOutcome::notFound);
}
