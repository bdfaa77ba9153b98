// The keyboard in a real editor window: mouse and key events enter through the window's peer, as the
// windowing system delivers them, so the framework hands out the focus as it does for a user.
#include "editor/SorvantaWebsite.h"
#include "editor/controls/KeyboardNavigation.h"
#include "support/AudioTestHelpers.h"
#include "support/EditorOnScreen.h"

#include <functional>
#include <vector>

namespace
{
struct EditorFocusWindow : testhelpers::EditorOnScreen
{
    void SetUp() override
    {
        EditorOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        strip = panel<BandStripComponent>("bandStrip");
        row = panel<UtilityButtonsRow>("utilityRow");
        globals = panel<GlobalControlsRow>("globalControls");
        trim = panel<OutputTrimPanel>("outputTrimPanel");
        graph = panel<EQGraphComponent>("graph");
        ASSERT_TRUE(strip != nullptr && row != nullptr && globals != nullptr && trim != nullptr &&
                    graph != nullptr);

        // Every test starts as a user who has only used the mouse so far.
        testhelpers::clickThroughWindow(*editor, {450, 540});
        if (!editor->getPeer()->isFocused())
            GTEST_SKIP() << "the display grants no keyboard focus to the window";
    }

    juce::Component& child(const juce::String& id) const { return *editor->findChildWithID(id); }

    void key(int code, juce::ModifierKeys modifiers = {})
    {
        testhelpers::pressKeyThroughWindow(*editor, juce::KeyPress(code, modifiers, 0));
    }

    // Framework buttons click from the message loop: whatever the keys set off there has run before the
    // test looks for what a key that was to do nothing did.
    void keysThatMustDoNothing(std::initializer_list<int> codes)
    {
        for (const int code : codes)
            key(code);
        ASSERT_TRUE(testhelpers::pumpPostedMessages());
    }

    static juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }
    // What assistive technology calls the focused control (a framework button without a title, its text).
    static juce::String focusedTitle()
    {
        auto* component = focused();
        if (component == nullptr)
            return {};
        if (auto* button = dynamic_cast<juce::Button*>(component);
            button != nullptr && button->getTitle().isEmpty())
            return button->getButtonText();
        return component->getTitle();
    }

    // Tabs until the component titled `title` has the focus; false after a whole round without it.
    bool tabTo(const juce::String& title)
    {
        for (int i = 0; i < 120; ++i)
        {
            key(juce::KeyPress::tabKey);
            if (focusedTitle() == title)
                return true;
        }
        return false;
    }

    // Everything a key press could change: every parameter and the isolate.
    std::vector<float> settings() const
    {
        std::vector<float> values;
        for (auto* parameter : processor.getParameters())
            values.push_back(parameter->getValue());
        values.push_back((float)processor.isolatedBand.load());
        return values;
    }

    // The host moves tone settings away from their defaults, so a reset that a key set off would show.
    void hostMovesToneSettings()
    {
        for (const auto& [id, value] :
             {std::pair<const char*, float>{"band3Gain", 4.5f}, {"tiltGain", -2.0f}})
        {
            auto* parameter = processor.apvts.getParameter(id);
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        }
    }

    bool anyTypedEntryOpen() const
    {
        for (int i = 0; i < BandStripComponent::numCards; ++i)
            if (strip->getCard(i).getTypedEntry().isOpen())
                return true;
        return trim->getTypedEntry().isOpen() || globals->getTiltControl().getTypedEntry().isOpen();
    }

    BandStripComponent* strip = nullptr;
    UtilityButtonsRow* row = nullptr;
    GlobalControlsRow* globals = nullptr;
    OutputTrimPanel* trim = nullptr;
    EQGraphComponent* graph = nullptr;
};
} // namespace

TEST_F(EditorFocusWindow, AClickedControlLetsSpaceAndReturnGoByAndShowsNoRing)
{
    auto& card3 = strip->getCard(2);
    auto& tilt = globals->getTiltControl();
    const int tiltW = tilt.getWidth();
    auto& phase = globals->getPhaseModeSelector();
    struct Click
    {
        const char* what;
        juce::Component& component;
        juce::Point<int> at;
        bool twice = false;
    };
    const Click clicks[] = {
        {"band 3 gain row", card3, {70, 50}},
        {"band 3 frequency row", card3, {70, 29}},
        {"band 3 audition", card3, {21, 9}},
        {"band 1 type", strip->getCard(0), {70, 9}},
        {"band 3 routing", card3, {card3.getWidth() - 22, 9}},
        {"output trim field", *trim, {24, 40}},
        {"auto gain", *trim, {24, 9}},
        {"tilt gain", tilt, {tiltW * 3 / 4, 24}},
        {"tilt pivot", tilt, {tiltW / 4, 24}},
        {"tilt node switch", tilt, {tiltW - 8, 5}},
        {"phase mode", phase, {phase.getWidth() / 2, 18}},
        {"polarity", child("polarityButton"), {18, 18}},
        {"reset, double-clicked", child("resetButton"), {30, 18}, true},
        {"bypass", row->getBypassButton(), {23, 11}},
        {"A/B", row->getABButton(), {13, 11}},
        {"next preset", row->getPresetStrip().getNextButton(), {9, 11}},
        {"graph", *graph, {400, 250}},
        {"empty space", *editor, {450, 540}},
    };

    for (const auto& click : clicks)
    {
        SCOPED_TRACE(click.what);
        if (click.twice)
            testhelpers::doubleClickThroughWindow(click.component, click.at);
        else
            testhelpers::clickThroughWindow(click.component, click.at);
        ASSERT_TRUE(testhelpers::pumpPostedMessages()); // what the click set off, before the keys
        hostMovesToneSettings();
        const auto before = settings();

        keysThatMustDoNothing({juce::KeyPress::spaceKey, juce::KeyPress::returnKey});
        EXPECT_EQ(settings(), before) << "a key aimed elsewhere changed a setting";
        EXPECT_FALSE(anyTypedEntryOpen());
        ASSERT_NE(focused(), nullptr);
        EXPECT_FALSE(KeyboardNavigation::showsFocusRing(*focused())) << focusedTitle();
    }

    // The graph and empty space take the focus from the controls for the editor itself.
    testhelpers::clickThroughWindow(row->getBypassButton(), {23, 11});
    testhelpers::clickThroughWindow(*graph, {400, 250});
    EXPECT_EQ(focused(), editor.get());
}

TEST_F(EditorFocusWindow, TabStillReachesEveryControlAndSpaceThenActs)
{
    const juce::StringArray controls{"About Sorvanta",   "Previous preset",
                                     "Preset",           "Next preset",
                                     "A/B compare",      "Bypass",
                                     "Analyzer mode",    "Peak-hold envelope",
                                     "Analyzer opacity", "Auto Gain",
                                     "Output Trim",      "Tilt pivot frequency",
                                     "Tilt gain",        "Tilt node on graph",
                                     "Phase mode",       "Quality",
                                     "Contour",          "Reset",
                                     "Polarity",         "Band 1 audition",
                                     "Band 1 type",      "Band 1 routing",
                                     "Band 1 frequency", "Band 1 gain",
                                     "Band 6 audition"};
    for (const auto& title : controls)
        EXPECT_TRUE(tabTo(title)) << title;

    // Reached with the keyboard, a control shows its ring and Space acts on it, also one that was
    // clicked before.
    const juce::StringArray switches{"Bypass",          "Polarity",           "Auto Gain",
                                     "Band 3 audition", "Band 3 routing",     "Tilt node on graph",
                                     "Phase mode",      "Peak-hold envelope", "Reset",
                                     "A/B compare",     "Next preset"};
    testhelpers::clickThroughWindow(child("polarityButton"), {18, 18});
    for (const auto& title : switches)
    {
        SCOPED_TRACE(title);
        ASSERT_TRUE(tabTo(title));
        EXPECT_TRUE(KeyboardNavigation::showsFocusRing(*focused()));
        hostMovesToneSettings();
        const auto before = settings();
        key(juce::KeyPress::spaceKey);
        EXPECT_TRUE(testhelpers::pumpMessagesUntil([&] { return settings() != before; }));
    }
}

TEST_F(EditorFocusWindow, FocusRingsShowOnlyForTheKeyboardWhereverTheyAreDrawn)
{
    auto& bypass = row->getBypassButton();
    auto& name = row->getPresetStrip().getNameButton();
    auto& badge = dynamic_cast<SorvantaAudioProcessorEditor::UpdateBadgeButton&>(child("updateBadge"));
    badge.setEnabled(true); // as when the update check found a newer version
    badge.setVisible(true);
    const auto tick = [this]
    {
        editor->timerCallback();
        row->getPresetStrip().timerCallback();
        row->getBypassButton().timerCallback();
    };

    ASSERT_TRUE(tabTo("Update available"));
    tick();
    EXPECT_TRUE(badge.showFocusRing);
    testhelpers::clickThroughWindow(badge, {20, 11});
    tick();
    EXPECT_FALSE(badge.showFocusRing) << "a click on the badge";

    ASSERT_TRUE(tabTo("Bypass"));
    tick();
    EXPECT_TRUE(bypass.isShowingFocusRing());
    testhelpers::clickThroughWindow(bypass, {23, 11});
    tick();
    EXPECT_FALSE(bypass.isShowingFocusRing()) << "a click on bypass";

    // The preset name after a pick from its menu: the menu's window takes the focus and hands it back.
    testhelpers::clickThroughWindow(name, {60, 11});
    ASSERT_TRUE(testhelpers::dismissOpenMenu());
    ASSERT_TRUE(testhelpers::pumpMessagesUntil([&name] { return name.hasKeyboardFocus(false); }))
        << "the focus never came back from the menu";
    tick();
    EXPECT_FALSE(name.showFocusRing) << "the preset name after its menu";
}

TEST_F(EditorFocusWindow, KeyboardEnteringABandCardSelectsItsBandSoItsQIsNextInTheTabOrder)
{
    ASSERT_EQ(graph->selectedBand, -1);
    ASSERT_TRUE(tabTo("Band 4 audition"));
    EXPECT_EQ(graph->selectedBand, 3);
    EXPECT_TRUE(strip->getCard(3).isSelected());

    for (const auto* title : {"Band 4 routing", "Band 4 frequency", "Band 4 gain", "Band 4 Q"})
    {
        key(juce::KeyPress::tabKey);
        EXPECT_EQ(focusedTitle(), title);
    }
    const float q = processor.apvts.getRawParameterValue("band4Q")->load();
    key(juce::KeyPress::upKey);
    EXPECT_NEAR(processor.apvts.getRawParameterValue("band4Q")->load(), q * 1.3f, 0.01f);
}

TEST_F(EditorFocusWindow, TheAboutCardKeepsTheKeyboardUntilEscapeClosesIt)
{
    auto& logo = child("logoButton");
    auto& card = child("aboutOverlay");
    const auto keysChangeNothingBehindTheCard = [&]
    {
        const auto before = settings();
        juce::StringArray reached;
        for (int i = 0; i < 8; ++i)
        {
            key(juce::KeyPress::tabKey);
            ASSERT_NE(focused(), nullptr);
            EXPECT_TRUE(card.isParentOf(focused())) << focusedTitle() << " is behind the card";
            reached.addIfNotAlreadyThere(focusedTitle());
            keysThatMustDoNothing({juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey,
                                   juce::KeyPress::rightKey});
        }
        EXPECT_EQ(settings(), before);
        for (const auto* title : {"CLOSE", "Show tooltips"})
            EXPECT_TRUE(reached.contains(title)) << title;
        // The card's link rows exist only in a build that names the maker's website.
        EXPECT_EQ(reached.contains("User Guide"), SorvantaWebsite::host().isNotEmpty());
    };

    // Opened with the mouse.
    testhelpers::clickThroughWindow(logo, {50, 15});
    ASSERT_TRUE(editor->isAboutOpen());
    ASSERT_NE(focused(), nullptr);
    EXPECT_TRUE(card.isParentOf(focused()));
    EXPECT_FALSE(KeyboardNavigation::showsFocusRing(*focused()));
    keysChangeNothingBehindTheCard();
    key(juce::KeyPress::escapeKey);
    EXPECT_FALSE(editor->isAboutOpen());
    EXPECT_EQ(focused(), &logo);

    // Opened with the keyboard: the logo is reached with Tab like the other buttons.
    ASSERT_TRUE(tabTo("About Sorvanta"));
    EXPECT_TRUE(KeyboardNavigation::showsFocusRing(logo));
    key(juce::KeyPress::spaceKey);
    ASSERT_TRUE(testhelpers::pumpMessagesUntil([this] { return editor->isAboutOpen(); }));
    EXPECT_TRUE(KeyboardNavigation::showsFocusRing(*focused()));
    keysChangeNothingBehindTheCard();
    key(juce::KeyPress::escapeKey);
    EXPECT_FALSE(editor->isAboutOpen());
    EXPECT_TRUE(KeyboardNavigation::showsFocusRing(logo));
}
