/*
 * Pins the rules of the preset format helpers: which parameter IDs a preset carries and in what
 * order, how a default parameter tree is built from the layout alone, which live values are copied
 * into a tree, how a parsed root is classed as modern or legacy, when metadata is read, how a
 * stored value is parsed and how origin texts map both ways. Each document is parsed through the
 * local xml helper, so a text the reader refuses is reported at the parse and names that text.
 */
#include "presets/PresetFormat.h"
#include "presets/SafeXmlReader.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

using namespace SorvantaPresets;

namespace
{
// The EXPECT only records the failure and the pointer is returned even when null, so a caller that
// must not go on with a null root asserts on it again.
std::unique_ptr<juce::XmlElement> xml(const juce::String& text)
{
    auto element = SafeXmlReader::parse(text);
    EXPECT_NE(element, nullptr) << text;
    return element;
}

// getChildWithProperty gives an invalid ValueTree when no child has that id, and the preserve test
// relies on that to see that no child was created.
juce::ValueTree childFor(const juce::ValueTree& tree, const juce::String& id)
{
    return tree.getChildWithProperty("id", id);
}
} // namespace

// The indices pin the order as well as the count: the band parameters come first, ending with
// band6Audition at index 33, then contour at 39, outputTrim at 40 and autoGain last at 43. The
// four display and bypass IDs must not be in the list at all.
TEST(PresetFormat, EligibleParametersAreTheFortyFourPresetParametersInOrder)
{
    SorvantaAudioProcessor processor;
    const auto ids = getPresetEligibleParameterIDs(processor);
    ASSERT_EQ(ids.size(), 44);
    EXPECT_EQ(ids[0], "band1Type");
    EXPECT_EQ(ids[33], "band6Audition");
    EXPECT_EQ(ids[39], "contour");
    EXPECT_EQ(ids[40], "outputTrim");
    EXPECT_EQ(ids[43], "autoGain");
    for (const auto* excluded : {"bypass", "analyzerMode", "analyzerOpacity", "analyzerPeakHoldMode"})
        EXPECT_FALSE(ids.contains(excluded)) << excluded;
    EXPECT_FALSE(isExcludedParameterID("Bypass")); // exact comparison
}

// band4Freq is moved on the live processor first, so the 1500 Hz read from the tree, and the
// untouched live 0.9 at the end, show that the tree comes from the layout alone.
TEST(PresetFormat, FreshDefaultTreeHoldsEveryParameterAtItsDefaultAndLeavesTheLiveProcessorAlone)
{
    SorvantaAudioProcessor processor;
    processor.apvts.getParameter("band4Freq")->setValueNotifyingHost(0.9f);

    const auto tree = buildFreshDefaultParameterTree(SorvantaParams::createParameterLayout());
    EXPECT_TRUE(tree.hasType("PARAMETERS"));
    // 48 children are the 44 preset parameters plus the four excluded ones, each held at its
    // default.
    EXPECT_EQ(tree.getNumChildren(), 48);
    EXPECT_NEAR((double)childFor(tree, "band4Freq")["value"], 1500.0, 1e-3);
    EXPECT_NEAR((double)childFor(tree, "band1Slope")["value"], 3.0, 0.0);
    EXPECT_NEAR((double)childFor(tree, "analyzerMode")["value"], 3.0, 0.0);
    EXPECT_NEAR((double)childFor(tree, "analyzerOpacity")["value"], 0.15, 1e-6);
    EXPECT_NEAR((double)childFor(tree, "tooltipsEnabled")["value"], 1.0, 0.0);
    EXPECT_FLOAT_EQ(processor.apvts.getParameter("band4Freq")->getValue(), 0.9f);
}

// bypass, analyzerOpacity and band2Gain are all moved on the live side. Only the first two reach
// the tree, so band2Gain keeps the tree's default of 0.
TEST(PresetFormat, PreservingExcludedValuesCopiesOnlyTheFourLiveValues)
{
    SorvantaAudioProcessor processor;
    auto* bypass = processor.apvts.getParameter("bypass");
    bypass->setValueNotifyingHost(1.0f);
    processor.apvts.getParameter("analyzerOpacity")->setValueNotifyingHost(0.5f);
    processor.apvts.getParameter("band2Gain")->setValueNotifyingHost(1.0f);

    auto tree = buildFreshDefaultParameterTree(SorvantaParams::createParameterLayout());
    tree.removeChild(childFor(tree, "analyzerMode"), nullptr);
    preserveExcludedParameterValues(processor, processor.apvts, tree);

    EXPECT_EQ((double)childFor(tree, "bypass")["value"], 1.0);
    EXPECT_NEAR((double)childFor(tree, "analyzerOpacity")["value"], 0.5, 1e-6);
    EXPECT_EQ((double)childFor(tree, "band2Gain")["value"], 0.0);
    EXPECT_FALSE(childFor(tree, "analyzerMode").isValid()); // a missing child is not created
}

// Modern needs a root named SorvantaPreset in any letter case and an attribute spelled exactly
// schemaVersion whose text reads as 1. "+1", "01", "1.5" and "  1" pass, while "2", "0", empty,
// "x1" and a missing attribute fail. Legacy needs a PARAMETERS root in any case that holds a
// PARAM. An empty PARAMETERS counts as neither, and so does an unknown root, even one that has a
// schemaVersion of 1.
TEST(PresetFormat, DocumentKindsFollowTheReadingRules)
{
    struct Case
    {
        const char* text;
        bool modern, legacy;
    };
    const Case cases[] = {
        {"<SorvantaPreset schemaVersion=\"1\"/>", true, false},
        {"<sorvantapreset schemaVersion=\"1\"/>", true, false},
        {"<SorvantaPreset SchemaVersion=\"1\"/>", false, false},
        {"<SorvantaPreset schemaVersion=\"+1\"/>", true, false},
        {"<SorvantaPreset schemaVersion=\"01\"/>", true, false},
        {"<SorvantaPreset schemaVersion=\"1.5\"/>", true, false},
        {"<SorvantaPreset schemaVersion=\"  1\"/>", true, false},
        {"<SorvantaPreset schemaVersion=\"2\"/>", false, false},
        {"<SorvantaPreset schemaVersion=\"0\"/>", false, false},
        {"<SorvantaPreset schemaVersion=\"\"/>", false, false},
        {"<SorvantaPreset schemaVersion=\"x1\"/>", false, false},
        {"<SorvantaPreset/>", false, false},
        {"<PARAMETERS/>", false, false},
        {"<parameters><PARAM id=\"band1Gain\" value=\"3\"/></parameters>", false, true},
        {"<Other schemaVersion=\"1\"><PARAM/></Other>", false, false},
    };
    for (const auto& c : cases)
    {
        const auto root = xml(c.text);
        // Stops this case before *root would dereference a null pointer.
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(isModernPresetRoot(*root), c.modern) << c.text;
        EXPECT_EQ(isLegacyPresetRoot(*root), c.legacy) << c.text;
    }
}

// The first child whose name matches Metadata in any case is the one read, so the lowercase
// element wins over the later one. schemaVersion and pluginVersion come from the root, not from
// that element.
TEST(PresetFormat, MetadataComesOnlyFromModernDocumentsWithAMetadataElement)
{
    const auto full =
        xml("<SorvantaPreset schemaVersion=\"1\" pluginVersion=\"9.9\">"
            "<Other name=\"x\"/><metadata name=\"\" category=\"Bass\" author=\"Me\" description=\"D\"/>"
            "<Metadata name=\"second\"/></SorvantaPreset>");
    const auto metadata = readMetadata(*full);
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->name, ""); // the first Metadata element, no fallback
    EXPECT_EQ(metadata->category, "Bass");
    EXPECT_EQ(metadata->author, "Me");
    EXPECT_EQ(metadata->description, "D");
    EXPECT_EQ(metadata->schemaVersion, 1);
    EXPECT_EQ(metadata->pluginVersion, "9.9");

    const auto noVersion =
        readMetadata(*xml("<SorvantaPreset schemaVersion=\"1\"><Metadata/></SorvantaPreset>"));
    ASSERT_TRUE(noVersion.has_value());
    EXPECT_EQ(noVersion->pluginVersion, "");

    // There is no metadata without a Metadata child, and none from a legacy root or an unsupported
    // schema, even when such an element is there.
    EXPECT_FALSE(readMetadata(*xml("<SorvantaPreset schemaVersion=\"1\"><Parameters/></SorvantaPreset>")));
    EXPECT_FALSE(readMetadata(*xml("<PARAMETERS><Metadata name=\"x\"/></PARAMETERS>")));
    EXPECT_FALSE(readMetadata(*xml("<SorvantaPreset schemaVersion=\"2\"><Metadata/></SorvantaPreset>")));
}

// Only an attribute spelled exactly "value" is read. Its leading number is parsed, so "12dB" gives
// 12 and "abc" gives 0. NaN, the infinities and the overflowing 1e400 give no value, the same as a
// missing attribute.
TEST(PresetFormat, StoredValuesThatAreNotFiniteCountAsAbsent)
{
    struct Case
    {
        const char* attribute;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"value=\"3.5\"", 3.5},           {"value=\"-2\"", -2.0},
        {"value=\"abc\"", 0.0},           {"value=\"12dB\"", 12.0},
        {"value=\"nan\"", std::nullopt},  {"value=\"inf\"", std::nullopt},
        {"value=\"-inf\"", std::nullopt}, {"value=\"1e400\"", std::nullopt},
        {"Value=\"1\"", std::nullopt},    {"", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto param = xml(juce::String("<PARAM id=\"x\" ") + c.attribute + "/>");
        EXPECT_EQ(readStoredValue(*param), c.expected) << c.attribute;
    }
}

// Texts match in lower case only, so "Factory" and empty both give none. All four origins survive
// a round trip because none is written as the empty string.
TEST(PresetFormat, OriginTextsMapExactly)
{
    EXPECT_EQ(originFromStateText("factory"), PresetOrigin::factory);
    EXPECT_EQ(originFromStateText("user"), PresetOrigin::user);
    EXPECT_EQ(originFromStateText("custom"), PresetOrigin::custom);
    EXPECT_EQ(originFromStateText("Factory"), PresetOrigin::none);
    EXPECT_EQ(originFromStateText(""), PresetOrigin::none);
    for (auto origin : {PresetOrigin::none, PresetOrigin::factory, PresetOrigin::user, PresetOrigin::custom})
        EXPECT_EQ(originFromStateText(originToStateText(origin)), origin);
    EXPECT_EQ(originToStateText(PresetOrigin::none), "");
}
