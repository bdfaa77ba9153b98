/*
 * Checks the plugin editor's outer shell: the size it opens at, where each named child sits at the
 * default and largest sizes, what the background, title and logo paint, and the dark layer drawn
 * over everything while the bypass parameter is on. The fixture prepares the processor for 48 kHz,
 * 512-sample blocks, asks it for its editor, and tears the two down in reverse order. Children are
 * found by component ID, and pictures come from a snapshot of the whole editor. The last test
 * builds an editor directly on an already-bypassed processor to check the state read at
 * construction.
 */
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/PixelCount.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct EditorShellFixture : ::testing::Test
{
    EditorShellFixture()
    {
        processor.prepareToPlay(48000.0, 512);
        // dynamic_cast leaves the pointer null if createEditor returns some other editor type, and
        // the first test asserts on that.
        editor.reset(dynamic_cast<SorvantaAudioProcessorEditor*>(processor.createEditor()));
    }

    ~EditorShellFixture() override
    {
        // The editor goes first, before the processor releases its resources, which is the reverse
        // of the set-up order.
        editor.reset();
        processor.releaseResources();
    }

    juce::Rectangle<int> boundsOf(const juce::String& id) const
    {
        auto* child = editor->findChildWithID(id);
        // A missing child yields the impossible rectangle (-1, -1, -1, -1), so a wrong ID fails
        // the comparison with a readable value instead of dereferencing null.
        return child != nullptr ? child->getBounds() : juce::Rectangle<int>(-1, -1, -1, -1);
    }

    juce::Image snapshot() const
    {
        return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    }

    SorvantaAudioProcessor processor;
    std::unique_ptr<SorvantaAudioProcessorEditor> editor;
};
} // namespace

TEST_F(EditorShellFixture, OpensAtTheDefaultSizeWithThePanelsInPlace)
{
    ASSERT_NE(editor, nullptr) << "the processor creates the product's own editor";
    EXPECT_EQ(editor->getWidth(), 900);
    EXPECT_EQ(editor->getHeight(), 560);

    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        {"graph", {12, 64, 822, 298}},       {"outputTrimPanel", {840, 64, 48, 298}},
        {"bandStrip", {12, 416, 876, 100}},  {"globalControls", {12, 370, 768, 36}},
        {"resetButton", {788, 370, 60, 36}}, {"polarityButton", {852, 370, 36, 36}},
        {"logoButton", {30, 23, 113, 30}},   {"updateBadge", {161, 27, 118, 22}},
        {"utilityRow", {588, 27, 300, 22}},  {"aboutOverlay", {0, 0, 900, 560}},
    };
    for (const auto& [id, bounds] : expected)
        EXPECT_EQ(boundsOf(id), bounds) << id;

    EXPECT_FALSE(editor->findChildWithID("updateBadge")->isVisible());
    EXPECT_FALSE(editor->findChildWithID("aboutOverlay")->isVisible());
    EXPECT_FALSE(editor->getValueMagnifier().isVisible());
    EXPECT_EQ(editor->getValueMagnifier().minTop, 64);
}

TEST_F(EditorShellFixture, HostMayResizeWithinTheLimitsAndTheLayoutFollows)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_EQ(constrainer->getMinimumWidth(), 900);
    EXPECT_EQ(constrainer->getMinimumHeight(), 560);
    EXPECT_EQ(constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1100);
    EXPECT_TRUE(editor->isResizable());

    editor->setSize(1600, 1100);
    // Going from 900 x 560 to 1600 x 1100, the graph grows by exactly the added 700 x 540, from
    // 822 x 298 to 1522 x 838, and the band strip moves down the same 540 px.
    EXPECT_EQ(boundsOf("graph"), juce::Rectangle<int>(12, 64, 1522, 838));
    EXPECT_EQ(boundsOf("bandStrip"), juce::Rectangle<int>(12, 956, 1576, 100));
    // The utility row stays 12 px from the right edge: 588 + 300 = 888 = 900 - 12 before, and 1288
    // + 300 = 1588 = 1600 - 12 after.
    EXPECT_EQ(boundsOf("utilityRow"), juce::Rectangle<int>(1288, 27, 300, 22));
    EXPECT_EQ(boundsOf("logoButton"), juce::Rectangle<int>(30, 23, 113, 30))
        << "header items keep their size";
    EXPECT_EQ(boundsOf("outputTrimPanel"), juce::Rectangle<int>(1540, 64, 48, 838));
    EXPECT_EQ(boundsOf("aboutOverlay"), juce::Rectangle<int>(0, 0, 1600, 1100));

    // The footer strip stays empty background at every size.
    const auto image = snapshot();
    // y 1070 lies below the band strip, which now ends at 956 + 100 = 1056.
    for (const int x : {20, 800, 1580})
        EXPECT_EQ(image.getPixelAt(x, 1070).getARGB(), 0xff0a0a0au) << x;
}

TEST_F(EditorShellFixture, PaintsBackgroundTitleAndLogo)
{
    const auto image = snapshot();
    EXPECT_EQ(image.getPixelAt(450, 540).getARGB(), 0xff0a0a0au) << "footer shows the window background";

    const int brightTitlePixels = testhelpers::countPixels(
        image, {380, 26, 140, 24}, [](juce::Colour c) { return c.getBrightness() > 0.6f; });
    EXPECT_GT(brightTitlePixels, 40) << "the title is drawn in the middle of the header";

    const int logoPixels = testhelpers::countPixels(
        image, {30, 37, 112, 1}, [](juce::Colour c) { return c.getARGB() != 0xff0a0a0au; });
    EXPECT_GT(logoPixels, 20);
}

TEST_F(EditorShellFixture, DimsEverythingWhileBypassedAndFollowsTheParameter)
{
    EXPECT_FALSE(editor->isBypassDimmed());

    testhelpers::setParameter(processor, "bypass", 1.0f);
    // Calling the tick by hand makes the editor pick up the parameter change now instead of
    // waiting for its timer.
    editor->timerCallback();
    ASSERT_TRUE(editor->isBypassDimmed());

    const auto dimmed = snapshot();
    // Black at alpha 0x8c over the 0x0a background leaves 0x0a * (255 - 140) / 255.
    const auto expected = (int)std::lround(0x0a * (255.0 - 140.0) / 255.0);
    EXPECT_NEAR(dimmed.getPixelAt(450, 540).getRed(), expected, 1);
    EXPECT_LT(dimmed.getPixelAt(200, 200).getBrightness(), 0.1f) << "the graph is covered too";

    testhelpers::setParameter(processor, "bypass", 0.0f);
    editor->timerCallback();
    EXPECT_FALSE(editor->isBypassDimmed());
    EXPECT_EQ(snapshot().getPixelAt(450, 540).getARGB(), 0xff0a0a0au);
}

TEST(EditorShell, OpensDimmedWhenAlreadyBypassed)
{
    SorvantaAudioProcessor processor;
    testhelpers::setParameter(processor, "bypass", 1.0f);
    // No timer tick runs here, so the dimmed state must be taken from the parameter while the
    // editor is being constructed.
    SorvantaAudioProcessorEditor editor(processor);
    EXPECT_TRUE(editor.isBypassDimmed());
}
