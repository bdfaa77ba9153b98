// Undo and redo pressed right after an edit, before the message loop has turned once: the parameter tree
// records edits into the history only on its own timer, and undo must still act on the edit just made.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using testhelpers::SyntheticMouse;

namespace
{
struct EditorUndo : ::testing::Test
{
    EditorUndo()
    {
        processor.prepareToPlay(48000.0, 512);
        editor.reset(dynamic_cast<SorvantaAudioProcessorEditor*>(processor.createEditor()));
        row = dynamic_cast<UtilityButtonsRow*>(editor->findChildWithID("utilityRow"));
        strip = dynamic_cast<BandStripComponent*>(editor->findChildWithID("bandStrip"));
        globals = dynamic_cast<GlobalControlsRow*>(editor->findChildWithID("globalControls"));
    }

    ~EditorUndo() override
    {
        editor.reset();
        processor.releaseResources();
    }

    float value(const juce::String& id) const { return processor.apvts.getRawParameterValue(id)->load(); }

    static void click(juce::Component& component, juce::Point<float> at)
    {
        SyntheticMouse().click(component, at);
    }

    static void clickCentre(juce::Component& component)
    {
        click(component, component.getLocalBounds().getCentre().toFloat());
    }

    SorvantaAudioProcessor processor;
    std::unique_ptr<SorvantaAudioProcessorEditor> editor;
    UtilityButtonsRow* row = nullptr;
    BandStripComponent* strip = nullptr;
    GlobalControlsRow* globals = nullptr;
};
} // namespace

TEST_F(EditorUndo, UndoRightAfterAnEditUndoesThatEditAndRedoBringsItBack)
{
    ASSERT_NE(row, nullptr);
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(globals, nullptr);
    auto& card = strip->getCard(2);

    struct Edit
    {
        const char* what;
        juce::String parameter;
        std::function<void()> make;
    };
    const Edit edits[] = {
        {"a drag", "band3Gain",
         [&]
         {
             SyntheticMouse mouse;
             mouse.press(card, {70.0f, 50.0f});
             mouse.drag({70.0f, 20.0f});
             mouse.release();
         }},
        {"a typed value", "band3Freq",
         [&]
         {
             SyntheticMouse().click(card, {70.0f, 29.0f}, SyntheticMouse::right);
             ASSERT_TRUE(card.getTypedEntry().isOpen());
             card.commitTextEntry(BandCard::frequency, "2500"); // what Return does
         }},
        {"a phase-mode click", "phaseMode",
         [&]
         {
             auto& phase = globals->getPhaseModeSelector();
             click(phase, {phase.getWidth() * 0.5f, phase.getHeight() * 0.5f}); // "NAT"
         }},
        {"a preset pick", "band2Freq",
         [&]
         {
             row->getPresetStrip().loadEntry(
                 {SorvantaPresets::PresetOrigin::factory, "Bass - Deep and Clear", "", "", false});
         }},
    };

    for (const auto& edit : edits)
    {
        SCOPED_TRACE(edit.what);
        // An earlier edit that the history has long recorded (of a setting no preset recalls).
        auto* opacity = processor.apvts.getParameter("analyzerOpacity");
        opacity->beginChangeGesture();
        opacity->setValueNotifyingHost(opacity->convertTo0to1(value("analyzerOpacity") + 0.1f));
        opacity->endChangeGesture();
        const float earlier = value("analyzerOpacity");
        ASSERT_TRUE(testhelpers::pumpMessagesUntil([&] { return processor.undoManager.canUndo(); }));
        row->timerCallback();
        ASSERT_TRUE(row->getUndoButton().isEnabled());

        const float before = value(edit.parameter);
        edit.make();
        const float edited = value(edit.parameter);
        ASSERT_NE(edited, before);

        clickCentre(row->getUndoButton()); // at once: the tree has not recorded the edit on its own yet
        EXPECT_EQ(value(edit.parameter), before);
        EXPECT_EQ(value("analyzerOpacity"), earlier) << "the edit before stays";

        row->timerCallback();
        ASSERT_TRUE(row->getRedoButton().isEnabled());
        clickCentre(row->getRedoButton());
        EXPECT_EQ(value(edit.parameter), edited);
        EXPECT_EQ(value("analyzerOpacity"), earlier);
    }
}
