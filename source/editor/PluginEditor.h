#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/AboutCloseButtonLookAndFeel.h"
#include "editor/EQGraphComponent.h"
#include "editor/KestranoUpdateService.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/ValueMagnifier.h"
#include "editor/WheelRedirector.h"
#include "editor/controls/BandStripComponent.h"
#include "editor/controls/GlobalControlsRow.h"
#include "editor/controls/KeyboardButton.h"
#include "editor/controls/KeyboardNavigation.h"
#include "editor/controls/OutputTrimPanel.h"
#include "editor/controls/ParameterHandle.h"
#include "editor/controls/PolarityButton.h"
#include "editor/controls/ResetButton.h"
#include "editor/controls/UtilityButtonsRow.h"

#include <atomic>

class SorvantaAudioProcessor;

// The plug-in's window content: header with title, logo and update badge, the About card, the
// response graph, the control rows, the bypass dimming, and the services (value magnifier, wheel
// routing, tooltips) its controls share. Message thread only; it starts the process-wide update check
// and polls it, never waiting for it.
//
// Keyboard: Tab and Shift-Tab walk the controls and cycle within the editor (within the About card
// while it is open). The editor itself takes the focus when a click lands where no control takes it
// (the graph, empty space), so no control keeps a focus the user has moved away from; keys it does
// not use (Space for the transport) go on to the host. Escape closes the About card.
class SorvantaAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int defaultWidth = 900;
    static constexpr int defaultHeight = 560;
    static constexpr int maximumWidth = 1600;
    static constexpr int maximumHeight = 1100;
    static constexpr int timerIntervalMs = 33;
    // The update check starts on this tick of the timer (counted from 0), about 1.5 s after opening.
    static constexpr int updateCheckStartTick = 44;
    static constexpr int tooltipDelayMs = 700;
    static constexpr const char* currentVersion = "1.0.6";

    // The About card's layer: dims the editor and draws the card; its buttons lie on it. While it is
    // shown the keyboard stays on it: Tab cycles through its controls, whose focus rings it draws.
    class AboutOverlay : public juce::Component
    {
    public:
        explicit AboutOverlay(SorvantaAudioProcessorEditor& owner) : editor(owner) {}
        void paint(juce::Graphics& g) override;
        void paintOverChildren(juce::Graphics& g) override;

    private:
        SorvantaAudioProcessorEditor& editor;
    };

    // The header's "UPDATE AVAILABLE" button; the editor's timer follows the focus for its ring.
    using UpdateBadgeButton = KeyboardButton<juce::TextButton>;

    // Draws the badge as pink text alone, brighter while the mouse is over it.
    class UpdateBadgeLookAndFeel : public SorvantaLookAndFeel
    {
    public:
        ~UpdateBadgeLookAndFeel() override;
        void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
        void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted,
                            bool down) override;
    };

    // The framework's tooltip window, silent while "tooltipsEnabled" is off.
    class TogglingTooltipWindow : public juce::TooltipWindow
    {
    public:
        using juce::TooltipWindow::TooltipWindow;
        juce::String getTipFor(juce::Component& component) override;
        // Read afresh for every tip, so automation and the About card's switch take effect at once.
        bool showsTips() const noexcept;

        std::atomic<float>* tooltipsEnabledValue = nullptr;
    };

    // Links to the maker's website on the build's host (SorvantaWebsite::host()).
    explicit SorvantaAudioProcessorEditor(SorvantaAudioProcessor& processorToEdit);
    // Links to the website on `websiteHost`; with an empty host the editor offers no website at all:
    // no website or user guide rows on the About card, no "click to open" in the badge's tooltip.
    SorvantaAudioProcessorEditor(SorvantaAudioProcessor& processorToEdit, const juce::String& websiteHost);
    ~SorvantaAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    bool keyPressed(const juce::KeyPress& key) override;

    bool isBypassDimmed() const noexcept { return bypassDimmed; }
    bool isAboutOpen() const noexcept { return aboutOpen; }
    ValueMagnifier& getValueMagnifier() noexcept { return valueMagnifier; }

    // The product as the update check sees it; built anew on every call.
    KestranoUpdate::ProductConfig makeUpdateConfig() const;

private:
    static constexpr int margin = 12;
    static constexpr int headerHeight = 52;

    juce::Rectangle<float> logoArea() const;
    void layoutControlsRow(juce::Rectangle<int> row);

    void setUpUpdateBadge();
    void pollUpdateCheck();
    void showUpdateAvailable(const KestranoUpdate::Service& service);

    bool hasWebsite() const noexcept { return websiteHost.isNotEmpty(); }
    juce::String websiteAddress(const juce::String& path) const;

    // Where the keyboard works now: the About card while it is open, else the whole editor.
    juce::Component& keyboardHome() noexcept;
    void focusFirstIn(juce::Component& container, bool forwards);
    void takeFocusAfterPress(juce::Component& pressed);
    void holdFocusInEditor();
    // The logo or the card widget whose ring the editor draws (they are transparent click areas or
    // framework widgets), or null.
    const juce::Component* clickAreaShowingFocusRing() const;
    void followClickAreaFocus();

    void setUpAboutCard();
    void layoutAboutCard();
    void layoutVersionLink();
    void openAboutCard();
    void closeAboutCard();
    void setAboutCardVisible(bool visible);
    void writeTooltipsSetting();

    std::atomic<float>* bypassValue = nullptr;
    bool bypassDimmed = false;
    SorvantaAudioProcessor& audioProcessor;
    const juce::String websiteHost; // empty: no website
    SorvantaLookAndFeel lookAndFeel;
    juce::Image logo;
    bool aboutOpen = false;
    AboutOverlay aboutOverlay{*this};
    KeyboardButton<juce::TextButton> logoButton;
    juce::TextButton aboutBackdrop;
    KeyboardButton<juce::TextButton> websiteLink, userGuideLink;
    UpdateBadgeLookAndFeel updateBadgeLookAndFeel;
    UpdateBadgeButton updateBadge;
    KeyboardButton<juce::TextButton> versionLink;
    bool updateCheckStarted = false;
    int tickCount = 0;
    bool updateHandled = false;
    juce::String latestVersion; // empty until a newer version is known
    juce::String releaseNotesUrl;
    AboutCloseButtonLookAndFeel aboutCloseLookAndFeel;
    KeyboardButton<juce::TextButton> aboutCloseButton{"CLOSE"};
    KeyboardButton<juce::ToggleButton> showTooltipsToggle{"Show tooltips"};
    ParameterHandle tooltipsEnabled;
    EQGraphComponent graph;
    GlobalControlsRow globalControls{audioProcessor};
    UtilityButtonsRow utilityRow;
    BandStripComponent bandStrip;
    ResetButton resetButton;
    PolarityButton polarityButton;
    ValueMagnifier valueMagnifier;
    OutputTrimPanel outputTrimPanel{audioProcessor, valueMagnifier};
    TogglingTooltipWindow tooltipWindow{this, tooltipDelayMs};
    KeyboardNavigation::PressWatcher pressWatcher;
    // Hears every press inside the editor after the pressed control has handled it.
    struct PressFocus : juce::MouseListener
    {
        explicit PressFocus(SorvantaAudioProcessorEditor& owner) : editor(owner) {}
        void mouseDown(const juce::MouseEvent& e) override;
        SorvantaAudioProcessorEditor& editor;
    } pressFocus{*this};
    const juce::Component* ringedClickArea = nullptr;
    // Built last so every control exists before wheel events are routed to them; destroyed first.
    WheelRedirector wheelRedirector{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SorvantaAudioProcessorEditor)
};
