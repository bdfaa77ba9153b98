// A host restores its state on a thread of its own (a session load, an undo in the host, a preset
// browser) while the open editor's preset strip reads the preset identity on the message thread. Built
// into the race-checking test run as well.
#include "editor/PluginEditor.h"
#include "editor/controls/PresetStripComponent.h"
#include "editor/controls/UtilityButtonsRow.h"
#include "presets/FactoryPresetRegistry.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using PresetOrigin = SorvantaPresets::PresetOrigin;

namespace
{
// The host state of an instance that has just recalled a factory preset.
juce::MemoryBlock stateAfterRecalling(const juce::String& key)
{
    SorvantaAudioProcessor source;
    EXPECT_EQ(source.presetManager.loadPreset(*FactoryPresetRegistry::getXmlForKey(key),
                                              PresetOrigin::factory, key, {}),
              PresetManager::LoadResult::success);
    EXPECT_TRUE(
        testhelpers::pumpMessagesUntil([&] { return source.presetManager.getIdentity()->key == key; }));
    juce::MemoryBlock blob;
    source.getStateInformation(blob);
    return blob;
}
} // namespace

TEST(HostRestoreRace, TheOpenStripOnlyEverSeesAWholeIdentity)
{
    // Two presets whose key and display name differ, so a torn identity shows as a mismatched pair.
    const std::pair<juce::String, juce::String> presets[] = {
        {"Init", "Init"}, {"Master - Mid-Side Clarity", "Master - Mid/Side Clarity"}};
    const juce::MemoryBlock states[] = {stateAfterRecalling(presets[0].first),
                                        stateAfterRecalling(presets[1].first)};

    SorvantaAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto* row = dynamic_cast<UtilityButtonsRow*>(editor->findChildWithID("utilityRow"));
    ASSERT_NE(row, nullptr);
    auto& strip = row->getPresetStrip();

    constexpr int restores = 200;
    std::atomic<int> restored{0};
    std::thread host(
        [&]
        {
            for (int i = 0; i < restores; ++i)
            {
                processor.setStateInformation(states[i % 2].getData(), (int)states[i % 2].getSize());
                restored.store(i + 1);
            }
        });

    int tornIdentities = 0;
    while (restored.load() < restores)
    {
        strip.timerCallback(); // as the strip's 33 ms timer does, only far more often
        const auto identity = processor.presetManager.getIdentity();
        if (identity->origin != PresetOrigin::none &&
            std::none_of(std::begin(presets), std::end(presets),
                         [&](const auto& preset)
                         { return identity->key == preset.first && identity->displayName == preset.second; }))
            ++tornIdentities;
        testhelpers::pumpMessages(1); // and every other timer of the open editor
    }
    host.join();

    EXPECT_EQ(tornIdentities, 0);
    strip.timerCallback();
    EXPECT_EQ(strip.getNameButton().getButtonText(), presets[(restores - 1) % 2].second)
        << "the strip names the state restored last";
    EXPECT_FALSE(processor.presetManager.isDirty());
}
