// The state blob as a host sees it: restored and saved through the built VST3 and LV2, and corrupted
// chunks fed to the plug-in wrappers.
#include "host/HostedPlugin.h"

#include <gtest/gtest.h>

using hosted::Format;

namespace
{
// Marker at the end of the corrupted VST3 chunks below, after a zero int64 and the size field
// under test.
constexpr const char* kPrivateDataMagic = "JUCEPrivateData";

// Builds a plug-in blob: a four-byte tag, the XML's UTF-8 byte count as a little-endian int, the
// text, then one zero byte, so 100 bytes of XML give a 109-byte blob that pluginBlobXml reads back
// from offset 8.
juce::MemoryBlock stateBlob(const juce::String& xml)
{
    juce::MemoryOutputStream out;
    out.write("VC2!", 4);
    out.writeInt((int)xml.getNumBytesAsUTF8());
    out.write(xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte(0);
    return out.getMemoryBlock();
}

// Plug-in XML with an A and a B slot, each setting band2Gain in dB and tiltGain; activeSlot names
// the slot the live parameters should follow.
juce::String twoSlotState(float gainA, float gainB, const char* activeSlot)
{
    auto slot = [](float gain)
    {
        return "<PARAMETERS><PARAM id=\"band2Gain\" value=\"" + juce::String(gain) +
               "\"/><PARAM id=\"tiltGain\" value=\"1.0\"/></PARAMETERS>";
    };
    return "<SorvantaHostState schemaVersion=\"1\" activeSlot=\"" + juce::String(activeSlot) +
           "\"><ABSlotA>" + slot(gainA) + "</ABSlotA><ABSlotB>" + slot(gainB) +
           "</ABSlotB></SorvantaHostState>";
}

// The framework's VST3 host keeps the component's chunk base64-encoded in its own XML wrapper.
juce::MemoryBlock vst3HostState(const juce::MemoryBlock& componentChunk)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(componentChunk.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary(state, result);
    return result;
}

juce::MemoryBlock vst3ComponentChunk(const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock chunk;
    const auto* bytes = static_cast<const char*>(hostState.getData());
    // copyXmlToBinary puts an 8-byte header before the XML text and a zero byte after it, hence
    // offset 8 and 9 bytes fewer than the block.
    const auto xml =
        juce::XmlDocument::parse(juce::String::fromUTF8(bytes + 8, (int)hostState.getSize() - 9));
    // Unparsable XML or no IComponent leaves the chunk empty.
    if (xml != nullptr)
        if (auto* component = xml->getChildByName("IComponent"))
            chunk.fromBase64Encoding(component->getAllSubText());
    return chunk;
}

// The framework's LV2 host stores a Turtle document; the plug-in's state is one string in it,
// "<byte count>.<base64>", the only quoted token of that shape.
juce::Range<int> lv2StateStringRange(const juce::String& turtle)
{
    // Walks quoted tokens pair by pair; a match needs digits before a dot and at least eight
    // characters after it, and the range excludes the quotes, or is empty when nothing matches.
    for (int quote = turtle.indexOfChar('"'); quote >= 0; quote = turtle.indexOfChar(quote + 1, '"'))
    {
        const int end = turtle.indexOfChar(quote + 1, '"');
        if (end < 0)
            break;
        const auto token = turtle.substring(quote + 1, end);
        const int dot = token.indexOfChar('.');
        if (dot > 0 && token.substring(0, dot).containsOnly("0123456789") && token.length() > dot + 8)
            return {quote + 1, end};
        // Steps past the closing quote so the next search does not take it for an opening one.
        quote = end;
    }
    return {};
}

juce::String pluginBlobXml(Format format, const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock blob;
    if (format == Format::vst3)
    {
        blob = vst3ComponentChunk(hostState);
    }
    else
    {
        const auto turtle = hostState.toString();
        // The whole state string is decoded, byte count included, since fromBase64Encoding reads
        // the count in front of the dot.
        blob.fromBase64Encoding(
            turtle.substring(lv2StateStringRange(turtle).getStart(), lv2StateStringRange(turtle).getEnd()));
    }
    // No bytes past the 8-byte header gives an empty string, which XmlDocument::parse turns into
    // null for the callers' ASSERT_NE.
    if (blob.getSize() <= 8)
        return {};
    // Capped at the bytes present: a 109-byte blob with a count of 100 reads min(100, 101) = 100
    // bytes, leaving out the trailing zero.
    const auto length = (int)juce::ByteOrder::littleEndianInt(static_cast<const char*>(blob.getData()) + 4);
    return juce::String::fromUTF8(static_cast<const char*>(blob.getData()) + 8,
                                  juce::jmin(length, (int)blob.getSize() - 8));
}

void prepare(juce::AudioPluginInstance& plugin)
{
    plugin.setRateAndBufferSizeDetails(48000.0, 512);
    plugin.prepareToPlay(48000.0, 512);
    // Anything posted to the message thread while preparing is handled before the test touches
    // state.
    hosted::pumpMessages();
}

// Sets the host state, then runs one block: LV2 reports restored values to the host from a run call.
void setHostState(juce::AudioPluginInstance& plugin, const void* data, int size)
{
    plugin.setStateInformation(data, size);
    juce::AudioBuffer<float> block(2, 512);
    // Silence: the block only makes the plug-in run, and the pump afterwards lets changes sent
    // through the message thread arrive before values are read.
    block.clear();
    juce::MidiBuffer midi;
    plugin.processBlock(block, midi);
    hosted::pumpMessages();
}

// Each parameterised test gets a fresh, prepared instance of one format; a failed load stops it in
// SetUp.
struct HostStateTest : ::testing::TestWithParam<Format>
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    void SetUp() override
    {
        plugin = hosted::load(GetParam());
        ASSERT_NE(plugin, nullptr);
        prepare(*plugin);
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock state;
        plugin->getStateInformation(state);
        return state;
    }

    void restore(const juce::MemoryBlock& state)
    {
        setHostState(*plugin, state.getData(), (int)state.getSize());
    }

    // A host state that hands the plug-in `blob` as its own chunk.
    juce::MemoryBlock hostStateFor(const juce::MemoryBlock& blob)
    {
        if (GetParam() == Format::vst3)
            return vst3HostState(blob);
        // toBase64Encoding already writes the <byte count>.<base64> shape, so it replaces the
        // state string as is.
        return lv2HostStateWithString(blob.toBase64Encoding());
    }

    juce::MemoryBlock lv2HostStateWithString(const juce::String& stateString)
    {
        // Starts from the instance's own saved Turtle so all but the state string is the
        // wrapper's; EXPECT, since gtest's fatal assertions need a void function.
        const auto turtle = save().toString();
        const auto range = lv2StateStringRange(turtle);
        EXPECT_FALSE(range.isEmpty()) << turtle;
        const auto replaced = turtle.replaceSection(range.getStart(), range.getLength(), stateString);
        return juce::MemoryBlock(replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    }

    float band2Gain()
    {
        auto* parameter = hosted::parameterNamed(*plugin, "Band 2 Gain");
        // Maps the normalised value linearly onto -18 to +18 dB, so 0.75 reads as 9 dB; -1000 for
        // a missing parameter fails every tolerance.
        return parameter != nullptr ? juce::jmap(parameter->getValue(), -18.0f, 18.0f) : -1000.0f;
    }
};
} // namespace

TEST_P(HostStateTest, RestoresAndSavesBothSlots)
{
    // Slot A holds 6 dB and slot B -9 dB with B active, so the live gain must show B's value.
    restore(hostStateFor(stateBlob(twoSlotState(6.0f, -9.0f, "B"))));
    EXPECT_NEAR(band2Gain(), -9.0f, 0.01f);

    const auto saved = juce::XmlDocument::parse(pluginBlobXml(GetParam(), save()));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getTagName(), "SorvantaHostState");
    EXPECT_EQ(saved->getStringAttribute("activeSlot"), "B");
    auto slotGain = [&](const char* slot)
    {
        auto* parameters = saved->getChildByName(slot)->getChildByName("PARAMETERS");
        for (auto* p : parameters->getChildWithTagNameIterator("PARAM"))
            if (p->getStringAttribute("id") == "band2Gain")
                return (float)p->getDoubleAttribute("value");
        return -1000.0f;
    };
    EXPECT_NEAR(slotGain("ABSlotA"), 6.0f, 1e-4f);
    EXPECT_NEAR(slotGain("ABSlotB"), -9.0f, 1e-4f);

    // And the saved host state brings the same into a fresh instance.
    const auto hostState = save();
    // Replacing the pointer destroys the first instance, so only the saved bytes carry the state
    // over.
    plugin = hosted::load(GetParam());
    ASSERT_NE(plugin, nullptr);
    prepare(*plugin);
    restore(hostState);
    EXPECT_NEAR(band2Gain(), -9.0f, 0.01f);
    EXPECT_NE(pluginBlobXml(GetParam(), save()).indexOf("activeSlot=\"B\""), -1);
}

TEST_P(HostStateTest, HostileBlobsChangeNothing)
{
    restore(hostStateFor(stateBlob(twoSlotState(3.0f, -3.0f, "A"))));
    ASSERT_NEAR(band2Gain(), 3.0f, 0.01f);

    std::string deepText;
    // 100,000 opening tags and no closing ones.
    for (int i = 0; i < 100000; ++i)
        deepText += "<e>";
    const juce::String deep(deepText);
    const juce::String entities = "<!DOCTYPE r [<!ENTITY a \"&b;&b;\"><!ENTITY b \"&a;&a;\">]>"
                                  "<PARAMETERS><PARAM id=\"band2Gain\" value=\"&a;\"/></PARAMETERS>";
    for (const auto& text : {deep, entities, juce::String("<SorvantaHostState/>")})
    {
        restore(hostStateFor(stateBlob(text)));
        EXPECT_NEAR(band2Gain(), 3.0f, 0.01f);
    }
}

// An oversized private-data size field at the end of a VST3 chunk made the wrapper hand the plug-in
// a length far past the data.
TEST(HostStateVst3, CorruptedPrivateDataSizeIsRefused)
{
    auto plugin = hosted::load(Format::vst3);
    ASSERT_NE(plugin, nullptr);
    prepare(*plugin);
    const auto valid = stateBlob(twoSlotState(3.0f, 0.0f, "A"));
    auto state = vst3HostState(valid);
    setHostState(*plugin, state.getData(), (int)state.getSize());
    auto* gain = hosted::parameterNamed(*plugin, "Band 2 Gain");
    ASSERT_NE(gain, nullptr);
    const float before = gain->getValue();

    // A well-formed blob with another gain, so a size that lets it through changes the parameter.
    const auto other = stateBlob(twoSlotState(-12.0f, 0.0f, "A"));
    // Bytes in the whole corrupted chunk: blob, two int64 fields and the 15-character marker; a
    // 300-byte blob gives 331, so chunkSize - 23 is 308 and chunkSize - 31 - 0x7fffffff wraps
    // around below zero to near 2^64.
    const auto chunkSize = (juce::uint64)other.getSize() + 8 + 8 + std::strlen(kPrivateDataMagic);
    for (const juce::uint64 privateSize :
         {chunkSize, chunkSize - 23, (juce::uint64)1 << 40, ~(juce::uint64)0, chunkSize - 31 - 0x7fffffffULL})
    {
        SCOPED_TRACE(privateSize);
        juce::MemoryOutputStream chunk;
        chunk.write(other.getData(), other.getSize());
        chunk.writeInt64(0);
        chunk.writeInt64((juce::int64)privateSize);
        // Writes the marker's characters without a terminator, matching the strlen in chunkSize.
        chunk << kPrivateDataMagic;
        const auto corrupted = vst3HostState(chunk.getMemoryBlock());
        setHostState(*plugin, corrupted.getData(), (int)corrupted.getSize());
        // The exact normalised value from the valid restore must survive every size.
        EXPECT_FLOAT_EQ(gain->getValue(), before);
    }
}

// A negative or oversized byte count in front of the LV2 state string made the wrapper abort the host
// with bad_alloc (or claim gigabytes) before the plug-in saw anything.
TEST(HostStateLv2, CorruptedStateStringIsRefused)
{
    auto plugin = hosted::load(Format::lv2);
    ASSERT_NE(plugin, nullptr);
    prepare(*plugin);
    juce::MemoryBlock saved;
    plugin->getStateInformation(saved);
    const auto turtle = saved.toString();
    const auto range = lv2StateStringRange(turtle);
    ASSERT_FALSE(range.isEmpty()) << turtle;

    const auto encoded = stateBlob(twoSlotState(-12.0f, 0.0f, "A")).toBase64Encoding();
    // The encoded blob reads <byte count>.<base64>; keeping only the part after the dot lets each
    // prefix below become the count.
    const auto payload = encoded.fromFirstOccurrenceOf(".", false, false);
    auto* gain = hosted::parameterNamed(*plugin, "Band 2 Gain");
    ASSERT_NE(gain, nullptr);
    const float before = gain->getValue();

    // Counts that are negative, carry a plus sign, exceed an int or far exceed the payload, each
    // before a payload that would set -12 dB.
    for (const juce::String prefix : {"-5", "-2147483648", "4000000000", "99999999999999", "1000000", "+12"})
    {
        SCOPED_TRACE(prefix);
        const auto text = turtle.replaceSection(range.getStart(), range.getLength(), prefix + "." + payload);
        setHostState(*plugin, text.toRawUTF8(), (int)text.getNumBytesAsUTF8());
        EXPECT_FLOAT_EQ(gain->getValue(), before);
    }
}

// Runs each HostStateTest for VST3 and LV2, named by formatName.
INSTANTIATE_TEST_SUITE_P(Formats, HostStateTest, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& info) { return std::string(hosted::formatName(info.param)); });
