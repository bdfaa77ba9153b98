/*
 * Exercises the editor's update badge, About card, tooltips and website links through a fixture
 * that owns one processor and any number of its editors, records browser requests instead of
 * opening them, and feeds the shared update check a canned manifest through its fetch seam. A
 * check is registered with prepareCheck before any editor ticks; an editor's timerCallback starts
 * it on the tick after updateCheckStartTick ticks, the check runs on its own thread, and only the
 * editor's next tick copies the result into the badge and the card's version line. Clicks go
 * through clickAt to whatever component lies under a point, so each test checks both what is hit
 * and what it does. Teardown destroys the editors before stopping the checks, releasing the
 * processor and restoring the browser handler.
 */
#include "editor/Fonts.h"
#include "editor/KestranoGUIPalette.h"
#include "editor/KestranoUpdateService.h"
#include "editor/PluginEditor.h"
#include "editor/SorvantaWebsite.h"
#include "editor/WebBrowser.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestHelpers.h"
#include "support/GestureRecorder.h"
#include "support/PixelCount.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace
{
using KestranoUpdate::Service;
using Editor = SorvantaAudioProcessorEditor;

// The check the editors find when they first ask: its manifest comes from the test, so no request
// leaves the process (".invalid" never resolves in any case).
const KestranoUpdate::ProductConfig checkConfig{"sorvanta", "https://updates.invalid/updates/sorvanta.json",
                                                "https://updates.invalid/sorvanta-release-notes.html",
                                                "1.0.6"};

// Builds a manifest naming `version` as the latest stable release, returned as raw bytes so the
// fetch seam can hand it back as a download would.
juce::MemoryBlock manifestNaming(const juce::String& version)
{
    // The extra address must never be opened: pages come from the build's configuration only.
    const auto text = R"({"product": "sorvanta", "latestStable": ")" + version +
                      R"(", "releaseNotes": "https://elsewhere.invalid/notes.html"})";
    // getNumBytesAsUTF8 excludes the terminator, so the block holds exactly the JSON text.
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// A press and release at `point` of the editor, delivered to whatever component lies there.
juce::Component* clickAt(juce::Component& editor, juce::Point<int> point)
{
    // Yields nullptr for a point outside the editor; then no click is sent, and the nullptr return
    // lets the tests' identity checks fail rather than pass.
    auto* target = editor.getComponentAt(point);
    if (target != nullptr)
        testhelpers::SyntheticMouse().click(*target, target->getLocalPoint(&editor, point).toFloat());
    return target;
}

struct EditorUpdateFixture : ::testing::Test
{
    EditorUpdateFixture()
    {
        // Every address the editor asks to open lands in `opened`; the previous handler is kept so
        // the destructor can put it back.
        previousBrowser =
            WebBrowser::setHandlerForTesting([this](const juce::String& address) { opened.add(address); });
        processor.prepareToPlay(48000.0, 512);
        editor = openEditor();
    }

    ~EditorUpdateFixture() override
    {
        // Editors go first, so none is left holding the processor or a check while those are torn
        // down below.
        editors.clear();
        editor = nullptr;
        KestranoUpdate::stopAllServices();
        processor.releaseResources();
        WebBrowser::setHandlerForTesting(previousBrowser);
    }

    Editor* openEditor()
    {
        // createEditor hands back a raw pointer whose ownership passes to the vector; visibility
        // is needed because hit-testing skips hidden components.
        editors.emplace_back(dynamic_cast<Editor*>(processor.createEditor()));
        editors.back()->setVisible(true);
        return editors.back().get();
    }

    // An editor linking to the website on `host` (none when empty), whatever the build names.
    Editor* openEditorLinkingTo(const juce::String& host)
    {
        // Constructs the editor directly with a host, so tests can choose a website regardless of
        // the build's configuration.
        editors.push_back(std::make_unique<Editor>(processor, host));
        editors.back()->setVisible(true);
        return editors.back().get();
    }

    // Registers the process's check before any editor asks for it, answering with `reply`.
    Service& prepareCheck(std::optional<juce::MemoryBlock> reply,
                          const KestranoUpdate::ProductConfig& config = checkConfig)
    {
        // serviceFor gives the one check for this configuration that every editor of the process
        // shares, so replacing its fetch function here, before any editor ticks, decides what
        // every editor sees.
        auto& service = KestranoUpdate::serviceFor(config);
        service.setFetchFunction(
            [this, reply](const juce::String&, KestranoUpdate::ManifestDownload&)
            {
                // The fetch runs on the check's thread, which is why the counter is atomic; an
                // empty optional stands for a failed download.
                ++fetches;
                return reply;
            });
        return service;
    }

    // Calls timerCallback directly so tick counts are exact and do not depend on a running timer.
    static void tick(Editor& e, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            e.timerCallback();
    }

    // Ticks `e` until its check has started, then waits for the check to finish.
    static void tickThroughCheck(Editor& e, Service& service)
    {
        // updateCheckStartTick ticks leave the check idle and one more starts it; after waiting up
        // to ten seconds for its thread, a final tick lets the editor read the result.
        tick(e, Editor::updateCheckStartTick + 1);
        service.waitForThreadToExit(10000);
        e.timerCallback();
    }

    template <typename ComponentType = juce::Component>
    ComponentType& child(const juce::String& id, Editor* e = nullptr)
    {
        // Header controls are direct children of the editor, while the card's controls live inside
        // the aboutOverlay child, so the lookup falls back to it.
        auto* owner = e != nullptr ? e : editor;
        auto* found = owner->findChildWithID(id);
        if (found == nullptr)
            found = owner->findChildWithID("aboutOverlay")->findChildWithID(id);
        EXPECT_NE(found, nullptr) << id;
        // A reference dynamic_cast throws std::bad_cast if the found component is not of the
        // requested type.
        return dynamic_cast<ComponentType&>(*found);
    }

    Editor::UpdateBadgeButton& badge(Editor* e = nullptr)
    {
        return child<Editor::UpdateBadgeButton>("updateBadge", e);
    }

    juce::Point<int> centreOf(const juce::String& id) { return child(id).getBoundsInParent().getCentre(); }

    Editor::TogglingTooltipWindow* tooltipWindowOf(Editor& e)
    {
        // The first tooltip window among the editor's children, or nullptr if it has none.
        for (auto* c : e.getChildren())
            if (auto* window = dynamic_cast<Editor::TogglingTooltipWindow*>(c))
                return window;
        return nullptr;
    }

    // Declared before the editors so that, being destroyed in reverse order, it outlives them even
    // without the explicit clear.
    SorvantaAudioProcessor processor;
    std::vector<std::unique_ptr<Editor>> editors;
    Editor* editor = nullptr;
    juce::StringArray opened;
    WebBrowser::Handler previousBrowser;
    std::atomic<int> fetches{0};
};
} // namespace

TEST_F(EditorUpdateFixture, StartsTheCheckOnThe45thTickAndShowsTheBadgeForANewerVersion)
{
    // Version 1.2.0 is newer than the configured 1.0.6, so a badge is expected.
    auto& service = prepareCheck(manifestNaming("1.2.0"));

    tick(*editor, Editor::updateCheckStartTick);
    EXPECT_EQ(service.getState(), Service::idle) << "44 ticks are not enough";
    tick(*editor, 1);
    EXPECT_NE(service.getState(), Service::idle) << "the 45th tick starts it";

    // waitForThreadToExit returns true only if the check's thread ended within the timeout.
    ASSERT_TRUE(service.waitForThreadToExit(10000));
    EXPECT_FALSE(badge().isVisible()) << "shown by the editor's next tick";
    editor->timerCallback();

    EXPECT_TRUE(badge().isVisible());
    EXPECT_TRUE(badge().isEnabled());
    EXPECT_EQ(badge().getButtonText(), "UPDATE AVAILABLE");
    EXPECT_EQ(badge().getTitle(), "Update available");
    EXPECT_EQ(badge().getDescription(), "Sorvanta 1.2.0 is available");
    // With no website host in the build the tooltip stops after the news; with one it also offers
    // to open that host.
    EXPECT_EQ(badge().getTooltip(), SorvantaWebsite::host().isEmpty()
                                        ? juce::String("A new version of Sorvanta is available")
                                        : "A new version of Sorvanta is available " +
                                              juce::String::fromUTF8("\xe2\x80\x94") + " click to open " +
                                              SorvantaWebsite::host());
    EXPECT_TRUE(child("versionLink").isVisible());

    // Returning the badge itself shows nothing lies on top of it at its centre.
    EXPECT_EQ(clickAt(*editor, centreOf("updateBadge")), &badge());
    // The address comes from the product configuration even though the manifest names another
    // page.
    EXPECT_EQ(opened, juce::StringArray(checkConfig.releaseNotesUrl))
        << "the configured page, not the manifest's";
    EXPECT_EQ(fetches.load(), 1);
}

TEST_F(EditorUpdateFixture, EditorsOfOneProcessShareOneCheck)
{
    auto& service = prepareCheck(manifestNaming("2.0.0"));
    auto* second = openEditor();

    // Interleaving the ticks brings both editors to the start tick together, yet the fetch count
    // below stays at one.
    for (int i = 0; i <= Editor::updateCheckStartTick; ++i)
    {
        editor->timerCallback();
        second->timerCallback();
    }
    ASSERT_TRUE(service.waitForThreadToExit(10000));
    tick(*editor, 1);
    tick(*second, 1);
    EXPECT_EQ(fetches.load(), 1);
    EXPECT_TRUE(badge(editor).isVisible());
    EXPECT_TRUE(badge(second).isVisible());

    // An editor opened after the check finished shows its result at its own 45th tick.
    auto* late = openEditor();
    // Although the shared check finished long ago, the late editor waits for its own start tick
    // before showing the badge.
    tick(*late, Editor::updateCheckStartTick);
    EXPECT_FALSE(badge(late).isVisible());
    tick(*late, 1);
    EXPECT_TRUE(badge(late).isVisible());
    EXPECT_EQ(badge(late).getDescription(), "Sorvanta 2.0.0 is available");
    EXPECT_EQ(fetches.load(), 1);
}

TEST_F(EditorUpdateFixture, ShowsNothingWhenUpToDateOrWhenTheCheckFails)
{
    const std::pair<const char*, std::optional<juce::MemoryBlock>> replies[] = {
        {"same version", manifestNaming("1.0.6")},
        {"older version", manifestNaming("1.0.5")},
        {"no reply", std::nullopt},
    };
    for (const auto& [name, reply] : replies)
    {
        // The fetch function is replaced for each reply, and the services are stopped at the end
        // of each pass before the next reply is registered.
        auto& service = prepareCheck(reply);
        auto* e = openEditor();
        tickThroughCheck(*e, service);
        // Thirty more ticks show the badge does not appear late.
        tick(*e, 30);
        EXPECT_FALSE(badge(e).isVisible()) << name;
        EXPECT_FALSE(child("versionLink", e).isVisible()) << name;
        KestranoUpdate::stopAllServices();
    }
}

TEST_F(EditorUpdateFixture, TheBuildsWebsiteConfiguresTheCheck)
{
    // The configuration is derived from the build's website: every address passes through
    // pageAddress.
    const auto config = editor->makeUpdateConfig();
    EXPECT_EQ(config.productSlug, "sorvanta");
    EXPECT_EQ(config.currentVersion, "1.0.6");
    EXPECT_EQ(config.manifestUrl, SorvantaWebsite::pageAddress("/updates/sorvanta.json"));
    EXPECT_EQ(config.releaseNotesUrl, SorvantaWebsite::pageAddress("/sorvanta-release-notes.html"));

    // The build's own configuration, answered through the seam whatever host the build names.
    auto& service = prepareCheck(manifestNaming("9.0.0"), config);
    tickThroughCheck(*editor, service);
    // When the build names no host the check ends in the failed state without ever calling the
    // fetch function.
    if (SorvantaWebsite::host().isEmpty())
    {
        EXPECT_EQ(service.getState(), Service::failed) << "no website, no check";
        EXPECT_EQ(fetches.load(), 0);
        EXPECT_FALSE(badge().isVisible());
    }
    else
    {
        EXPECT_EQ(fetches.load(), 1);
    }

    const std::tuple<const char*, const char*, const char*> addresses[] = {
        {"", "/", ""},
        {"www.host.test", "/", "https://www.host.test/"},
        {"host.test:8443", "/updates/sorvanta.json", "https://host.test:8443/updates/sorvanta.json"},
    };
    for (const auto& [host, path, expected] : addresses)
        EXPECT_EQ(SorvantaWebsite::addressOn(host, path), expected);
}

TEST_F(EditorUpdateFixture, BadgeIsPinkTextWithAFocusRingOnlyFromTheKeyboard)
{
    auto& b = badge();
    b.setVisible(true);
    // Renders the badge in a given state, takes its most opaque pixel as the text, checks that
    // pixel's colour is the brand pink, and returns its alpha.
    const auto textAlpha = [&b](juce::Button::ButtonState state)
    {
        b.setState(state);
        const auto image = b.createComponentSnapshot(b.getLocalBounds(), true, 1.0f);
        juce::Colour strongest = juce::Colours::transparentBlack;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt(x, y);
        // Stored premultiplied: the colour comes back within a few steps.
        EXPECT_NEAR(strongest.getRed(), KestranoGUIPalette::brandPink.getRed(), 4);
        EXPECT_NEAR(strongest.getGreen(), KestranoGUIPalette::brandPink.getGreen(), 4);
        EXPECT_NEAR(strongest.getBlue(), KestranoGUIPalette::brandPink.getBlue(), 4);
        const int maxAlpha = strongest.getAlpha();
        return maxAlpha;
    };
    // The text is dimmed at rest (alpha 0xd1) and fully opaque when hovered or pressed.
    EXPECT_EQ(textAlpha(juce::Button::buttonNormal), 0xd1) << "at rest";
    EXPECT_EQ(textAlpha(juce::Button::buttonOver), 0xff) << "hovered";
    EXPECT_EQ(textAlpha(juce::Button::buttonDown), 0xff) << "pressed";
    b.setState(juce::Button::buttonNormal);

    const auto ringAlpha = [&b]
    {
        const auto image = b.createComponentSnapshot(b.getLocalBounds(), true, 1.0f);
        // Samples the middle of the second pixel row, where only a border or focus ring would
        // paint.
        return image.getPixelAt(image.getWidth() / 2, 1).getAlpha();
    };
    EXPECT_EQ(ringAlpha(), 0) << "no face and no border";

    // Whether the ring shows follows the keyboard focus (the window tests reach the badge with Tab and
    // with a click); here, what it draws.
    b.showFocusRing = true;
    EXPECT_GT(ringAlpha(), 0);
    b.showFocusRing = false;
    EXPECT_EQ(ringAlpha(), 0);
}

TEST_F(EditorUpdateFixture, AboutCardOpensFromTheLogoAndClosesFromAnywhereButItsControls)
{
    editor = openEditorLinkingTo("www.host.test");
    ASSERT_EQ(clickAt(*editor, centreOf("logoButton")), &child("logoButton"));
    EXPECT_TRUE(editor->isAboutOpen());
    auto& overlay = child("aboutOverlay");
    EXPECT_TRUE(overlay.isVisible());
    const auto& children = editor->getChildren();
    // The overlay must sit immediately before the first always-on-top child, in front of
    // everything else.
    const auto firstAlwaysOnTop =
        std::find_if(children.begin(), children.end(), [](auto* c) { return c->isAlwaysOnTop(); });
    EXPECT_EQ(editor->getIndexOfChildComponent(&overlay), (int)(firstAlwaysOnTop - children.begin()) - 1)
        << "in front of the header and every panel, behind only the tooltip and magnifier windows";

    // Bounds at the editor's default 900 x 560 size.
    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        {"aboutBackdrop", {0, 0, 900, 560}},         {"aboutCloseButton", {546, 165, 64, 24}},
        {"websiteLink", {302, 281, 296, 18}},        {"userGuideLink", {302, 299, 296, 18}},
        {"showTooltipsToggle", {302, 354, 296, 24}},
    };
    for (const auto& [id, bounds] : expected)
    {
        EXPECT_EQ(child(id).getBoundsInParent(), bounds) << id;
        EXPECT_TRUE(child(id).isVisible()) << id;
    }
    EXPECT_FALSE(child("versionLink").isVisible()) << "no newer version known";

    // The card's empty area and the darkened editor around it both close it.
    for (const auto point :
         {juce::Point<int>(320, 200), juce::Point<int>(100, 100), juce::Point<int>(450, 336)})
    {
        EXPECT_EQ(clickAt(*editor, point), &child("aboutBackdrop")) << point.toString();
        EXPECT_FALSE(editor->isAboutOpen()) << point.toString();
        EXPECT_FALSE(overlay.isVisible());
        clickAt(*editor, centreOf("logoButton"));
        ASSERT_TRUE(editor->isAboutOpen());
    }

    EXPECT_EQ(clickAt(*editor, centreOf("aboutCloseButton")), &child("aboutCloseButton"));
    EXPECT_FALSE(editor->isAboutOpen());
    // Closing the card, by any route, opens no page.
    EXPECT_TRUE(opened.isEmpty());

    clickAt(*editor, centreOf("logoButton"));
    editor->setSize(1600, 1100);
    EXPECT_TRUE(editor->isAboutOpen()) << "stays open across a resize, re-centred";
    // Growing the editor by 700 x 540 moves the close button from (546, 165) by half of that, 350
    // x 270, to (896, 435), keeping the card centred.
    EXPECT_EQ(child("aboutCloseButton").getBoundsInParent(), juce::Rectangle<int>(896, 435, 64, 24));
}

// Tips and the card's close button are drawn as the editor's own panels and buttons, in its own
// typeface, not in the framework's blue bubble and system font.
TEST_F(EditorUpdateFixture, TooltipsAndTheCardsCloseButtonWearTheEditorsLook)
{
    const auto& fonts = Fonts::get();
    const auto isLight = [](juce::Colour c)
    {
        return c.getBrightness() > 0.5f;
    };

    auto* tips = tooltipWindowOf(*editor);
    ASSERT_NE(tips, nullptr);
    tips->displayTip(editor->localPointToGlobal(juce::Point<int>(100, 100)), "About Sorvanta");
    ASSERT_TRUE(tips->isVisible());
    const auto tip = tips->createComponentSnapshot(tips->getLocalBounds(), true, 1.0f);
    // Row 2 lies inside the face; row 0 is the outline, compared with alpha forced opaque because
    // the edge pixel may be only partly covered.
    EXPECT_EQ(tip.getPixelAt(tip.getWidth() / 2, 2), SorvantaLookAndFeel::backgroundPanel) << "the face";
    EXPECT_EQ(tip.getPixelAt(tip.getWidth() / 2, 0).withAlpha((juce::uint8)0xff),
              SorvantaLookAndFeel::borderIdle)
        << "the outline";
    // More than twenty light pixels show the text is drawn light on the dark face.
    EXPECT_GT(testhelpers::countPixels(tip, tip.getBounds(), isLight), 20) << "light text on the dark face";
    EXPECT_EQ(SorvantaLookAndFeel::tooltipFont().getTypefacePtr(), fonts.regular(12.0f).getTypefacePtr());
    tips->hideTip();

    clickAt(*editor, centreOf("logoButton"));
    auto& close = child<juce::TextButton>("aboutCloseButton");
    const auto face = close.createComponentSnapshot(close.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(face.getPixelAt(face.getWidth() / 2, 3), SorvantaLookAndFeel::backgroundOuter);
    EXPECT_EQ(face.getPixelAt(face.getWidth() / 2, 0).withAlpha((juce::uint8)0xff),
              SorvantaLookAndFeel::borderIdle);
    // The close button's font comes from the editor's look and feel, in the medium weight at 9
    // points.
    EXPECT_EQ(close.getLookAndFeel().getTextButtonFont(close, close.getHeight()).getTypefacePtr(),
              fonts.medium(9.0f).getTypefacePtr());
}

TEST_F(EditorUpdateFixture, AboutCardTogglesTooltipsInOneGesture)
{
    auto* parameter = processor.apvts.getParameter("tooltipsEnabled");
    ASSERT_NE(parameter, nullptr);
    auto* found = tooltipWindowOf(*editor);
    ASSERT_NE(found, nullptr);
    auto& tooltips = *found;
    EXPECT_TRUE(tooltips.showsTips()) << "on by default";

    // Changing the parameter without the card hides tips at once, as automation would.
    testhelpers::setParameter(processor, "tooltipsEnabled", 0.0f); // as automation would
    EXPECT_FALSE(tooltips.showsTips());

    clickAt(*editor, centreOf("logoButton"));
    auto& toggle = child<juce::ToggleButton>("showTooltipsToggle");
    // The toggle reflects the parameter's current state when the card opens.
    EXPECT_FALSE(toggle.getToggleState()) << "the card opens showing the parameter";

    testhelpers::GestureRecorder recorder(processor);
    EXPECT_EQ(clickAt(*editor, centreOf("showTooltipsToggle")), &toggle);
    EXPECT_TRUE(toggle.getToggleState());
    // The click must produce exactly one gesture on this parameter, so a host records it as one
    // change.
    EXPECT_EQ(recorder.summary(), "tooltipsEnabled:(v)");
    EXPECT_EQ(parameter->getValue(), 1.0f);
    EXPECT_TRUE(tooltips.showsTips()) << "back at once";
    // The toggle is among the card's controls, so clicking it does not close the card.
    EXPECT_TRUE(editor->isAboutOpen()) << "the toggle is one of the card's controls";

    clickAt(*editor, centreOf("showTooltipsToggle"));
    EXPECT_EQ(parameter->getValue(), 0.0f);
}

TEST_F(EditorUpdateFixture, AboutCardLinksOpenOnlyTheWebsitesPages)
{
    editor = openEditorLinkingTo("www.host.test");
    clickAt(*editor, centreOf("logoButton"));
    EXPECT_EQ(clickAt(*editor, centreOf("websiteLink")), &child("websiteLink"));
    EXPECT_EQ(clickAt(*editor, centreOf("userGuideLink")), &child("userGuideLink"));

    // The website link opens the host's root page and the user guide link opens its page on that
    // host.
    EXPECT_EQ(opened,
              juce::StringArray("https://www.host.test/", "https://www.host.test/sorvanta-user-guide.html"));
    EXPECT_EQ(child<juce::Button>("userGuideLink").getTooltip(), "Open Sorvanta User Guide in your browser.");
    EXPECT_EQ(child<juce::Button>("websiteLink").getTooltip(), "Open www.host.test in your browser");

    opened.clear();
    // WebBrowser::open passes only https addresses to the handler; a file address, a plain http
    // address and an empty one all stop before it.
    WebBrowser::open("file:///etc/passwd");
    WebBrowser::open("http://updates.invalid/");
    WebBrowser::open({});
    EXPECT_TRUE(opened.isEmpty()) << "only https pages reach the browser";
}

// A build names its website's host, or none (the default). Without one there is nothing to open: the
// About card has no website or user guide rows and the update badge's tooltip does not offer to open
// anything.
TEST_F(EditorUpdateFixture, WithoutAWebsiteTheEditorOffersNoLinks)
{
    // One check serves both editors in the loop; for the second, its thread has already exited and
    // the wait returns at once.
    auto& service = prepareCheck(manifestNaming("1.2.0"));
    const juce::String news = "A new version of Sorvanta is available";
    const std::pair<const char*, juce::String> badgeTips[] = {
        {"", news},
        {"www.host.test",
         news + " " + juce::String::fromUTF8("\xe2\x80\x94") + " click to open www.host.test"},
    };
    // The two link rows are 18 pixels tall, at 281 and 299, so one rectangle 36 high covers both.
    const juce::Rectangle<int> linkRows{302, 281, 296, 36}; // the website and user guide rows at 900 x 560
    for (const auto& [host, badgeTip] : badgeTips)
    {
        const bool website = juce::String(host).isNotEmpty();
        auto* e = openEditorLinkingTo(host);
        tickThroughCheck(*e, service);
        EXPECT_EQ(badge(e).getTooltip(), badgeTip) << host;

        clickAt(*e, child("logoButton", e).getBoundsInParent().getCentre());
        ASSERT_TRUE(e->isAboutOpen()) << host;
        const auto& overlay = *e->findChildWithID("aboutOverlay");
        EXPECT_EQ(overlay.findChildWithID("websiteLink") != nullptr, website) << host;
        EXPECT_EQ(overlay.findChildWithID("userGuideLink") != nullptr, website) << host;

        // The rows are drawn in the accent colour, or not at all.
        const auto rows = e->createComponentSnapshot(linkRows, true, 1.0f);
        // The accent is told apart by blue exceeding red by more than 40.
        const int accentPixels = testhelpers::countPixels(
            rows, rows.getBounds(), [](juce::Colour c) { return c.getBlue() > c.getRed() + 40; });
        EXPECT_EQ(accentPixels > 0, website) << host;

        // Where the rows would be, a click closes the card like any empty part of it.
        clickAt(*e, {450, 290});
        clickAt(*e, {450, 308});
        EXPECT_EQ(e->isAboutOpen(), website) << host;
        EXPECT_EQ(opened.size(), website ? 2 : 0) << host;
        opened.clear();
    }
}

TEST_F(EditorUpdateFixture, VersionLineNamesTheNewerVersionInPinkAndOpensTheReleaseNotes)
{
    // 1.0.10 must count as newer than 1.0.6, which only a numeric comparison of the parts gives;
    // compared as text it would sort lower.
    auto& service = prepareCheck(manifestNaming("1.0.10"));
    tickThroughCheck(*editor, service);
    clickAt(*editor, centreOf("logoButton"));

    auto& link = child("versionLink");
    ASSERT_TRUE(link.isVisible());
    const auto line = link.getBoundsInParent();
    EXPECT_EQ(line.getY(), 331);
    EXPECT_EQ(line.getHeight(), 14);
    // 450 is half the editor's 900-pixel width.
    EXPECT_NEAR(line.getCentreX(), 450, 1) << "the three pieces centred as one line";

    const auto image = editor->createComponentSnapshot(line, true, 1.0f);
    // Pink has less green than red and blue; the muted grey of the other pieces has none less.
    const auto isPink = [](juce::Colour c)
    {
        return c.getRed() > c.getGreen() + 6 && c.getBlue() > c.getGreen() + 6;
    };
    // firstPink starts past the last column so that, if nothing is pink, the position check below
    // cannot pass by accident.
    int firstPink = image.getWidth(), pinkPixels = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (isPink(image.getPixelAt(x, y)))
            {
                firstPink = juce::jmin(firstPink, x);
                ++pinkPixels;
            }
    EXPECT_GT(pinkPixels, 10);
    // Pink starting beyond the first third of the line means the leading pieces are drawn in grey.
    EXPECT_GT(firstPink, image.getWidth() / 3) << "only the \"available\" piece is pink";

    // Any part of the line opens the notes, its first piece included.
    EXPECT_EQ(clickAt(*editor, {line.getX() + 3, line.getCentreY()}), &link);
    EXPECT_EQ(opened, juce::StringArray(checkConfig.releaseNotesUrl));
    EXPECT_TRUE(editor->isAboutOpen());
}

TEST_F(EditorUpdateFixture, EveryHeaderAndCardControlIsNamedForAssistiveTechnology)
{
    editor = openEditorLinkingTo("www.host.test");
    auto& service = prepareCheck(manifestNaming("1.2.0"));
    tickThroughCheck(*editor, service);
    clickAt(*editor, centreOf("logoButton"));

    for (const auto* id : {"logoButton", "updateBadge", "aboutBackdrop", "versionLink", "aboutCloseButton",
                           "websiteLink", "userGuideLink", "showTooltipsToggle"})
    {
        // Each header and card control must supply an accessibility handler carrying a non-empty
        // title.
        const auto handler = child(id).createAccessibilityHandler();
        ASSERT_NE(handler, nullptr) << id;
        EXPECT_TRUE(handler->getTitle().isNotEmpty()) << id;
    }

    const auto toggle = child("showTooltipsToggle").createAccessibilityHandler();
    ASSERT_NE(toggle->getValueInterface(), nullptr);
    // Tips are on by default, so the toggle reports "On" to assistive technology.
    EXPECT_EQ(toggle->getValueInterface()->getCurrentValueAsString(), "On");
    EXPECT_EQ(child("updateBadge").createAccessibilityHandler()->getDescription(),
              "Sorvanta 1.2.0 is available");
}
