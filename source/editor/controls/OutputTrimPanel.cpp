/*
 * Draws and drives the output panel: an AUTO toggle strip at the top, the TRIM field below it, and
 * the output meter from y 70 down. Mouse presses are sorted by area into a toggle press, a trim
 * drag, or a typed entry on right-click. The wheel and the accessible trim field both go through
 * stepTrim, and each write is one host gesture. Child components laid over the same areas carry
 * the toggle, the trim and the meter level for assistive technology. A 33 ms timer ticks the
 * meter's peak hold.
 */
#include "editor/controls/OutputTrimPanel.h"

#include "editor/Fonts.h"
#include "editor/PanelFace.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/ValueMagnifier.h"
#include "editor/controls/ValueControls.h"
#include "editor/controls/ValueText.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
// Names the trim field to drag.arm, entry.open and entry.finish, since the panel has just this one
// field.
constexpr int trimEntryField = 1;
constexpr float controlBlockMaxHeight = 62.0f;
constexpr float toggleHeightMax = 19.0f;
constexpr float labelTopGap = 3.5f;
constexpr float labelHeightMax = 14.0f;
constexpr float meterTop = 70.0f;
constexpr float meterMaxWidth = 42.0f;
constexpr float cornerSize = 6.0f;

// Entry field: 4 px in from the sides, from y 38 down to 1.5 px above the field's bottom, at most 22 px.
constexpr int entryInset = 4;
constexpr int entryTop = 38;
constexpr int entryMaxHeight = 22;
constexpr float entryBottomGap = 1.5f;

// -24 to +24 dB: a drag crosses the 48 dB span in 150 px (0.32 dB per px), and the wheel moves 1
// dB per unit of delta.
const FieldLaw trimLaw = FieldLaw::linear(-24.0f, 24.0f, 1.0f);
} // namespace

// The meter's level as assistive technology reads it; the meter draws itself in the panel.
class OutputTrimPanel::MeterReadout : public juce::Component
{
public:
    explicit MeterReadout(OutputTrimPanel& panelToRead) : panel(panelToRead)
    {
        setTitle("Output level");
        // Takes no clicks, so presses over the meter reach the panel underneath.
        setInterceptsMouseClicks(false, false);
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler>(
            *this, juce::AccessibilityRole::staticText, juce::AccessibilityActions(),
            juce::AccessibilityHandler::Interfaces{std::make_unique<Value>(panel)});
    }

private:
    class Value : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit Value(OutputTrimPanel& panelToRead) : panel(panelToRead) {}
        bool isReadOnly() const override { return true; }
        void setValueAsString(const juce::String&) override {}
        juce::String getCurrentValueAsString() const override
        {
            // Reads the analyzer each time it is asked, so it reports the live level. A channel at
            // or below the analyzer's meter floor reads as "silent".
            const auto levels = panel.readOutputLevels();
            const auto channel = [](const char* name, float db)
            {
                return juce::String(name) + " " +
                       (db <= KestranoAnalyzer::kMeterFloorDb ? juce::String("silent") : ValueText::gain(db));
            };
            return channel("L", levels[0]) + ", " + channel("R", levels[1]);
        }

    private:
        OutputTrimPanel& panel;
    };

    OutputTrimPanel& panel;
};

OutputTrimPanel::OutputTrimPanel(SorvantaAudioProcessor& processorToEdit, ValueMagnifier& valueMagnifier)
    : processor(processorToEdit), magnifier(valueMagnifier)
{
    // Looked up once. Reads pass a fallback to the handle: 0 dB for the trim, off for auto gain.
    autoGainHandle = ParameterHandle::find(processor.apvts, "autoGain");
    trimHandle = ParameterHandle::find(processor.apvts, "outputTrim");
    setTitle("Output");
    createAccessibleFields();
    startTimer(timerIntervalMs);
}

OutputTrimPanel::~OutputTrimPanel()
{
    drag.release();
    stopTimer();
    entry.close();
}

//==============================================================================
float OutputTrimPanel::controlBlockHeight() const
{
    // The control block is the top 62 px at most, and the toggle, trim field and entry box all lie
    // inside it.
    return juce::jmin((float)getHeight(), controlBlockMaxHeight);
}

juce::Rectangle<float> OutputTrimPanel::toggleArea() const
{
    return {0.0f, 0.0f, (float)getWidth(), juce::jmin(controlBlockHeight(), toggleHeightMax)};
}

juce::Rectangle<float> OutputTrimPanel::trimFieldArea() const
{
    // The field starts at y 19 even in a shorter block, and its height is clamped at zero. At full
    // height it spans y 19 to 62.
    return {0.0f, toggleHeightMax, (float)getWidth(),
            juce::jmax(controlBlockHeight() - toggleHeightMax, 0.0f)};
}

juce::Rectangle<float> OutputTrimPanel::labelArea() const
{
    const auto field = trimFieldArea();
    // The gap and the label shrink to fit a short field. At full height the label spans y 22.5 to
    // 36.5, and valueArea runs from there to 62.
    const float gap = juce::jmin(field.getHeight(), labelTopGap);
    return {0.0f, field.getY() + gap, field.getWidth(), juce::jmin(field.getHeight() - gap, labelHeightMax)};
}

juce::Rectangle<float> OutputTrimPanel::valueArea() const
{
    const auto label = labelArea();
    return label.withY(label.getBottom()).withBottom(trimFieldArea().getBottom());
}

juce::Rectangle<int> OutputTrimPanel::entryBounds() const
{
    // At full height the bottom is (int)(62 - 1.5) = 60, giving the 22 px maximum. The limit keeps
    // the height within 0..22 on a short panel.
    const int bottom = (int)(trimFieldArea().getBottom() - entryBottomGap);
    return {entryInset, entryTop, juce::jmax(getWidth() - 2 * entryInset, 0),
            juce::jlimit(0, entryMaxHeight, bottom - entryTop)};
}

juce::Rectangle<float> OutputTrimPanel::meterArea() const
{
    const float w = (float)getWidth();
    const float meterWidth = juce::jmin(w, meterMaxWidth);
    // Centred, up to 42 px wide, from y 70 to the bottom. Nothing is drawn between the block's 62
    // px and the meter.
    return {(w - meterWidth) / 2.0f, meterTop, meterWidth, juce::jmax((float)getHeight() - meterTop, 0.0f)};
}

//==============================================================================
float OutputTrimPanel::trimDb() const
{
    return trimHandle.read(0.0f);
}

bool OutputTrimPanel::autoGainOn() const
{
    return autoGainHandle.readSwitch(false);
}

juce::String OutputTrimPanel::formatTrimText(float db)
{
    return ValueText::gain(db);
}

OutputMeter::Levels OutputTrimPanel::readOutputLevels() const
{
    // The analyzer's held output peaks, or silence while it is resetting.
    return {processor.analyzer.getOutputPeakDb(0), processor.analyzer.getOutputPeakDb(1)};
}

//==============================================================================
void OutputTrimPanel::mouseDown(const juce::MouseEvent& e)
{
    // A toggle press only records itself, and the toggle flips on release. Trim presses are
    // ignored while a typed entry is open.
    pressMode = Press::none;
    if (toggleArea().contains(e.position))
    {
        pressMode = Press::autoGainToggle;
        return;
    }
    if (entry.isOpen() || !trimFieldArea().contains(e.position))
        return;

    // Right-click opens typed entry instead. Any other button arms a drag from this y.
    if (e.mods.isRightButtonDown())
    {
        beginTextEntry();
        return;
    }
    pressMode = Press::trimField;
    drag.arm(trimEntryField, e.position.y, trimHandle, trimLaw);
}

void OutputTrimPanel::mouseDrag(const juce::MouseEvent& e)
{
    if (pressMode == Press::trimField && drag.drag(e.position.y))
    {
        // Shown on every step without a hide, so the read-out stays up for the whole drag.
        showTrimInMagnifier();
        repaint();
    }
}

void OutputTrimPanel::mouseUp(const juce::MouseEvent&)
{
    // Every release ends the drag and schedules the magnifier's hide. The auto gain flips whenever
    // the press began on the strip, even if the release lands elsewhere.
    drag.release();
    magnifier.scheduleHide();
    const auto released = pressMode;
    pressMode = Press::none;
    if (released == Press::autoGainToggle)
        toggleAutoGain();
}

void OutputTrimPanel::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (!trimFieldArea().contains(e.position))
        return;
    // Resets the trim to 0 dB as one gesture.
    trimHandle.writeAsGesture(0.0f);
    repaint();
}

void OutputTrimPanel::handleWheelScroll(juce::Point<float> position, const juce::MouseWheelDetails& wheel)
{
    if (trimFieldArea().contains(position))
        stepTrim(wheel.deltaY);
}

void OutputTrimPanel::stepTrim(float deltaY)
{
    // Needs both read and write, since the new value comes from the current one. Example: 2 dB
    // with a delta of 0.5 gives 2.5 dB; at 24 dB further upward steps clamp and stay.
    if (!trimHandle.canRead() || !trimHandle.canWrite())
        return;
    trimHandle.writeAsGesture(trimLaw.wheelValue(trimDb(), deltaY));
    // A wheel step has no release to hide the read-out, so it schedules the hide at once.
    showTrimInMagnifier();
    magnifier.scheduleHide();
    repaint();
}

void OutputTrimPanel::showTrimInMagnifier()
{
    magnifier.showFor(this, trimFieldArea().getSmallestIntegerContainer(), formatTrimText(trimDb()));
}

void OutputTrimPanel::toggleAutoGain()
{
    // Reads the state at the moment of the press, so host changes since the last paint are
    // respected.
    autoGainHandle.writeAsGesture(autoGainOn() ? 0.0f : 1.0f);
    repaint();
}

//==============================================================================
void OutputTrimPanel::beginTextEntry()
{
    // Clears any pending press, so the release that follows toggles nothing. The entry opens with
    // the trim to two decimals, e.g. "-3.50".
    pressMode = Press::none;
    if (!trimHandle.canWrite())
        return;
    const TypedEntry::Style style{entryBounds(), 9.5f, juce::Justification::centred,
                                  TypedEntry::signedDecimalLength, TypedEntry::signedDecimalCharacters};
    entry.open(trimEntryField, style, juce::String(trimDb(), 2));
}

void OutputTrimPanel::commitTextEntry(const juce::String& text)
{
    // A typed value outside -24..24 dB is clamped rather than refused, e.g. 30 becomes 24. The
    // panel repaints either way.
    if (const auto value = entry.finish(trimEntryField, text))
        trimHandle.writeAsGesture(trimLaw.clamp(*value));
    repaint();
}

//==============================================================================
void OutputTrimPanel::timerCallback()
{
    // The meter ticks even while an entry is open, so the hold keeps time; only the repaint waits.
    meter.tick(readOutputLevels());
    if (!entry.isOpen())
        repaint();
}

void OutputTrimPanel::paint(juce::Graphics& g)
{
    const float w = (float)getWidth();
    const auto block = juce::Rectangle<float>(0.0f, 0.0f, w, controlBlockHeight());
    paintPanelFace(g, block, SorvantaLookAndFeel::borderIdle, cornerSize);

    const auto toggle = toggleArea();
    const bool on = autoGainOn();
    // When on, the strip gets a faint accent fill, inset 2 px at the sides and 1 px at the top and
    // bottom.
    if (on)
    {
        g.setColour(SorvantaLookAndFeel::accent.withAlpha((juce::uint8)0x24));
        g.fillRect(juce::Rectangle<float>(2.0f, 1.0f, w - 4.0f, toggle.getHeight() - 2.0f));
    }
    g.setFont(Fonts::get().medium(8.0f).withExtraKerningFactor(0.1f));
    g.setColour(on ? SorvantaLookAndFeel::accent : SorvantaLookAndFeel::textMuted);
    g.drawText("AUTO", toggle, juce::Justification::centred, true);

    g.setColour(SorvantaLookAndFeel::borderIdle.withAlpha((juce::uint8)0xb2));
    g.drawLine(2.0f, toggle.getHeight(), w - 2.0f, toggle.getHeight(), 1.0f);

    g.setFont(Fonts::get().regular(9.0f));
    g.setColour(SorvantaLookAndFeel::textMuted);
    g.drawText("TRIM", labelArea(), juce::Justification::centred, true);

    g.setFont(ValueText::valueFont(9.5f));
    g.setColour(SorvantaLookAndFeel::textPrimary);
    g.drawText(formatTrimText(trimDb()), valueArea(), juce::Justification::centred, true);

    // Reads the analyzer again, so the bars show current peaks while the hold markers keep their
    // tick state.
    meter.paint(g, meterArea(), readOutputLevels());
}

void OutputTrimPanel::resized()
{
    layoutAccessibleFields();
}

//==============================================================================
juce::String OutputTrimPanel::getTooltip()
{
    // Follows the pointer, so the toggle, the meter and the rest of the panel each answer their
    // own text.
    return tooltipAt(pointerPixelIn(*this));
}

juce::String OutputTrimPanel::tooltipAt(juce::Point<float> p) const
{
    if (toggleArea().contains(p))
    {
        // Read live and shown to one decimal with a sign, e.g. -2.04 as "-2.0 dB" and 0 as "+0.0
        // dB".
        const float compensation = processor.autoGainCompensationDb.load();
        return juce::String("Auto Gain -- ") + (autoGainOn() ? "on" : "off") + ". Compensating " +
               (compensation >= 0.0f ? "+" : "") + juce::String(compensation, 1) + " dB" +
               " for the current EQ curve's net level change (Output Trim's own field is untouched). Click "
               "to toggle.";
    }
    if (meterArea().contains(p))
        return "Post-EQ output level (after Output Trim) -- L/R peak meter, red above 0dBFS.";
    return "Output Trim -- post-EQ gain, applied after everything else. Right-click to type, "
           "click-and-drag to nudge, double-click to reset.";
}

//==============================================================================
void OutputTrimPanel::createAccessibleFields()
{
    autoGainField = std::make_unique<AccessibleField>("Auto Gain", AccessibleField::Kind::toggle);
    autoGainField->valueText = [this]
    {
        return juce::String(autoGainOn() ? "On" : "Off");
    };
    autoGainField->isOn = [this]
    {
        return autoGainOn();
    };
    autoGainField->press = [this]
    {
        toggleAutoGain();
    };
    // Keyboard order puts the toggle before the trim field; the meter readout takes no explicit
    // order.
    autoGainField->setExplicitFocusOrder(1);

    trimField = std::make_unique<AccessibleField>("Output Trim", AccessibleField::Kind::adjustable);
    trimField->parameter = trimHandle;
    trimField->valueText = [this]
    {
        return formatTrimText(trimDb());
    };
    trimField->step = [this](float deltaY)
    {
        stepTrim(deltaY);
    };
    trimField->openEntry = [this]
    {
        beginTextEntry();
    };
    trimField->setExplicitFocusOrder(2);

    meterReadout = std::make_unique<MeterReadout>(*this);

    for (juce::Component* child :
         std::initializer_list<juce::Component*>{autoGainField.get(), trimField.get(), meterReadout.get()})
        addAndMakeVisible(child);
}

void OutputTrimPanel::layoutAccessibleFields()
{
    // Each child covers the area it stands for, so its bounds follow the drawn layout on every
    // resize.
    autoGainField->setBounds(toggleArea().getSmallestIntegerContainer());
    trimField->setBounds(trimFieldArea().getSmallestIntegerContainer());
    meterReadout->setBounds(meterArea().getSmallestIntegerContainer());
}

std::unique_ptr<juce::AccessibilityHandler> OutputTrimPanel::createAccessibilityHandler()
{
    // A group, so assistive technology presents the three children under the panel's "Output"
    // title.
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::group);
}
