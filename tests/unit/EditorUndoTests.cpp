// Undo and redo pressed right after an edit, before the message loop has turned once: the parameter tree
// records edits into the history only on its own timer, and undo must still act on the edit just made.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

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

// One kind of edit: the parameter it changes and how the user makes it in the editor.
struct Edit
{
    const char* what;
    const char* parameter;
    void (*make)(EditorUndo&);
};

struct EditorUndoAfterEachEdit : EditorUndo, ::testing::WithParamInterface<Edit>
{
};

const Edit edits[] = {
    {"a drag", "band3Gain",
     [](EditorUndo& f)
     {
         SyntheticMouse mouse;
         mouse.press(f.strip->getCard(2), {70.0f, 50.0f});
         mouse.drag({70.0f, 20.0f});
         mouse.release();
     }},
    {"a typed value", "band3Freq",
     [](EditorUndo& f)
     {
         auto& card = f.strip->getCard(2);
         SyntheticMouse().click(card, {70.0f, 29.0f}, SyntheticMouse::right);
         ASSERT_TRUE(card.getTypedEntry().isOpen());
         card.commitTextEntry(BandCard::frequency, "2500"); // what Return does
     }},
    {"a phase-mode click", "phaseMode",
     [](EditorUndo& f)
     {
         auto& phase = f.globals->getPhaseModeSelector();
         EditorUndo::click(phase, {phase.getWidth() * 0.5f, phase.getHeight() * 0.5f}); // "NAT"
     }},
    {"a preset pick", "band2Freq",
     [](EditorUndo& f)
     {
         f.row->getPresetStrip().loadEntry(
             {SorvantaPresets::PresetOrigin::factory, "Bass - Deep and Clear", "", "", false});
     }},
};
} // namespace

// Each edit in a fresh editor, so the history holds only the earlier edit when it is made.
TEST_P(EditorUndoAfterEachEdit, UndoRightAfterTheEditUndoesThatEditAndRedoBringsItBack)
{
    ASSERT_NE(row, nullptr);
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(globals, nullptr);
    const auto& edit = GetParam();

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
    edit.make(*this);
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

INSTANTIATE_TEST_SUITE_P(Edits, EditorUndoAfterEachEdit, ::testing::ValuesIn(edits),
                         [](const ::testing::TestParamInfo<Edit>& info)
                         {
                             auto name = std::string(info.param.what);
                             for (auto& c : name)
                                 if (!std::isalnum((unsigned char)c))
                                     c = '_';
                             return name;
                         });
