/*
 * Tests how SorvantaAudioProcessor saves and restores its host state. The blob is a binary
 * wrapper: a four-byte magic, a 32-bit little-endian text length, the UTF-8 text and a trailing
 * zero. The text is one line of XML that holds both A/B slots and names the live one. Helpers
 * build such blobs from hand-written text, or read the text back out. The fixture saves, restores
 * and toggles through the processor's own calls. The tests cover round trips, accepted variants,
 * rejected blobs that must leave the saved state byte for byte unchanged, a restore during a
 * queued switch, and state calls made from another thread.
 */
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testhelpers;

namespace
{
// A non-negative declaredLength is written in place of the real UTF-8 byte count, so a test can
// build a header that disagrees with its text. The value is cast to int, so -5 & 0xffffffff is
// written as the 32-bit pattern of -5.
juce::MemoryBlock blobWithText(const juce::String& text, juce::int64 declaredLength = -1)
{
    juce::MemoryOutputStream out;
    out.write("VC2!", 4);
    const auto bytes = text.getNumBytesAsUTF8();
    out.writeInt((int)(declaredLength >= 0 ? declaredLength : (juce::int64)bytes));
    out.write(text.toRawUTF8(), bytes);
    out.writeByte(0);
    return out.getMemoryBlock();
}

// Skips the 4 magic bytes and the 4 length bytes and drops the trailing zero, so a blob of n bytes
// yields n - 9 bytes of text; the expectation flags a blob too short to hold any.
juce::String blobText(const juce::MemoryBlock& blob)
{
    EXPECT_GT(blob.getSize(), 9u);
    return juce::String::fromUTF8(static_cast<const char*>(blob.getData()) + 8, (int)blob.getSize() - 9);
}

std::unique_ptr<juce::XmlElement> blobXml(const juce::MemoryBlock& blob)
{
    return juce::XmlDocument::parse(blobText(blob));
}

juce::String paramsXml(const juce::String& body, const juce::String& tag = "PARAMETERS")
{
    return "<" + tag + ">" + body + "</" + tag + ">";
}

juce::String param(const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

// rootAttributes goes in after schemaVersion, so a case can add an activeSlot of its choosing or
// leave it out.
juce::String hostState(const juce::String& slotA, const juce::String& slotB,
                       const juce::String& rootAttributes)
{
    return "<SorvantaHostState schemaVersion=\"1\" " + rootAttributes + "><ABSlotA>" + slotA +
           "</ABSlotA><ABSlotB>" + slotB + "</ABSlotB></SorvantaHostState>";
}

struct StateFixture : ::testing::Test
{
    // Held by pointer so a test can replace it with a fresh processor, which drops both slots and
    // the undo history.
    std::unique_ptr<SorvantaAudioProcessor> processor = std::make_unique<SorvantaAudioProcessor>();

    void set(const juce::String& id, float plain) { setParameter(*processor, id, plain); }

    float value(const juce::String& id) { return processor->apvts.getRawParameterValue(id)->load(); }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock blob;
        processor->getStateInformation(blob);
        return blob;
    }

    void restore(const juce::MemoryBlock& blob)
    {
        processor->setStateInformation(blob.getData(), (int)blob.getSize());
    }

    void restoreText(const juce::String& text) { restore(blobWithText(text)); }

    // Unprepared, the switch runs at once: no audio is waiting to be faded.
    void toggle() { ASSERT_TRUE(processor->toggleABCompare()); }
};
} // namespace

TEST_F(StateFixture, BlobIsTheFrameworkWrapperAroundOneLineOfXml)
{
    const auto blob = save();
    const auto* bytes = static_cast<const unsigned char*>(blob.getData());
    ASSERT_EQ(juce::String::fromUTF8((const char*)bytes, 4), "VC2!");
    // The length field covers the text alone: the total size minus 4 magic bytes, 4 length bytes
    // and 1 trailing zero.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), (juce::uint32)blob.getSize() - 9);
    EXPECT_EQ(bytes[blob.getSize() - 1], 0);

    const auto text = blobText(blob);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SorvantaHostState "
                                "schemaVersion=\"1\" activeSlot=\"A\"><ABSlotA><PARAMETERS>"));
    EXPECT_FALSE(text.containsChar('\n'));
}

TEST_F(StateFixture, RoundTripKeepsBothSlotsAndTheLiveOne)
{
    set("band2Gain", 4.0f);
    toggle(); // B live, A keeps +4 dB
    set("band2Gain", -6.0f);
    set("tiltGain", 1.5f);
    const auto blob = save();

    const auto xml = blobXml(blob);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("activeSlot"), "B");

    // A fresh processor shows that the blob by itself carries both slots and which one is live.
    processor = std::make_unique<SorvantaAudioProcessor>();
    restore(blob);
    EXPECT_FALSE(processor->activeSlotIsA.load());
    EXPECT_FLOAT_EQ(value("band2Gain"), -6.0f);
    EXPECT_FLOAT_EQ(value("tiltGain"), 1.5f);

    toggle();
    EXPECT_TRUE(processor->activeSlotIsA.load());
    EXPECT_FLOAT_EQ(value("band2Gain"), 4.0f);
    // Slot A was stored before tiltGain changed, so switching back brings 0 dB.
    EXPECT_FLOAT_EQ(value("tiltGain"), 0.0f);
}

TEST_F(StateFixture, ToggleSwapsSlotsKeepsEditsAndClearsUndo)
{
    set("band3Gain", 2.0f);
    toggle();
    // B was never edited, so band3Gain reads 0 there rather than A's 2 dB.
    EXPECT_FLOAT_EQ(value("band3Gain"), 0.0f);
    set("band3Gain", -3.0f);

    processor->apvts.getParameter("band4Gain")->beginChangeGesture();
    set("band4Gain", 1.0f);
    processor->apvts.getParameter("band4Gain")->endChangeGesture();
    // copyState writes the parameter values into the tree at once, so the gesture reaches the undo
    // history without waiting for the tree's own timer.
    processor->apvts.copyState();
    ASSERT_TRUE(processor->undoManager.canUndo());

    toggle();
    // Switching clears the history, so undo cannot reach an edit made while the other slot was
    // live.
    EXPECT_FALSE(processor->undoManager.canUndo());
    EXPECT_FLOAT_EQ(value("band3Gain"), 2.0f);
    EXPECT_FLOAT_EQ(value("band4Gain"), 0.0f);
    toggle();
    EXPECT_FLOAT_EQ(value("band3Gain"), -3.0f);
    // The band4Gain edit made inside a gesture survives both switches even though its undo entry
    // is gone.
    EXPECT_FLOAT_EQ(value("band4Gain"), 1.0f);
}

TEST_F(StateFixture, AcceptedBlobTable)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool slotAIsLive;
        float liveGain, storedGain;
    };
    const auto a = paramsXml(param("band1Gain", "3.0"));
    const auto b = paramsXml(param("band1Gain", "-5.0"));
    // Only an exact "B" makes B live; a missing or lower-case value leaves A live. The root and
    // parameter-tree tags match in any case, and a non-parameter child before the tree is skipped.
    // A bare legacy tree fills both slots, so the toggle finds the same 3 dB.
    const Case cases[] = {
        {"B live", hostState(a, b, "activeSlot=\"B\""), false, -5.0f, 3.0f},
        {"activeSlot missing", hostState(a, b, ""), true, 3.0f, -5.0f},
        {"activeSlot lower case b", hostState(a, b, "activeSlot=\"b\""), true, 3.0f, -5.0f},
        {"root in other case", hostState(a, b, "").replace("SorvantaHostState", "sorvantaHOSTstate"), true,
         3.0f, -5.0f},
        {"slot tree tag in other case", hostState(paramsXml(param("band1Gain", "3.0"), "Parameters"), b, ""),
         true, 3.0f, -5.0f},
        {"non-parameter slot child skipped", hostState("<Junk/>" + a, b, ""), true, 3.0f, -5.0f},
        {"legacy bare tree", a, true, 3.0f, 3.0f},
        {"legacy bare tree, any case", paramsXml(param("band1Gain", "3.0"), "parameters"), true, 3.0f, 3.0f},
    };
    // Each case starts from a fresh processor whose live value of 9 dB the restore must replace.
    // liveGain is read right after the restore, and storedGain after one toggle.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor = std::make_unique<SorvantaAudioProcessor>();
        set("band1Gain", 9.0f);
        restoreText(c.text);
        EXPECT_EQ(processor->activeSlotIsA.load(), c.slotAIsLive);
        EXPECT_FLOAT_EQ(value("band1Gain"), c.liveGain);
        // Whatever case the tag had in the text, the live tree ends up typed PARAMETERS.
        EXPECT_EQ(processor->apvts.state.getType().toString(), "PARAMETERS");
        toggle();
        EXPECT_FLOAT_EQ(value("band1Gain"), c.storedGain);
    }
}

// Values that read as NaN or infinity count as absent: the parameter takes its default.
TEST_F(StateFixture, NonFiniteStoredValuesReadAsAbsent)
{
    // 1e400 and 1e39 lie beyond the float range, so like the spelled-out forms they read as
    // non-finite. The parameter then falls back to its default of 150 Hz rather than keeping the
    // earlier 300.
    for (const char* stored : {"nan", "NaN", "inf", "-inf", "1e400", "-1e400", "1e39"})
    {
        SCOPED_TRACE(stored);
        processor = std::make_unique<SorvantaAudioProcessor>();
        set("band2Freq", 300.0f);
        restoreText(hostState(paramsXml(param("band2Freq", stored) + param("band2Gain", "2.0")),
                              paramsXml(""), "activeSlot=\"A\""));
        EXPECT_FLOAT_EQ(value("band2Freq"), 150.0f);
        // The finite band2Gain beside it still loads, so one bad value does not reject the whole
        // slot.
        EXPECT_FLOAT_EQ(value("band2Gain"), 2.0f);
        EXPECT_TRUE(std::isfinite(processor->apvts.getParameter("band2Freq")->getValue()));
    }
}

TEST_F(StateFixture, HostileBlobsLeaveEverythingUnchanged)
{
    const auto valid =
        hostState(paramsXml(param("band1Gain", "3.0")), paramsXml(param("band1Gain", "1.0")), "");

    // 100000 opening tags with no closing tags.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<e>";
    // Each entity repeats the one before it ten times, so expanding the value would give a
    // thousand copies of the base text.
    const juce::String entityBomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
                                    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                                    "<PARAMETERS><PARAM id=\"band1Gain\" value=\"&c;\"/></PARAMETERS>";
    const juce::String recursiveEntities = "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>"
                                           "<PARAMETERS><PARAM id=\"x\" value=\"&a;\"/></PARAMETERS>";
    // Repeats one PARAM until the text passes 1,100,000 characters.
    std::string huge = "<PARAMETERS>";
    while (huge.size() < 1100000)
        huge += param("band1Gain", "2.0").toStdString();
    huge += "</PARAMETERS>";

    const auto validBlob = blobWithText(valid);
    // Half of a valid blob, and below, a valid blob with its first magic byte changed.
    const juce::MemoryBlock truncated(validBlob.getData(), validBlob.getSize() / 2);
    juce::MemoryBlock wrongMagic(validBlob);
    static_cast<char*>(wrongMagic.getData())[0] = 'X';

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
    };
    const Case cases[] = {
        {"empty", {}},
        {"header only", juce::MemoryBlock(validBlob.getData(), 8)},
        {"truncated", truncated},
        {"wrong magic", wrongMagic},
        {"zero length", blobWithText(valid, 0)},
        {"negative length", blobWithText(valid, -5 & 0xffffffff)},
        {"huge length over truncated text", blobWithText(valid.substring(0, 60), 0x7fffffff)},
        {"not XML", blobWithText("this is not xml at all")},
        {"binary garbage", blobWithText(juce::String::fromUTF8("\xff\xfe\x01\x02<<<>>>"))},
        {"other root", blobWithText("<SorvantaPreset schemaVersion=\"1\"/>")},
        {"slot names in other case", blobWithText(valid.replace("ABSlotA", "abslota"))},
        {"slot B missing",
         blobWithText("<SorvantaHostState><ABSlotA>" + paramsXml("") + "</ABSlotA></SorvantaHostState>")},
        {"slot B empty", blobWithText(hostState(paramsXml(param("band1Gain", "3.0")), "", ""))},
        {"slot holds another tree", blobWithText(hostState(paramsXml(""), "<SorvantaPreset/>", ""))},
        {"entity bomb", blobWithText(entityBomb)},
        {"recursive entities", blobWithText(recursiveEntities)},
        {"deep nesting", blobWithText(juce::String(deep))},
        {"oversized", blobWithText(juce::String(huge))},
    };

    set("band1Gain", 7.0f);
    // The state to keep: slot A stores 7 dB, and slot B is live at -7 dB.
    toggle();
    set("band1Gain", -7.0f);
    const auto before = save();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor->setStateInformation(c.blob.getData(), (int)c.blob.getSize());
        // Comparing whole saved blobs checks both slots and the live choice in one step.
        EXPECT_EQ(save(), before);
    }
    // A null pointer with size zero must be rejected the same way.
    processor->setStateInformation(nullptr, 0);
    EXPECT_EQ(save(), before);
}

// A restore replaces the state a queued switch or recall was asked against, so the queued change goes.
TEST_F(StateFixture, RestoreCancelsAQueuedChange)
{
    // Once prepared, the switch waits for the audio to fade instead of running at once.
    processor->setRateAndBufferSizeDetails(48000.0, 512);
    processor->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    processInBlocks(*processor, buffer, 512);

    set("band1Gain", 3.0f);
    // The switch is only queued here; the restore below arrives before any block lets it finish.
    ASSERT_TRUE(processor->toggleABCompare());
    restoreText(hostState(paramsXml(param("band1Gain", "-2.0")), paramsXml(""), ""));

    // Six blocks of constant 0.5, with message pumping in between, give any queued work time to
    // run. By the last block the final sample is back at 0.5, so no fade holds the output down.
    for (int i = 0; i < 6; ++i)
    {
        juce::AudioBuffer<float> block(2, 512);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(block.getWritePointer(c), 0.5f, 512);
        processInBlocks(*processor, block, 512);
        pumpMessages(5);
        if (i == 5)
        {
            EXPECT_FLOAT_EQ(block.getSample(0, 511), 0.5f) << "the output is released";
        }
    }
    // A is still live and the restored value stands, so the queued switch did not run after the
    // restore; a new switch is then accepted.
    EXPECT_TRUE(processor->activeSlotIsA.load());
    EXPECT_FLOAT_EQ(value("band1Gain"), -2.0f);
    EXPECT_TRUE(processor->toggleABCompare());
}

TEST_F(StateFixture, StoredSlotIdentityFollowsRenameAndDelete)
{
    // A slot tree that carries only a preset identity and an old display name.
    auto slotWithIdentity = [](const juce::String& origin, const juce::String& key)
    {
        return "<PARAMETERS currentPresetOrigin=\"" + origin + "\" currentPresetKey=\"" + key +
               "\" currentPresetDisplayName=\"Old\"/>";
    };
    // Reads back the first child of saved slot B, the inactive one, since each restore here leaves
    // A live.
    auto storedSlot = [this]
    {
        const auto xml = blobXml(save());
        return std::make_unique<juce::XmlElement>(*xml->getChildByName("ABSlotB")->getChildElement(0));
    };

    struct Case
    {
        const char* name;
        juce::String origin, key, newKey;
        juce::String expectedOrigin, expectedKey, expectedName;
    };
    // Only a user preset whose key matches the old key changes. A new key renames it and takes the
    // new display name. An empty key sets all three attributes to empty strings but keeps them
    // present. Another key, or a factory origin with the same key, leaves the slot as it was.
    const Case cases[] = {
        {"rename", "user", "Old.sorvantapreset", "New.sorvantapreset", "user", "New.sorvantapreset", "New"},
        {"delete", "user", "Old.sorvantapreset", "", "", "", ""},
        {"other preset untouched", "user", "Other.sorvantapreset", "", "user", "Other.sorvantapreset", "Old"},
        {"factory with the same key untouched", "factory", "Old.sorvantapreset", "", "factory",
         "Old.sorvantapreset", "Old"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        restoreText(hostState(paramsXml(""), slotWithIdentity(c.origin, c.key), ""));
        processor->fixUpInactiveABSlotIdentity("user", "Old.sorvantapreset", c.newKey,
                                               c.newKey.isEmpty() ? "" : "New");
        const auto slot = storedSlot();
        EXPECT_TRUE(slot->hasAttribute("currentPresetOrigin"));
        EXPECT_EQ(slot->getStringAttribute("currentPresetOrigin"), c.expectedOrigin);
        EXPECT_EQ(slot->getStringAttribute("currentPresetKey"), c.expectedKey);
        EXPECT_EQ(slot->getStringAttribute("currentPresetDisplayName"), c.expectedName);
        EXPECT_EQ(processor->apvts.state.getProperty("currentPresetKey").toString(), "")
            << "the live state is not touched";
    }
}

// The plug-in wrappers call the state functions on the host's thread while the message thread runs
// the A/B switch: neither may see the other's half-done work.
TEST_F(StateFixture, StateCallsFromAnotherThreadDoNotRaceTheSwitch)
{
    set("band1Gain", 4.0f);
    const auto blob = save();
    std::atomic<bool> done{false};
    // The host thread saves and restores 300 times in turn while this thread keeps toggling until
    // it is done.
    std::thread host(
        [&]
        {
            for (int i = 0; i < 300; ++i)
            {
                juce::MemoryBlock saved;
                processor->getStateInformation(saved);
                processor->setStateInformation(blob.getData(), (int)blob.getSize());
            }
            done = true;
        });
    // The toggle's result is ignored; what matters is that the calls interleave.
    while (!done)
        processor->toggleABCompare();
    host.join();

    // A final restore after join must still apply the blob's value.
    restore(blob);
    EXPECT_FLOAT_EQ(value("band1Gain"), 4.0f);
}
