/*
 * Checks FactoryPresetRegistry against the preset table in the test support. Keys, display names
 * and categories are looked up by exact key and come in table order. Each stored preset text is
 * parsed and its values are compared one by one with the row's settings; any parameter a row
 * leaves out falls back to the layout default. The helpers turn a row's settings string into an
 * id-to-value map and take the defaults from a fresh parameter tree. Because the two maps share
 * ids, a value from the table can be checked against the stored text directly.
 */
#include "presets/FactoryPresetRegistry.h"
#include "presets/PresetFormat.h"
#include "presets/SafeXmlReader.h"
#include "processor/ParameterLayout.h"
#include "support/FactoryPresetTable.h"

#include <gtest/gtest.h>

#include <map>

using namespace SorvantaPresets;

namespace
{
// Splits comma-separated items of the form "id value" at the first space. Items that trim to
// nothing are skipped, and a repeated id keeps its last value.
std::map<juce::String, double> tableSettings(const char* settings)
{
    std::map<juce::String, double> values;
    for (auto item : juce::StringArray::fromTokens(settings, ",", ""))
    {
        item = item.trim();
        if (item.isNotEmpty())
            values[item.upToFirstOccurrenceOf(" ", false, false)] =
                item.fromFirstOccurrenceOf(" ", false, false).getDoubleValue();
    }
    return values;
}

std::map<juce::String, double> defaultValues()
{
    std::map<juce::String, double> values;
    const auto tree = buildFreshDefaultParameterTree(SorvantaParams::createParameterLayout());
    // The layout's defaults all sit on a 0.01 grid; the tree holds them with float residue.
    for (const auto& child : tree)
        values[child["id"].toString()] = std::round((double)child["value"] * 100.0) / 100.0;
    return values;
}

// Returns false as soon as any id in the row's settings starts with "band" followed by the band
// number.
bool keepsBandAtDefaults(const std::map<juce::String, double>& settings, int band)
{
    for (const auto& [id, value] : settings)
        if (id.startsWith("band" + juce::String(band)))
            return false;
    return true;
}
} // namespace

TEST(FactoryPresetRegistry, LooksUpByExactKeyInTableOrder)
{
    const auto keys = FactoryPresetRegistry::getAllKeys();
    // The table has 20 rows, and getAllKeys must list their keys in the same order.
    ASSERT_EQ(keys.size(), 20);
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keys[i], factorytable::kRows[i].key);

    EXPECT_EQ(FactoryPresetRegistry::getDisplayNameForKey("Master - Mid-Side Clarity"),
              "Master - Mid/Side Clarity");
    EXPECT_EQ(FactoryPresetRegistry::getDisplayNameForKey("Init"), "Init");
    EXPECT_EQ(FactoryPresetRegistry::getCategoryForKey("Init"), "Init");
    EXPECT_EQ(FactoryPresetRegistry::getCategoryForKey("Vocal - Open Air"), "Vocal");

    // Lookups are exact: a display name used as a key, another letter case, an empty key and a
    // path-like key all find nothing, in all three lookups.
    for (const juce::String unknown : {"Master - Mid/Side Clarity", "init", "INIT", "", "../Init"})
    {
        EXPECT_EQ(FactoryPresetRegistry::getDisplayNameForKey(unknown), "") << unknown;
        EXPECT_FALSE(FactoryPresetRegistry::getXmlForKey(unknown).has_value()) << unknown;
        EXPECT_EQ(FactoryPresetRegistry::getCategoryForKey(unknown), "") << unknown;
    }

    const auto& order = FactoryPresetRegistry::getCategoryOrder();
    EXPECT_EQ(order, juce::StringArray({"Master", "Drums", "Bass", "Guitar", "Keys", "Vocal"}));
    // Comparing addresses shows that each call returns the same object rather than a fresh array.
    EXPECT_EQ(&order, &FactoryPresetRegistry::getCategoryOrder());
}

// Every text is a modern single-line document whose stored values match the table and the defaults.
TEST(FactoryPresetRegistry, TextsMatchThePresetTable)
{
    const auto defaults = defaultValues();
    for (const auto& row : factorytable::kRows)
    {
        SCOPED_TRACE(row.key);
        const auto text = FactoryPresetRegistry::getXmlForKey(row.key);
        ASSERT_TRUE(text.has_value());
        // The declaration and the root sit on one line joined by a single space, and the text
        // holds no carriage return or line feed at all.
        EXPECT_TRUE(text->startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SorvantaPreset"));
        EXPECT_FALSE(text->containsAnyOf("\r\n"));

        const auto root = SafeXmlReader::parse(*text);
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(isModernPresetRoot(*root));
        EXPECT_EQ(root->getStringAttribute("pluginVersion"), "1.0.0");
        const auto metadata = readMetadata(*root);
        ASSERT_TRUE(metadata.has_value());
        EXPECT_EQ(metadata->name, FactoryPresetRegistry::getDisplayNameForKey(row.key));
        EXPECT_EQ(metadata->category, row.category);
        EXPECT_EQ(metadata->author, "Kestrano Audio");
        EXPECT_EQ(metadata->description, row.description);

        // One row is stored with plain decimals and without the excluded parameters, which is why
        // it holds 44 stored values while the others hold 47.
        const bool plainDecimals = juce::String(row.key) == "Master - Mid-Side Clarity";
        const auto* parameters = findStoredValues(*root);
        ASSERT_NE(parameters, nullptr);
        EXPECT_EQ(parameters->getNumChildElements(), plainDecimals ? 44 : 47);

        const auto settings = tableSettings(row.settings);
        for (const auto& [id, value] : settings)
            EXPECT_TRUE(defaults.count(id) == 1 && !isExcludedParameterID(id)) << id;

        for (auto* param : parameters->getChildIterator())
        {
            const auto id = param->getStringAttribute("id");
            const auto valueText = param->getStringAttribute("value");
            EXPECT_NE(id, "bypass");
            // Where a row leaves band 4 or band 6 alone, the stored frequency keeps its full float
            // text, so the exact string is checked instead of a near value.
            if (id == "band4Freq" && !plainDecimals && keepsBandAtDefaults(settings, 4))
                EXPECT_EQ(valueText, "1499.999877929688");
            else if (id == "band6Freq" && !plainDecimals && keepsBandAtDefaults(settings, 6))
                EXPECT_EQ(valueText, "9999.9990234375");
            else if (isExcludedParameterID(id))
                EXPECT_FALSE(plainDecimals) << id;
            else
            {
                // A value the row sets takes precedence; otherwise the default rounded to two
                // decimals is expected, and 1e-4 absorbs the float residue in the stored text.
                const double expected = settings.count(id) != 0 ? settings.at(id) : defaults.at(id);
                EXPECT_NEAR(valueText.getDoubleValue(), expected, 1e-4) << id;
                if (plainDecimals) // "0.71", "-0.4", "1500.0": no float residue
                    EXPECT_LE(valueText.fromFirstOccurrenceOf(".", false, false).length(), 2) << id;
            }
        }
    }
}
