#include "presets/SafeXmlReader.h"

#include <cstring>

#if !JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace SorvantaPresets
{
namespace
{
constexpr juce::uint32 kBinaryXmlMagic = 0x21324356; // the framework's copyXmlToBinary marker

bool startsWithAt(const char* text, size_t numBytes, size_t position, const char* prefix) noexcept
{
    const auto prefixLength = std::strlen(prefix);
    return position + prefixLength <= numBytes && std::memcmp(text + position, prefix, prefixLength) == 0;
}

// Index just past the first occurrence of terminator at or after position, or numBytes when absent.
size_t skipPast(const char* text, size_t numBytes, size_t position, const char* terminator) noexcept
{
    const auto terminatorLength = std::strlen(terminator);
    for (size_t i = position; i + terminatorLength <= numBytes; ++i)
        if (std::memcmp(text + i, terminator, terminatorLength) == 0)
            return i + terminatorLength;
    return numBytes;
}

// Index of the '>' closing the tag that starts at position, honouring quoted attribute values;
// numBytes when the tag never closes.
size_t findTagEnd(const char* text, size_t numBytes, size_t position) noexcept
{
    char quote = 0;
    for (size_t i = position; i < numBytes; ++i)
    {
        const char c = text[i];
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return i;
    }
    return numBytes;
}
} // namespace

bool SafeXmlReader::isSafeToParse(const char* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes > kMaxDocumentBytes)
        return false;

    int depth = 0;
    size_t i = 0;
    while (i < numBytes)
    {
        if (utf8[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsWithAt(utf8, numBytes, i, "<!--"))
            i = skipPast(utf8, numBytes, i + 4, "-->");
        else if (startsWithAt(utf8, numBytes, i, "<![CDATA["))
            i = skipPast(utf8, numBytes, i + 9, "]]>");
        else if (startsWithAt(utf8, numBytes, i, "<?"))
            i = skipPast(utf8, numBytes, i + 2, "?>");
        else if (startsWithAt(utf8, numBytes, i, "<!"))
            return false; // DOCTYPE, ENTITY and every other declaration
        else
        {
            const auto end = findTagEnd(utf8, numBytes, i + 1);
            if (end >= numBytes)
                return false; // unterminated tag: not a document we can use
            if (utf8[i + 1] == '/')
                depth = juce::jmax(0, depth - 1);
            else if (utf8[end - 1] != '/' && ++depth > kMaxNestingDepth)
                return false;
            i = end + 1;
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> SafeXmlReader::parse(const juce::String& text)
{
    const auto numBytes = text.getNumBytesAsUTF8();
    if (!isSafeToParse(text.toRawUTF8(), numBytes))
        return {};
    return juce::parseXML(text);
}

std::unique_ptr<juce::XmlElement> SafeXmlReader::parseBinaryBlob(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != kBinaryXmlMagic)
        return {};

    const auto storedLength = (int)juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
    if (storedLength <= 0)
        return {};

    const auto textLength = (size_t)juce::jmin(sizeInBytes - 8, storedLength);
    const auto* text = static_cast<const char*>(data) + 8;
    if (!isSafeToParse(text, textLength))
        return {};
    return juce::parseXML(juce::String::fromUTF8(text, (int)textLength));
}

#if !JUCE_WINDOWS
std::optional<juce::String> SafeXmlReader::readSmallRegularFile(const juce::File& file)
{
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; the type is then checked
    // on the open descriptor, so a file swapped after a path check can't slip through.
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;

    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return std::nullopt;
    }

    // Read in chunks up to one byte past the limit, so a huge file costs no more than the limit.
    juce::MemoryOutputStream contents;
    char chunk[16384];
    size_t total = 0;
    while (total <= kMaxDocumentBytes)
    {
        const auto wanted = juce::jmin(sizeof(chunk), kMaxDocumentBytes + 1 - total);
        const auto got = ::read(fd, chunk, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        contents.write(chunk, (size_t)got);
        total += (size_t)got;
    }
    ::close(fd);

    if (total > kMaxDocumentBytes)
        return std::nullopt;
    return juce::String::createStringFromData(contents.getData(), (int)contents.getDataSize());
}
#else
std::optional<juce::String> SafeXmlReader::readSmallRegularFile(const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > (juce::int64)kMaxDocumentBytes)
        return std::nullopt;
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return std::nullopt;
    juce::MemoryBlock contents;
    stream.readIntoMemoryBlock(contents, (juce::ssize_t)kMaxDocumentBytes + 1);
    if (contents.getSize() > kMaxDocumentBytes)
        return std::nullopt;
    return juce::String::createStringFromData(contents.getData(), (int)contents.getSize());
}
#endif
} // namespace SorvantaPresets
