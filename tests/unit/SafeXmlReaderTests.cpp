/*
 * Checks SafeXmlReader's three entry points: parse on text, parseBinaryBlob on a length-prefixed
 * block, and readSmallRegularFile on paths. Entity declarations, any DOCTYPE, nesting past
 * kMaxNestingDepth, text past kMaxDocumentBytes, and malformed or empty input must all give
 * nullptr, while ordinary markup and nesting exactly at the limit still parse. The file tests pin
 * the size limit at exactly kMaxDocumentBytes and one byte past it. They also check that a FIFO, a
 * link to an endless device, a folder and a missing name yield no value, while a link to a regular
 * file is read.
 */
#include "presets/SafeXmlReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using SorvantaPresets::SafeXmlReader;

namespace
{
// Opens depth tags and then closes them all; depth 3 gives <a><a><a></a></a></a>, a well-formed
// document exactly depth levels deep.
juce::String nestedElements(int depth)
{
    return juce::String::repeatedString("<a>", depth) + juce::String::repeatedString("</a>", depth);
}

// Two levels of nested entities are enough to make the framework's parser spin for ever.
const char* const kNestedEntities =
    "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
    "<PARAMETERS><PARAM id=\"band1Gain\" value=\"&b;\"/></PARAMETERS>";

// Writes two 32-bit integers, a fixed header value and the declared length, and then the text. The
// length field can therefore be set apart from the real text length to probe headers that lie.
juce::MemoryBlock binaryBlob(const juce::String& text, int declaredLength)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt(declaredLength);
    out << text;
    return out.getMemoryBlock();
}

// Makes a unique folder for one test and removes it and its contents when the scope ends, even
// when an ASSERT returns early.
struct TempFolder
{
    juce::File folder = juce::File::createTempFile("safexml");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};
} // namespace

TEST(SafeXmlReader, ParsesOrdinaryDocumentsWithCommentsAndProcessingInstructions)
{
    // The comment holds a DOCTYPE-like string and the attribute and CDATA hold '>' and '<'. The
    // document must still parse, so the refusals look only at real markup and not at raw text.
    const auto xml =
        SafeXmlReader::parse("<?xml version=\"1.0\"?><!-- <!DOCTYPE in a comment --><r a=\"x>y\">"
                             "<![CDATA[<<<]]><c/><c></c></r>");
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "r");
    int elementsNamedC = 0;
    // Counts both the self-closed and the open-and-closed c, showing both forms parse as elements.
    for (auto* child : xml->getChildWithTagNameIterator("c"))
        elementsNamedC += child != nullptr ? 1 : 0;
    EXPECT_EQ(elementsNamedC, 2);
}

TEST(SafeXmlReader, RefusesHostileText)
{
    struct Case
    {
        const char* what;
        juce::String text;
    };
    // Each case carries a name so that a failing EXPECT reports which input got through.
    const Case cases[] = {
        {"nested entities", kNestedEntities},
        {"doctype without entities", "<!DOCTYPE r><r/>"},
        {"lower-case declaration", "<!doctype r [<!entity a \"b\">]><r/>"},
        {"nesting beyond the limit", nestedElements(SafeXmlReader::kMaxNestingDepth + 1)},
        {"100000 nested elements", nestedElements(100000)},
        {"over the size limit",
         "<r>" + juce::String::repeatedString("x", (int)SafeXmlReader::kMaxDocumentBytes) + "</r>"},
        {"unterminated tag", "<r a=\"unclosed></r>"},
        {"not xml", "hello"},
        {"empty", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeXmlReader::parse(c.text), nullptr) << c.what;

    // Depth exactly kMaxNestingDepth still parses, so with the kMaxNestingDepth + 1 case above
    // this fixes the limit as inclusive.
    EXPECT_NE(SafeXmlReader::parse(nestedElements(SafeXmlReader::kMaxNestingDepth)), nullptr);
}

TEST(SafeXmlReader, BinaryBlobFollowsTheFrameworkFormatWithTheSameGuards)
{
    const juce::String good = "<PARAMETERS><PARAM id=\"x\" value=\"1\"/></PARAMETERS>";
    // Declared length equals the text's length: the well-formed case.
    const auto blob = binaryBlob(good, good.length());
    EXPECT_NE(SafeXmlReader::parseBinaryBlob(blob.getData(), (int)blob.getSize()), nullptr);

    // A length field larger than the data reads only the data, as the framework does.
    const auto longLength = binaryBlob(good, 1 << 30);
    EXPECT_NE(SafeXmlReader::parseBinaryBlob(longLength.getData(), (int)longLength.getSize()), nullptr);

    // The hostile and deep texts pass the length checks, so only the same guards as parse can
    // refuse them.
    const auto hostile = binaryBlob(kNestedEntities, (int)strlen(kNestedEntities));
    EXPECT_EQ(SafeXmlReader::parseBinaryBlob(hostile.getData(), (int)hostile.getSize()), nullptr);
    const auto deepText = nestedElements(100000);
    const auto deep = binaryBlob(deepText, deepText.length());
    EXPECT_EQ(SafeXmlReader::parseBinaryBlob(deep.getData(), (int)deep.getSize()), nullptr);
    // A negative declared length must be refused.
    const auto negative = binaryBlob(good, -5);
    EXPECT_EQ(SafeXmlReader::parseBinaryBlob(negative.getData(), (int)negative.getSize()), nullptr);
    // Passing only 8 bytes leaves the header with no text, and a null pointer with a nonzero size
    // must be refused rather than read.
    EXPECT_EQ(SafeXmlReader::parseBinaryBlob(blob.getData(), 8), nullptr);
    EXPECT_EQ(SafeXmlReader::parseBinaryBlob(nullptr, 100), nullptr);
}

TEST(SafeXmlReader, ReadsOnlySmallRegularFilesWithoutBlocking)
{
    TempFolder temp;
    const auto plain = temp.folder.getChildFile("plain.xml");
    ASSERT_TRUE(plain.replaceWithText("<r/>"));
    // value_or turns an empty result into a visible mismatch instead of an exception from
    // dereferencing.
    EXPECT_EQ(SafeXmlReader::readSmallRegularFile(plain).value_or("missing"), "<r/>");

    // A file of exactly kMaxDocumentBytes is accepted, and one appended byte makes it refused, so
    // the file limit is also inclusive.
    const auto atLimit = temp.folder.getChildFile("limit.xml");
    const auto exactly = juce::String::repeatedString("x", (int)SafeXmlReader::kMaxDocumentBytes);
    ASSERT_TRUE(atLimit.replaceWithText(exactly));
    EXPECT_TRUE(SafeXmlReader::readSmallRegularFile(atLimit).has_value());
    ASSERT_TRUE(atLimit.appendText("x"));
    EXPECT_FALSE(SafeXmlReader::readSmallRegularFile(atLimit).has_value());

    // A FIFO without a writer would block an ordinary open for ever.
    const auto fifo = temp.folder.getChildFile("fifo.xml");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE(SafeXmlReader::readSmallRegularFile(fifo).has_value());

    // A link to an endless device would otherwise read until memory runs out.
    const auto zero = temp.folder.getChildFile("zero.xml");
    ASSERT_EQ(symlink("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE(SafeXmlReader::readSmallRegularFile(zero).has_value());

    // A folder and a missing name both give no value.
    EXPECT_FALSE(SafeXmlReader::readSmallRegularFile(temp.folder).has_value());
    EXPECT_FALSE(SafeXmlReader::readSmallRegularFile(temp.folder.getChildFile("missing.xml")).has_value());

    // A link to a regular file is followed.
    const auto link = temp.folder.getChildFile("link.xml");
    ASSERT_EQ(symlink(plain.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ(SafeXmlReader::readSmallRegularFile(link).value_or("missing"), "<r/>");
}
