#pragma once

#include "editor/KestranoUpdateService.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/OnScreen.h"

#include <gtest/gtest.h>

#include <memory>

namespace testhelpers
{
// A prepared processor with its editor on the screen as a window of its own, for tests where the keyboard
// focus and the window's mouse and key events matter (they hold the display lock, tests/CMakeLists.txt).
// Skips the test without a display.
struct EditorOnScreen : ::testing::Test
{
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display; scripts/test.sh starts Xvfb when none is set";

        processor.prepareToPlay(48000.0, 512);
        editor.reset(dynamic_cast<SorvantaAudioProcessorEditor*>(processor.createEditor()));
        ASSERT_TRUE(showEditorWindow(*editor));
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        // An editor that lived past its 45th tick started the process's update check: leave none behind
        // for the next test in the process.
        KestranoUpdate::stopAllServices();
    }

    template <typename Panel> Panel* panel(const juce::String& id) const
    {
        return dynamic_cast<Panel*>(editor->findChildWithID(id));
    }

    SorvantaAudioProcessor processor;
    std::unique_ptr<SorvantaAudioProcessorEditor> editor;
};
} // namespace testhelpers
