#include "editor/PluginEditor.h"

#include "editor/Fonts.h"
#include "editor/LogoImage.h"
#include "editor/SorvantaWebsite.h"
#include "editor/controls/ButtonFace.h"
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

    // Tab cycles within the editor.
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    addMouseListener(&pressFocus, true);

    setResizable(true, true);
    setResizeLimits(defaultWidth, defaultHeight, maximumWidth, maximumHeight);
    setSize(defaultWidth, defaultHeight);
}

SorvantaAudioProcessorEditor::~SorvantaAudioProcessorEditor()
{
    removeMouseListener(&pressFocus);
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
    if (KeyboardNavigation::showsFocusRing(logoButton))
        ButtonFace::paintFocusRingOver(g, logoButton);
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
    updateBadge.followFocus();
    followClickAreaFocus();
}

//==============================================================================
bool SorvantaAudioProcessorEditor::keyPressed(const juce::KeyPress& key)
{
    if (key.isKeyCode(juce::KeyPress::escapeKey) && aboutOpen)
    {
        closeAboutCard();
        return true;
    }
    if (!key.isKeyCode(juce::KeyPress::tabKey))
        return false;

    KeyboardNavigation::tabPressed();
    // From a control inside the home the framework moves the focus on; from the editor itself, or from
    // behind the open About card, Tab enters the home at its first (Shift-Tab: last) control.
    auto& home = keyboardHome();
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && focused != this && home.isParentOf(focused))
        return false;
    focusFirstIn(home, !key.getModifiers().isShiftDown());
    return true;
}

juce::Component& SorvantaAudioProcessorEditor::keyboardHome() noexcept
{
    return aboutOpen ? static_cast<juce::Component&>(aboutOverlay) : *this;
}

void SorvantaAudioProcessorEditor::focusFirstIn(juce::Component& container, bool forwards)
{
    if (!container.isShowing())
        return;
    const auto controls = container.createKeyboardFocusTraverser()->getAllComponents(&container);
    if (controls.empty())
        return;
    (forwards ? controls.front() : controls.back())->grabKeyboardFocus();
}

void SorvantaAudioProcessorEditor::PressFocus::mouseDown(const juce::MouseEvent& e)
{
    if (e.eventComponent != nullptr)
        editor.takeFocusAfterPress(*e.eventComponent);
}

// Runs after the framework has handed out the focus for the press and the pressed control has handled
// it. A control that took the focus (or holds it in one of its fields or its typed entry) keeps it,
// without a ring and passing its keys on until the user reaches it with the keyboard
// (KeyboardNavigation). Elsewhere (the graph, empty space, a selector or a disabled button, which take
// none) the editor takes it, so no control keeps a focus the user has left.
void SorvantaAudioProcessorEditor::takeFocusAfterPress(juce::Component& pressed)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && focused != this && !isParentOf(focused))
        return; // the press opened a menu or dialog that took the focus
    if (!isShowing())
        return;

    if (aboutOpen)
    {
        if (focused == nullptr || !aboutOverlay.isParentOf(focused))
            focusFirstIn(aboutOverlay, true);
        return;
    }
    // The pressed control itself, or one of its own fields or its typed entry.
    const bool controlHoldsIt =
        focused != nullptr &&
        (focused == &pressed || (&pressed != this && focused->getParentComponent() == &pressed));
    if (!controlHoldsIt)
        holdFocusInEditor();
}

// The editor takes the focus without wanting it otherwise: a window coming to the front hands its focus
// to the top component when that wants it, which would take it from a control the user is typing into.
void SorvantaAudioProcessorEditor::holdFocusInEditor()
{
    setWantsKeyboardFocus(true);
    grabKeyboardFocus();
    setWantsKeyboardFocus(false);
}

const juce::Component* SorvantaAudioProcessorEditor::clickAreaShowingFocusRing() const
{
    // The card's widgets are its layer's children; its backdrop never takes the focus.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || !KeyboardNavigation::showsFocusRing(*focused))
        return nullptr;
    if (focused == &logoButton || focused->getParentComponent() == &aboutOverlay)
        return focused;
    return nullptr;
}

// The ring of a transparent click area is drawn by its parent; repainted only when it moves.
void SorvantaAudioProcessorEditor::followClickAreaFocus()
{
    const auto* ringed = clickAreaShowingFocusRing();
    if (ringed == ringedClickArea)
        return;
    for (const auto* area : {ringedClickArea, ringed})
        if (area != nullptr)
            repaint(getLocalArea(area, area->getLocalBounds()).expanded(2));
    ringedClickArea = ringed;
}
