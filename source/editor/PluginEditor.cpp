#include "editor/PluginEditor.h"

#include "editor/Fonts.h"
#include "editor/LogoImage.h"
#include "editor/SorvantaWebsite.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr float logoLeft = 30.0f;
constexpr float logoHeightFraction = 0.55f;
constexpr int footerHeight = 32;
constexpr int bandStripHeight = 100;
constexpr int bandStripGap = 10;
constexpr int controlsRowHeight = 36;
constexpr int controlsRowGap = 8;
constexpr int outputTrimWidth = 48;
constexpr int outputTrimGap = 6;
constexpr int polarityWidth = 36;
constexpr int polarityGap = 4;
constexpr int resetWidth = 60;
constexpr int resetGap = 8;
constexpr int badgeGapAfterLogo = 18;
constexpr int badgeWidth = 118;
constexpr int headerItemHeight = 22;
constexpr int utilityRowWidth = 300;
constexpr juce::uint8 bypassDimAlpha = 0x8c;
} // namespace

SorvantaAudioProcessorEditor::SorvantaAudioProcessorEditor(SorvantaAudioProcessor& processorToEdit)
    : SorvantaAudioProcessorEditor(processorToEdit, SorvantaWebsite::host())
{
}

SorvantaAudioProcessorEditor::SorvantaAudioProcessorEditor(SorvantaAudioProcessor& processorToEdit,
                                                           const juce::String& websiteHostToLink)
    : juce::AudioProcessorEditor(processorToEdit), audioProcessor(processorToEdit),
      websiteHost(websiteHostToLink), graph(processorToEdit), utilityRow(processorToEdit),
      bandStrip(processorToEdit, graph), resetButton(processorToEdit), polarityButton(processorToEdit)
{
    setLookAndFeel(&lookAndFeel);
    logo = loadLogoImage();

    bypassValue = audioProcessor.apvts.getRawParameterValue("bypass");
    bypassDimmed = bypassValue != nullptr && bypassValue->load() >= 0.5f;

    setUpUpdateBadge();
    startTimer(timerIntervalMs);
    setUpAboutCard();

    graph.setComponentID("graph");
    utilityRow.setComponentID("utilityRow");
    bandStrip.setComponentID("bandStrip");
    resetButton.setComponentID("resetButton");
    polarityButton.setComponentID("polarityButton");
    outputTrimPanel.setComponentID("outputTrimPanel");
    globalControls.setComponentID("globalControls");
    for (auto* panel :
         std::initializer_list<juce::Component*>{&graph, &globalControls, &utilityRow, &bandStrip,
                                                 &resetButton, &polarityButton, &outputTrimPanel})
        addAndMakeVisible(panel);

    addChildComponent(valueMagnifier);
    valueMagnifier.minTop = margin + headerHeight;

    setResizable(true, true);
    setResizeLimits(defaultWidth, defaultHeight, maximumWidth, maximumHeight);
    setSize(defaultWidth, defaultHeight);
}

SorvantaAudioProcessorEditor::~SorvantaAudioProcessorEditor()
{
    updateBadge.setLookAndFeel(nullptr);
    stopTimer();
    setLookAndFeel(nullptr);
}

juce::Rectangle<float> SorvantaAudioProcessorEditor::logoArea() const
{
    if (!logo.isValid())
        return {};

    const float h = logoHeightFraction * (float)headerHeight;
    const float w = h * (float)logo.getWidth() / (float)logo.getHeight();
    const float y = (float)margin + (float)headerHeight * 0.5f - h * 0.5f;
    return {logoLeft, y, w, h};
}

void SorvantaAudioProcessorEditor::resized()
{
    auto area = getLocalBounds().reduced(margin);
    const int areaWidth = area.getWidth();
    const auto header = area.removeFromTop(headerHeight);
    area.removeFromBottom(footerHeight); // kept empty below the band strip

    bandStrip.setBounds(area.removeFromBottom(bandStripHeight));
    area.removeFromBottom(bandStripGap);
    const auto controlsRow = area.removeFromBottom(controlsRowHeight);
    area.removeFromBottom(controlsRowGap);

    outputTrimPanel.setBounds(area.removeFromRight(outputTrimWidth));
    area.removeFromRight(outputTrimGap);
    graph.setBounds(area);

    layoutControlsRow(controlsRow);

    const auto logoBounds = logoArea();
    logoButton.setBounds(logoBounds.getSmallestIntegerContainer());

    const int badgeX = logo.isValid() ? (int)std::ceil(logoLeft + logoBounds.getWidth()) + badgeGapAfterLogo
                                      : badgeGapAfterLogo;
    const int headerItemY = margin + (header.getHeight() - headerItemHeight) / 2;
    updateBadge.setBounds(badgeX, headerItemY, badgeWidth, headerItemHeight);

    const int utilitySlot = juce::jmin(areaWidth, utilityRowWidth);
    const int utilityX = margin + areaWidth - utilitySlot + (utilitySlot - utilityRowWidth) / 2;
    utilityRow.setBounds(utilityX, headerItemY, utilityRowWidth, headerItemHeight);

    layoutAboutCard();
}

void SorvantaAudioProcessorEditor::layoutControlsRow(juce::Rectangle<int> row)
{
    polarityButton.setBounds(row.removeFromRight(polarityWidth));
    row.removeFromRight(polarityGap);
    resetButton.setBounds(row.removeFromRight(resetWidth));
    row.removeFromRight(resetGap);
    globalControls.setBounds(row);
}

void SorvantaAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(SorvantaLookAndFeel::backgroundOuter);

    const auto areaWidth = (float)juce::jmax(getWidth() - 2 * margin, 0);
    g.setColour(SorvantaLookAndFeel::textPrimary);
    g.setFont(Fonts::get().medium(24.0f).withExtraKerningFactor(0.08f));
    g.drawText("SORVANTA.",
               juce::Rectangle<float>((float)margin, (float)margin, areaWidth, (float)headerHeight),
               juce::Justification::centred, true);

    if (logo.isValid())
    {
        const auto area = logoArea();
        g.drawImage(logo, (int)area.getX(), (int)area.getY(), (int)area.getWidth(), (int)area.getHeight(), 0,
                    0, logo.getWidth(), logo.getHeight());
    }
}

void SorvantaAudioProcessorEditor::paintOverChildren(juce::Graphics& g)
{
    if (bypassDimmed)
        g.fillAll(juce::Colours::black.withAlpha(bypassDimAlpha));
}

void SorvantaAudioProcessorEditor::timerCallback()
{
    // Polled rather than listened to, so host automation, the bypass button and undo all show alike.
    const bool dim = bypassValue != nullptr && bypassValue->load() >= 0.5f;
    if (dim != bypassDimmed)
    {
        bypassDimmed = dim;
        repaint();
    }

    pollUpdateCheck();
    updateBadge.followFocus(juce::Component::getCurrentlyFocusedComponent() == &updateBadge);
}
