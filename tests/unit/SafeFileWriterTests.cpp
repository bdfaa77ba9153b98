/*
 * Exercises SafeFileWriter's create, move and replace operations inside a fresh temporary folder
 * for each test. createNew must refuse any taken name, moveWithoutReplacing must leave both files
 * untouched when the target exists, and a failed write must keep the old contents and leave no
 * extra file. SetUp turns the fixture's unique path into a directory and TearDown deletes it
 * recursively, so every test starts from an empty listing that fileNames can compare exactly.
 */
#include "support/FolderListing.h"
#include "support/ScopedFileSizeLimit.h"
#include "presets/SafeFileWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using SorvantaPresets::SafeFileWriter;
using Outcome = SafeFileWriter::Outcome;

namespace
{
struct SafeFileWriterFiles : ::testing::Test
{
    // createTempFile gives a unique path; SetUp then makes it a directory, and a failed ASSERT
    // there ends the test before any write.
    juce::File folder = juce::File::createTempFile("safewriter");
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    // Sorted names let each expected listing be written as a fixed literal.
    juce::StringArray fileNames() const { return testhelpers::sortedChildNames(folder); }
};

using testhelpers::ScopedFileSizeLimit;
} // namespace

TEST_F(SafeFileWriterFiles, CreateNewNeverReplacesAFileOrFolder)
{
    const auto target = folder.getChildFile("a.txt");
    EXPECT_EQ(SafeFileWriter::createNew(target, "first"), Outcome::success);
    EXPECT_EQ(target.loadFileAsString(), "first");
    // A second create on the same name reports exists, and the next line shows the first contents
    // survived.
    EXPECT_EQ(SafeFileWriter::createNew(target, "second"), Outcome::exists);
    EXPECT_EQ(target.loadFileAsString(), "first");

    const auto dir = folder.getChildFile("dir.txt");
    ASSERT_TRUE(dir.createDirectory());
    // A folder under the target name also counts as taken, and it must still be a folder
    // afterwards.
    EXPECT_EQ(SafeFileWriter::createNew(dir, "x"), Outcome::exists);
    EXPECT_TRUE(dir.isDirectory());
    EXPECT_EQ(fileNames(), juce::StringArray({"a.txt", "dir.txt"})); // no temporary left behind
}

TEST_F(SafeFileWriterFiles, MoveWithoutReplacingLeavesBothFilesWhenTheNameIsTaken)
{
    const auto source = folder.getChildFile("s.txt");
    const auto taken = folder.getChildFile("t.txt");
    ASSERT_TRUE(source.replaceWithText("source"));
    ASSERT_TRUE(taken.replaceWithText("taken"));
    // Both names are taken, so the move must change neither file.
    EXPECT_EQ(SafeFileWriter::moveWithoutReplacing(source, taken), Outcome::exists);
    EXPECT_EQ(source.loadFileAsString(), "source");
    EXPECT_EQ(taken.loadFileAsString(), "taken");

    const auto freeName = folder.getChildFile("u.txt");
    EXPECT_EQ(SafeFileWriter::moveWithoutReplacing(source, freeName), Outcome::success);
    EXPECT_FALSE(source.exists());
    EXPECT_EQ(freeName.loadFileAsString(), "source");
    // A missing source gives failed rather than exists, since no destination name was taken.
    EXPECT_EQ(SafeFileWriter::moveWithoutReplacing(folder.getChildFile("missing"), folder.getChildFile("m2")),
              Outcome::failed);
}

TEST_F(SafeFileWriterFiles, FailedWritesKeepTheOldFileByteIdentical)
{
    const auto target = folder.getChildFile("keep.txt");
    const juce::String original = "original contents";
    ASSERT_TRUE(target.replaceWithText(original));
    const auto longText = juce::String::repeatedString("new contents ", 1000);

    {
        // While this limit is held, the 13000-character text ("new contents " is 13 characters,
        // repeated 1000 times) cannot be written, so both replacing and creating must report
        // failed.
        ScopedFileSizeLimit limit(64);
        EXPECT_EQ(SafeFileWriter::replaceExisting(target, longText), Outcome::failed);
        EXPECT_EQ(SafeFileWriter::createNew(folder.getChildFile("other.txt"), longText), Outcome::failed);
    }
    // After the scope ends, the original is unchanged and keep.txt is the only name, so neither
    // failed call left a temporary or a partial other.txt.
    EXPECT_EQ(target.loadFileAsString(), original);
    EXPECT_EQ(fileNames(), juce::StringArray({"keep.txt"}));

    // The same write succeeds once the limit is gone, so the earlier failures came from the limit.
    EXPECT_EQ(SafeFileWriter::replaceExisting(target, longText), Outcome::success);
    EXPECT_EQ(target.loadFileAsString(), longText);

    // The folder has become a file: nothing can be created in it.
    const auto blocked = folder.getChildFile("blocked");
    ASSERT_TRUE(blocked.replaceWithText("x"));
    // The parent path is a regular file, so creating a child under it must fail rather than report
    // exists.
    EXPECT_EQ(SafeFileWriter::createNew(blocked.getChildFile("a.txt"), "x"), Outcome::failed);
}
