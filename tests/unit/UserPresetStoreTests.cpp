/*
 * Tests the user preset store: where its folder lives, how a typed name becomes a file-name
 * component, which keys resolve to files, which files count as preset documents, and how the
 * listing is built and ordered. The UserPresetStoreFiles fixture points the store at a fresh
 * temporary directory through the test override in SetUp. It clears that override in TearDown
 * before deleting the directory, so each fixture test reads and writes only there. Tests written
 * with plain TEST run against the real folder derived from the login name.
 */
#include "presets/LoginName.h"
#include "presets/PresetFormat.h"
#include "presets/UserPresetStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Builds a schemaVersion 1 document with a Metadata element carrying name and category and an
// empty Parameters element. The strings are pasted in unescaped, so callers pass text with no
// quotes, ampersands or angle brackets.
juce::String modernDocument(const juce::String& name, const juce::String& category = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SorvantaPreset schemaVersion=\"1\"><Metadata "
           "name=\"" +
           name + "\" category=\"" + category + "\"/><Parameters/></SorvantaPreset>";
}

struct UserPresetStoreFiles : ::testing::Test
{
    // JUCE's createTempFile only picks an unused name in the temp folder without creating
    // anything, which is why SetUp can create a directory at that path.
    juce::File folder = juce::File::createTempFile("presetstore");

    void SetUp() override
    {
        ASSERT_TRUE(folder.createDirectory());
        // ASSERT in SetUp stops the test, so no case runs against a store pointed at a missing
        // folder.
        UserPresetStore::setDirectoryOverrideForTest(folder);
    }
    void TearDown() override
    {
        // An empty File clears the override, so later plain TEST cases see the real preset folder
        // again.
        UserPresetStore::setDirectoryOverrideForTest({});
        folder.deleteRecursively();
    }

    // EXPECT rather than ASSERT: a failed write is recorded, but the caller still gets the file
    // and the test goes on.
    juce::File write(const juce::String& fileName, const juce::String& text)
    {
        auto file = folder.getChildFile(fileName);
        EXPECT_TRUE(file.replaceWithText(text));
        return file;
    }

    // Keeps the store's listing order, so comparing against a StringArray checks the order as well
    // as the members.
    juce::StringArray listedFileNames()
    {
        juce::StringArray names;
        for (const auto& entry : UserPresetStore::listUserPresets())
            names.add(entry.file.getFileName());
        return names;
    }
};
} // namespace

// Expects a non-empty login name as the folder's own name, with the plug-in's Presets path under
// the user's music directory as its parent.
TEST(UserPresetStoreFolder, LivesInTheMusicFolderUnderTheLoginName)
{
    const auto login = SorvantaPresets::currentLoginName();
    EXPECT_TRUE(login.isNotEmpty());
    const auto folder = UserPresetStore::getUserPresetDirectory();
    EXPECT_EQ(folder.getFileName(), login);
    EXPECT_EQ(folder.getParentDirectory().getFullPathName(),
              juce::File::getSpecialLocation(juce::File::userMusicDirectory)
                  .getChildFile("Kestrano Audio/Sorvanta/Presets")
                  .getFullPathName());
}

TEST(UserPresetStoreNames, SanitisingTypedNames)
{
    struct Case
    {
        juce::String typed, expected;
    };
    const Case cases[] = {
        {"  My: Preset? . ", "My Preset"},
        {"Bass/Drums\\Mix", "BassDrumsMix"},
        {"....", "Preset"},
        {":?*<>|\"", "Preset"},
        {"", "Preset"},
        {"   ", "Preset"},
        {"~/escape", "escape"},
        {"../../etc/passwd", "etcpasswd"},
        {".hidden", "hidden"},
        {"~.~. x", "x"},
        {"tab\there\nnew\x7fline", "tabherenewline"},
        {juce::String::fromUTF8("Caf\xc3\xa9 \xe2\x80\x94 Master"),
         juce::String::fromUTF8("Caf\xc3\xa9 \xe2\x80\x94 Master")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserPresetStore::sanitizeFilenameComponent(c.typed), c.expected) << c.typed;

    // Long names leave room for " (999)" and the extension within one file-name component.
    const auto longName = UserPresetStore::sanitizeFilenameComponent(
        juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 300));
    // Worked number: each é is two UTF-8 bytes, so 300 of them are 600 bytes. The name must shrink
    // until it, the 6-byte " (999)" and the extension fit in 255 bytes.
    EXPECT_LE((int)(longName + " (999)" + SorvantaPresets::kFileExtension).getNumBytesAsUTF8(), 255);
    // More than 100 characters, that is over 200 bytes, must survive, so the cut is not far
    // shorter than needed.
    EXPECT_GT(longName.length(), 100);
}

// Accepted keys are bare names with the preset extension, a non-empty stem and no leading dot or
// ~. Doubled dots inside the stem, as in x..y, are allowed. Path separators, a drive prefix,
// control characters, a wrong extension, empty keys and "."/".." are refused. This runs outside
// the fixture and creates no files, yet findFileForKey still yields a file in the user preset
// directory for every accepted key.
TEST(UserPresetStoreNames, OnlyPlainPresetFileNamesAreKeys)
{
    const char* const accepted[] = {"a.sorvantapreset", "My Preset (2).sorvantapreset",
                                    "x..y.sorvantapreset"};
    const char* const refused[] = {"../a.sorvantapreset",
                                   "/etc/a.sorvantapreset",
                                   "~/a.sorvantapreset",
                                   "~a.sorvantapreset",
                                   "sub/a.sorvantapreset",
                                   "a\\b.sorvantapreset",
                                   ".hidden.sorvantapreset",
                                   "..",
                                   ".",
                                   "a.xml",
                                   "",
                                   ".sorvantapreset",
                                   "a\n.sorvantapreset",
                                   "C:a.sorvantapreset"};
    for (const auto* key : accepted)
    {
        EXPECT_TRUE(UserPresetStore::isPlainPresetFileName(key)) << key;
        ASSERT_TRUE(UserPresetStore::findFileForKey(key).has_value()) << key;
        EXPECT_EQ(UserPresetStore::findFileForKey(key)->getParentDirectory(),
                  UserPresetStore::getUserPresetDirectory());
    }
    for (const auto* key : refused)
    {
        EXPECT_FALSE(UserPresetStore::isPlainPresetFileName(key)) << key;
        EXPECT_FALSE(UserPresetStore::findFileForKey(key).has_value()) << key;
    }
}

// The cases show readPresetXml accepts only two shapes: a schemaVersion 1 root, or a legacy
// PARAMETERS root holding at least one PARAM. It refuses empty or non-XML text, other roots,
// schema 2, a bare PARAMETERS, DTD entities, 50000 nested elements, and the "huge" file. 2 << 20
// is 2,097,152 spaces, so that file is over 2 MiB.
TEST_F(UserPresetStoreFiles, ReadsOnlyPresetDocumentsAndNeverHangs)
{
    struct Case
    {
        const char* fileName;
        juce::String text;
        bool isPreset;
    };
    const Case cases[] = {
        {"modern.sorvantapreset", modernDocument("M"), true},
        {"legacy.sorvantapreset", "<PARAMETERS><PARAM id=\"band1Gain\" value=\"3\"/></PARAMETERS>", true},
        {"empty.sorvantapreset", "", false},
        {"text.sorvantapreset", "not xml at all", false},
        {"wrongroot.sorvantapreset", "<Other schemaVersion=\"1\"/>", false},
        {"schema2.sorvantapreset", "<SorvantaPreset schemaVersion=\"2\"/>", false},
        {"bareparams.sorvantapreset", "<PARAMETERS/>", false},
        {"entities.sorvantapreset",
         "<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><PARAMETERS><PARAM id=\"x\" "
         "value=\"&b;\"/></PARAMETERS>",
         false},
        {"deep.sorvantapreset", "<PARAMETERS>" + juce::String::repeatedString("<a>", 50000) + "</PARAMETERS>",
         false},
        {"huge.sorvantapreset",
         "<PARAMETERS><PARAM id=\"x\" value=\"1\"/>" + juce::String::repeatedString(" ", 2 << 20) +
             "</PARAMETERS>",
         false},
    };
    for (const auto& c : cases)
    {
        const auto file = write(c.fileName, c.text);
        EXPECT_EQ(UserPresetStore::readPresetXml(file).has_value(), c.isPreset) << c.fileName;
    }

    // A blocking read of a FIFO waits for a writer and /dev/zero never ends, so returning at all
    // from these calls shows the reader refuses them.
    const auto fifo = folder.getChildFile("fifo.sorvantapreset");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE(UserPresetStore::readPresetXml(fifo).has_value());
    const auto zero = folder.getChildFile("zero.sorvantapreset");
    ASSERT_EQ(symlink("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE(UserPresetStore::readPresetXml(zero).has_value());
    // A directory with the preset extension is not a document either.
    EXPECT_FALSE(UserPresetStore::readPresetXml(folder).has_value());

    // Only the two real presets are listed; nothing hangs on the FIFO or the device link.
    EXPECT_EQ(listedFileNames(), juce::StringArray({"legacy.sorvantapreset", "modern.sorvantapreset"}));
}

// The listing drops hidden files, the temporary file, the wrong extension and the directory. It
// also drops NoValues, whose modern root has Metadata but no Parameters. A document with no
// Metadata name, and a legacy one, are named after their file stem.
TEST_F(UserPresetStoreFiles, ListingIsSortedByNameIgnoringCaseWithTiesOnTheFileName)
{
    write("z.sorvantapreset", modernDocument("alpha", "Bass"));
    write("y.sorvantapreset", modernDocument("Beta"));
    write("b-tie.sorvantapreset", modernDocument("Same"));
    write("a-tie.sorvantapreset", modernDocument("same"));
    write("Plain File.sorvantapreset", "<SorvantaPreset schemaVersion=\"1\"><Parameters/></SorvantaPreset>");
    write("old.sorvantapreset", "<PARAMETERS><PARAM id=\"band1Gain\" value=\"3\"/></PARAMETERS>");
    write("NoValues.sorvantapreset",
          "<SorvantaPreset schemaVersion=\"1\"><Metadata name=\"No values\"/></SorvantaPreset>");
    write(".hidden.sorvantapreset", modernDocument("Hidden"));
    write(".~sorvanta-0123.tmp", modernDocument("Temporary"));
    write("notes.txt", modernDocument("Wrong extension"));
    folder.getChildFile("folder.sorvantapreset").createDirectory();

    const auto entries = UserPresetStore::listUserPresets();
    juce::StringArray names, files;
    for (const auto& e : entries)
    {
        names.add(e.displayName);
        files.add(e.file.getFileName());
    }
    // Sorting ignores case, so "alpha" comes before "Beta". The "same"/"Same" tie is broken by
    // file name, which is why a-tie precedes b-tie.
    EXPECT_EQ(names, juce::StringArray({"alpha", "Beta", "old", "Plain File", "same", "Same"}));
    EXPECT_EQ(files[4], "a-tie.sorvantapreset");
    EXPECT_EQ(files[5], "b-tie.sorvantapreset");
    EXPECT_EQ(entries[0].category, "Bass");
    // Index 2 is "old", the legacy document. Index 3 is "Plain File", a modern document with no
    // category, which yields an empty string.
    EXPECT_TRUE(entries[2].isLegacy);
    EXPECT_FALSE(entries[3].isLegacy);
    EXPECT_EQ(entries[3].category, "");
}

// ensureDirectoryExists creates every missing parent of a/b/c. With a regular file at the path, it
// returns false, the error quotes the full path, and the listing comes back empty instead of
// failing.
TEST_F(UserPresetStoreFiles, FolderIsCreatedOnDemandAndAFileInItsPlaceIsReported)
{
    const auto nested = folder.getChildFile("a/b/c");
    UserPresetStore::setDirectoryOverrideForTest(nested);
    juce::String error;
    EXPECT_TRUE(UserPresetStore::ensureDirectoryExists(error));
    EXPECT_TRUE(nested.isDirectory());

    const auto blocked = folder.getChildFile("blocker");
    ASSERT_TRUE(blocked.replaceWithText("a file where the folder should be"));
    UserPresetStore::setDirectoryOverrideForTest(blocked);
    EXPECT_FALSE(UserPresetStore::ensureDirectoryExists(error));
    EXPECT_TRUE(error.startsWith("Could not create the user preset folder at \"" + blocked.getFullPathName() +
                                 "\": "))
        << error;
    EXPECT_TRUE(UserPresetStore::listUserPresets().isEmpty());
}
