/*
 * Builds the row's four controls over the processor's parameter tree and lays them out by fixed
 * width shares. Every 33 ms it reads the phase-mode parameter and marks the quality switch
 * disabled, with its own tooltip. The selectors read and write their own parameters; the row only
 * sets their titles, segment tooltips and the quality switch's disabled state.
 */
#include "editor/controls/GlobalControlsRow.h"

#include "processor/PluginProcessor.h"

namespace
{
constexpr int repaintIntervalMs = 33;
constexpr int gap = 8;
// The row's width less its three gaps is shared out as tilt 0.72, phase mode 1, quality 1 and the
// contour switch the rest (about 1.12, for its longer labels).
constexpr float totalShares = 3.84f;
constexpr float tiltShare = 0.72f;
} // namespace

GlobalControlsRow::GlobalControlsRow(SorvantaAudioProcessor& processor)
    : tiltControl(processor), phaseModeSelector(processor.apvts, "phaseMode", {"MIN", "NAT", "LIN"}),
      qualitySelector(processor.apvts, "quality", {"STD", "HIGH", "ULTRA"}),
      contourSelector(processor.apvts, "contour", {"TRANSPARENT", "SMOOTH"})
{
    // Null when the tree has no "phaseMode" parameter; timerCallback then treats quality as fixed.
    phaseModeValue = processor.apvts.getRawParameterValue("phaseMode");

    // One tooltip per segment, in the same order as the labels passed to the selector.
    phaseModeSelector.segmentTooltips = {
        "Minimum -- lowest latency, classic minimum-phase response. Best for most mastering. Default.",
        "Natural -- low phase distortion, lower latency than Linear, excellent transparency.",
        "Linear -- no phase shift, highest latency, possible pre-ringing. Best for restoration, classical, "
        "acoustic material."};
    qualitySelector.segmentTooltips = {
        "Standard -- no oversampling.", "High -- 2x oversampling for cleaner high-frequency response.",
        "Ultra -- 4x oversampling for maximum processing precision at higher CPU cost."};
    contourSelector.segmentTooltips = {
        "Transparent -- precise, modern filter curves. Default.",
        "Smooth -- gentler proportional-Q behavior and softer shelf response."};

    phaseModeSelector.setTitle("Phase mode");
    qualitySelector.setTitle("Quality");
    contourSelector.setTitle("Contour");
    setTitle("Global controls");

    for (auto* child : std::initializer_list<juce::Component*>{&tiltControl, &phaseModeSelector,
                                                               &qualitySelector, &contourSelector})
        addAndMakeVisible(child);

    startTimer(repaintIntervalMs);
}

GlobalControlsRow::~GlobalControlsRow()
{
    stopTimer();
}

void GlobalControlsRow::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // Zero for a row narrower than its gaps. Example: a 500 px row gives (500 - 24) / 3.84 =
    // 123.96 per share. Tilt takes 89 px, phase mode and quality 123 px each, and contour the
    // remaining 141 px.
    const float share = juce::jmax((float)(width - 3 * gap) / totalShares, 0.0f);

    const int tiltWidth = juce::jmin(width, (int)(tiltShare * share));
    tiltControl.setBounds(0, 0, tiltWidth, height);
    int x = tiltWidth;
    int remaining = width - tiltWidth;

    // Each switch takes one share after its gap, as far as the row reaches; the contour switch the rest.
    const auto place = [&](juce::Component& child, bool takesTheRest)
    {
        // Gaps and widths are capped by what is left, so on a narrow row the later children shrink
        // to zero width instead of running past the right edge.
        const int before = juce::jmin(remaining, gap);
        remaining -= before;
        x += before;
        const int childWidth = takesTheRest ? remaining : juce::jmin(remaining, (int)share);
        child.setBounds(x, 0, childWidth, height);
        remaining -= childWidth;
        x += childWidth;
    };
    place(phaseModeSelector, false);
    place(qualitySelector, false);
    place(contourSelector, true);
}

void GlobalControlsRow::timerCallback()
{
    // The raw value is the choice index as a float, truncated here. Any mode other than index 0,
    // the first label "MIN", fixes quality.
    const bool fixedQuality = phaseModeValue == nullptr || (int)phaseModeValue->load() != 0;
    qualitySelector.disabled = fixedQuality;
    // Assigned on every tick, so the switch follows phase-mode changes from automation or undo
    // within one tick.
    qualitySelector.disabledText = "Quality: Fixed";
    qualitySelector.setTooltip(fixedQuality
                                   ? "Quality applies to Minimum-phase oversampling. Natural and Linear "
                                     "use fixed FIR reconstruction."
                                   : juce::String());
}

// Presents the four controls to assistive technology as one group titled "Global controls".
std::unique_ptr<juce::AccessibilityHandler> GlobalControlsRow::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::group);
}
