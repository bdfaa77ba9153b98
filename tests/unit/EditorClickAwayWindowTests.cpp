// The typed entry's click-away commit in a real window: mouse and key events enter through the window's
// peer, as the windowing system delivers them, so focus changes and the desktop's global mouse
// listeners run as they do for a user.
#include "editor/controls/BandStripComponent.h"
#include "support/AudioTestHelpers.h"
#include "support/EditorOnScreen.h"

namespace
{
struct EditorWindow : testhelpers::EditorOnScreen
{
    void SetUp() override
    {
        EditorOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        strip = panel<BandStripComponent>("bandStrip");
        ASSERT_NE(strip, nullptr);
    }

    float frequency() const
    {
        return processor.apvts.getRawParameterValue(SorvantaParams::bandFreq(3))->load();
    }

    BandStripComponent* strip = nullptr;
    const juce::ModifierKeys left{juce::ModifierKeys::leftButtonModifier};
    const juce::ModifierKeys right{juce::ModifierKeys::rightButtonModifier};
};
} // namespace

TEST_F(EditorWindow, AClickElsewhereCommitsTheTypedEntryButNotThePressThatOpenedIt)
{
    auto& card = strip->getCard(2);
    testhelpers::clickThroughWindow(card, {70, 29}, right);
    auto& entry = card.getTypedEntry();
    ASSERT_TRUE(entry.isOpen());
    EXPECT_TRUE(entry.getTextEditor()->hasKeyboardFocus(false));
    ASSERT_TRUE(testhelpers::pumpPostedMessages()); // what the press set off has run
    EXPECT_TRUE(entry.isOpen()) << "the opening press must not commit its own entry";

    testhelpers::typeThroughWindow(*editor, "2500");
    EXPECT_EQ(entry.getTextEditor()->getText(), "2500");
    testhelpers::clickThroughWindow(*entry.getTextEditor(), {10, 5}, left);
    EXPECT_TRUE(entry.isOpen()) << "a click inside the text field keeps it open";

    // A click on empty graph plot commits it.
    testhelpers::clickThroughWindow(*editor->findChildWithID("graph"), {400, 250}, left);
    EXPECT_FALSE(entry.isOpen());
    EXPECT_FLOAT_EQ(frequency(), 2500.0f);
}

TEST_F(EditorWindow, EscapeClosesTheEntryAndNoLaterClickOrFocusChangeCommitsIt)
{
    auto& card = strip->getCard(2);
    testhelpers::clickThroughWindow(card, {70, 29}, right);
    ASSERT_TRUE(card.getTypedEntry().isOpen());
    testhelpers::typeThroughWindow(*editor, "80");
    testhelpers::pressKeyThroughWindow(*editor, juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(testhelpers::pumpMessagesUntil([&card] { return !card.getTypedEntry().isOpen(); }));
    testhelpers::clickThroughWindow(*editor->findChildWithID("graph"), {400, 250}, left);
    EXPECT_FLOAT_EQ(frequency(), 500.0f);
}

TEST_F(EditorWindow, KeyboardUsersTypeAValueAndKeepTheirPlace)
{
    auto& card = strip->getCard(2);
    juce::Component* field = nullptr;
    for (auto* child : card.getChildren())
        if (child->getTitle() == "Band 3 frequency")
            field = child;
    ASSERT_NE(field, nullptr);
    // Reached with the keyboard: a Tab from the field before it.
    field->grabKeyboardFocus();
    testhelpers::pressKeyThroughWindow(
        *editor, juce::KeyPress(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    testhelpers::pressKeyThroughWindow(*editor, juce::KeyPress(juce::KeyPress::tabKey));
    ASSERT_TRUE(field->hasKeyboardFocus(false));

    // Return opens the typed entry, a second Return commits it and hands the focus back to the field.
    testhelpers::pressKeyThroughWindow(*editor, juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(card.getTypedEntry().isOpen());
    EXPECT_EQ(card.getTypedEntry().getTextEditor()->getTitle(), "Band 3 frequency");
    testhelpers::typeThroughWindow(*editor, "1200");
    testhelpers::pressKeyThroughWindow(*editor, juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(testhelpers::pumpMessagesUntil([&card] { return !card.getTypedEntry().isOpen(); }));
    EXPECT_FLOAT_EQ(frequency(), 1200.0f);
    EXPECT_TRUE(field->hasKeyboardFocus(false));

    // Up steps the value as one wheel step does.
    testhelpers::pressKeyThroughWindow(*editor, juce::KeyPress(juce::KeyPress::upKey));
    EXPECT_NEAR(frequency(), 1560.0f, 0.01f);
}
