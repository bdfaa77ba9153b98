// The editor's side of the update check: the badge, its look, the tooltip window, and the timer
// steps that start the check and take its result.
#include "editor/PluginEditor.h"

#include "editor/KestranoGUIPalette.h"
#include "editor/SorvantaWebsite.h"
#include "editor/WebBrowser.h"

namespace
{
constexpr juce::uint8 badgeTextRestAlpha = 0xd1;

const juce::String emDash = juce::String::fromUTF8("\xe2\x80\x94");
} // namespace

KestranoUpdate::ProductConfig SorvantaAudioProcessorEditor::makeUpdateConfig() const
{
    return {"sorvanta", websiteAddress("/updates/sorvanta.json"),
            websiteAddress("/sorvanta-release-notes.html"), currentVersion};
}

juce::String SorvantaAudioProcessorEditor::websiteAddress(const juce::String& path) const
{
    return SorvantaWebsite::addressOn(websiteHost, path);
}

void SorvantaAudioProcessorEditor::setUpUpdateBadge()
{
    updateBadge.setComponentID("updateBadge");
    updateBadge.setButtonText("UPDATE AVAILABLE");
    updateBadge.setEnabled(false);
    updateBadge.setLookAndFeel(&updateBadgeLookAndFeel);
    // The badge opens the release notes on the website; without one it only tells.
    const juce::String news = "A new version of Sorvanta is available";
    updateBadge.setTooltip(hasWebsite() ? news + " " + emDash + " click to open " + websiteHost : news);
    updateBadge.setTitle("Update available");
    updateBadge.onClick = [this]
    {
        WebBrowser::open(releaseNotesUrl);
    };
    addChildComponent(updateBadge);
}

void SorvantaAudioProcessorEditor::pollUpdateCheck()
{
    if (!updateCheckStarted && tickCount++ >= updateCheckStartTick)
    {
        updateCheckStarted = true;
        // Of several editors in the process only the first gets past the service's idle state.
        KestranoUpdate::serviceFor(makeUpdateConfig()).start();
    }

    if (!updateCheckStarted || updateHandled)
        return;

    // Looked up on every tick rather than kept: the service may be gone once the last instance is.
    const auto& service = KestranoUpdate::serviceFor(makeUpdateConfig());
    if (service.getState() == KestranoUpdate::Service::newerVersionAvailable)
        showUpdateAvailable(service);
}

void SorvantaAudioProcessorEditor::showUpdateAvailable(const KestranoUpdate::Service& service)
{
    updateHandled = true;
    latestVersion = service.getLatestVersion();
    releaseNotesUrl = service.getReleaseNotesUrl();

    updateBadge.setDescription("Sorvanta " + latestVersion + " is available");
    updateBadge.setEnabled(true);
    updateBadge.setVisible(true);
    versionLink.setEnabled(true);
    versionLink.setVisible(true);
    layoutVersionLink();
    repaint();
}

SorvantaAudioProcessorEditor::UpdateBadgeLookAndFeel::~UpdateBadgeLookAndFeel() = default;

void SorvantaAudioProcessorEditor::UpdateBadgeLookAndFeel::drawButtonBackground(juce::Graphics&,
                                                                                juce::Button&,
                                                                                const juce::Colour&, bool,
                                                                                bool)
{
}

void SorvantaAudioProcessorEditor::UpdateBadgeLookAndFeel::drawButtonText(juce::Graphics& g,
                                                                          juce::TextButton& button,
                                                                          bool highlighted, bool)
{
    g.setColour(highlighted ? KestranoGUIPalette::brandPink
                            : KestranoGUIPalette::brandPink.withAlpha(badgeTextRestAlpha));
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

juce::String SorvantaAudioProcessorEditor::TogglingTooltipWindow::getTipFor(juce::Component& component)
{
    return showsTips() ? juce::TooltipWindow::getTipFor(component) : juce::String();
}

bool SorvantaAudioProcessorEditor::TogglingTooltipWindow::showsTips() const noexcept
{
    return tooltipsEnabledValue == nullptr || tooltipsEnabledValue->load() >= 0.5f;
}
