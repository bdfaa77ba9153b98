/*
 * Draws one band's card and edits its parameters. The header holds the band number, the audition
 * switch, the type and the routing. Value rows show frequency, gain or slope, and Q only while the
 * card is selected. A press finds its field through findFieldAt and then cycles a choice, starts
 * the AuditionSwitch sequence, or hands a value row to the shared ValueDrag or TypedEntry. Wheel
 * and keyboard fields reuse wheelField and beginTextEntry. The processor's isolatedBand atomic is
 * shared by all cards: startIsolate takes it with exchange, and handBackIsolate clears it only
 * while it still holds this band.
 */
#include "editor/controls/BandCard.h"

#include "editor/Fonts.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/KeyboardNavigation.h"
#include "editor/controls/ValueControls.h"
#include "editor/controls/ValueText.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
// Choice counts for the tap cycles; (v + 1) % count wraps the last choice back to 0.
constexpr int numTypes = 3;
constexpr int numRoutings = 5;
constexpr int numSlopes = 7;
constexpr int defaultSlopeIndex = 3; // 24 dB/oct
// After a routing tap its label is drawn white for 380 ms.
constexpr double routingFlashMs = 380.0;
constexpr int repaintIntervalMs = 33;

// Header 0 to 18 px, frequency row 18 to 40, second row 40 to 62, Q row 62 to 84, each value row
// 22 px high.
constexpr float headerHeight = 18.0f;
constexpr float bandNumberWidth = 12.0f;
constexpr float auditionColumnWidth = 18.0f;
constexpr float routingRightGap = 4.0f;
constexpr float routingWidth = 36.0f;
constexpr float rowHeight = 22.0f;
constexpr float frequencyRowTop = 18.0f;
constexpr float secondRowTop = 40.0f;
constexpr float qRowTop = 62.0f;

// Indexed by the routing choice, clamped to 0..4 wherever it is read.
constexpr std::array<const char*, 5> kModeFullName{"STEREO", "MID", "SIDE", "LEFT", "RIGHT"};

const FieldLaw frequencyLaw = FieldLaw::logarithmic(20.0f, 20000.0f);
const FieldLaw gainLaw = FieldLaw::linear(-18.0f, 18.0f, 1.0f);
const FieldLaw qLaw = FieldLaw::logarithmic(0.1f, 10.0f);

const juce::String valueTooltipEnd =
    " -- right-click to type, click-and-drag to nudge, double-click to reset, or drag the node on the graph.";

// The largest size from 9 down in quarter steps at which "STEREO" fits the 32 px routing label; measured
// once per process, since the typeface never changes.
float modeFieldFontSize()
{
    static const float size = []
    {
        for (float candidate = 9.0f; candidate >= 6.0f; candidate -= 0.25f)
            if (std::ceil(juce::GlyphArrangement::getStringWidth(Fonts::get().medium(candidate), "STEREO")) <=
                32.0f)
                return candidate;
        // If even 6 is too wide, 6 is used anyway.
        return 6.0f;
    }();
    return size;
}
} // namespace

BandCard::BandCard(SorvantaAudioProcessor& processorToEdit, int bandNumber)
    : processor(processorToEdit), band(bandNumber)
{
    auto& tree = processor.apvts;
    // Other bands leave these two handles as constructed; the code below tests them with canRead
    // before use.
    if (BandParameterView::hasTypeAndSlope(band))
    {
        typeHandle = ParameterHandle::find(tree, SorvantaParams::bandType(band));
        slopeHandle = ParameterHandle::find(tree, SorvantaParams::bandSlope(band));
    }
    modeHandle = ParameterHandle::find(tree, SorvantaParams::bandMode(band));
    frequencyHandle = ParameterHandle::find(tree, SorvantaParams::bandFreq(band));
    gainHandle = ParameterHandle::find(tree, SorvantaParams::bandGain(band));
    qHandle = ParameterHandle::find(tree, SorvantaParams::bandQ(band));
    auditionHandle = ParameterHandle::find(tree, SorvantaParams::bandAudition(band));
    // paint uses these to see whether any band is auditioned.
    bands = AllBandParameters(tree);

    setTitle("Band " + juce::String(band));
    createAccessibleFields();
    startTimer(repaintIntervalMs);
}

BandCard::~BandCard()
{
    // A card closed while its isolate is held (the host closing the window) can never see the release:
    // hand the isolate back rather than leave the band soloed.
    endUnfinishedPress();
    // The isolate and any open gesture are released before the timer stops.
    stopTimer();
}

//==============================================================================
bool BandCard::hasSlopeRow() const
{
    // The slope row replaces gain only on cut bands whose slope can be read.
    return slopeHandle.canRead() && view().isCut();
}

// A first-order cut has no resonant stage, so its Q does nothing and its field does not react.
bool BandCard::qInactive() const
{
    // A cut band whose slope cannot be read counts as inactive too.
    return view().isCut() && (!slopeHandle.canRead() || view().order() < 2);
}

// Only the three value fields have a handle; callers test takesValueEdits first, so the null is
// never dereferenced on their paths.
const ParameterHandle* BandCard::handleFor(Field field) const
{
    switch (field)
    {
    case frequency:
        return &frequencyHandle;
    case gain:
        return &gainHandle;
    case q:
        return &qHandle;
    default:
        return nullptr;
    }
}

FieldLaw BandCard::lawFor(Field field) const
{
    // Any field other than gain or Q gets the frequency law.
    return field == gain ? gainLaw : (field == q ? qLaw : frequencyLaw);
}

bool BandCard::takesValueEdits(Field field) const
{
    // Frequency always takes edits, gain only on non-cut bands, and Q only while active. Every
    // other field, none included, is refused.
    return field == frequency || (field == gain && !view().isCut()) || (field == q && !qInactive());
}

//==============================================================================
BandCard::Field BandCard::findFieldAt(juce::Point<float> p) const
{
    const auto w = (float)getWidth();
    // Header columns: 12 px margin and the 18 px audition column from the left, a 4 px gap and the 36 px
    // routing label from the right, the type label in between; each takes only what is left.
    const float auditionLeft = juce::jmin(bandNumberWidth, w);
    const float auditionRight = juce::jmin(auditionLeft + auditionColumnWidth, w);
    const float routingRight = juce::jmax(auditionRight, w - routingRightGap);
    const float routingLeft = juce::jmax(auditionRight, routingRight - routingWidth);

    // The audition hit is limited to the box's 2 to 16 px height.
    if (inRange(p.x, auditionLeft, auditionRight) && inRange(p.y, 2.0f, headerHeight - 2.0f))
        return audition;
    // With no readable type, this span falls through to the routing and value-row tests.
    if (typeHandle.canRead() && inRange(p.x, auditionRight, routingLeft) && inRange(p.y, 0.0f, headerHeight))
        return type;
    if (inRange(p.x, routingLeft, routingRight) && inRange(p.y, 0.0f, headerHeight))
        return routing;
    // A point left or right of the card hits nothing.
    if (!inRange(p.x, 0.0f, w))
        return none;
    if (inRange(p.y, frequencyRowTop, frequencyRowTop + rowHeight))
        return frequency;
    if (inRange(p.y, secondRowTop, secondRowTop + rowHeight))
        return hasSlopeRow() ? slope : gain;
    // A collapsed card does not draw the Q row, so it cannot be hit.
    if (selected && inRange(p.y, qRowTop, qRowTop + rowHeight))
        return q;
    return none;
}

//==============================================================================
void BandCard::mouseDown(const juce::MouseEvent& e)
{
    // Clears an audition press or drag left over from a release the window missed, before this
    // press starts.
    endUnfinishedPress();
    // The card is selected before the field acts.
    if (onSelect != nullptr)
        onSelect();

    const auto field = findFieldAt(e.position);
    switch (field)
    {
    case type:
        tapType();
        return;
    case routing:
        tapRouting();
        return;
    case slope:
        tapSlope();
        return;
    case audition:
        pressAudition(e.position.y);
        return;
    case frequency:
    case gain:
    case q:
    case none:
        break;
    }

    // A click on a value field does nothing while an entry is open. none also stops here, since
    // takesValueEdits refuses it.
    if (entry.isOpen() || !takesValueEdits(field))
        return;
    if (e.mods.isRightButtonDown())
        beginTextEntry(field);
    else
        drag.arm(field, e.position.y, *handleFor(field), lawFor(field));
}

void BandCard::mouseDrag(const juce::MouseEvent& e)
{
    // During an audition press the drag belongs to the switch. A move of 3 px starts the isolate,
    // and each later move sweeps the frequency.
    if (auditionSwitch.isPressed())
    {
        if (auditionSwitch.move(e.position.y))
            startIsolate();
        if (auditionSwitch.isIsolating())
            sweepFrequency(e.position.y);
        return;
    }
    // Otherwise the drag goes to whatever value field was armed, if any.
    drag.drag(e.position.y);
}

void BandCard::mouseUp(const juce::MouseEvent&)
{
    // Releasing an audition press either toggles the audition or hands the isolate back, and never
    // touches the value drag.
    if (auditionSwitch.isPressed())
    {
        releaseAudition();
        return;
    }
    drag.release();
}

void BandCard::mouseDoubleClick(const juce::MouseEvent& e)
{
    // Bands are numbered from 1, so band 1 reads index 0 of the default table.
    const auto defaultFrequency = kDefaultBandFrequencies[(size_t)(band - 1)];
    auto field = findFieldAt(e.position);
    // A double-click on an inactive gain or Q row is treated as a double-click on the card body.
    if ((field == gain && view().isCut()) || (field == q && qInactive()))
        field = none;

    switch (field)
    {
    case frequency:
        frequencyHandle.writeAsGesture(defaultFrequency);
        break;
    case gain:
        gainHandle.writeAsGesture(SorvantaDSP::kDefaultBandGainDb);
        break;
    case q:
        qHandle.writeAsGesture(SorvantaDSP::kDefaultBandQ);
        break;
    case slope:
        slopeHandle.writeAsGesture((float)defaultSlopeIndex);
        break;
    // The card body resets frequency, gain and Q, each as its own gesture.
    case none:
        frequencyHandle.writeAsGesture(defaultFrequency);
        gainHandle.writeAsGesture(SorvantaDSP::kDefaultBandGainDb);
        qHandle.writeAsGesture(SorvantaDSP::kDefaultBandQ);
        break;
    case type:
    case routing:
    case audition:
        // Header fields ignore double-clicks; both presses already ran their tap in mouseDown.
        return;
    }
    repaint();
}

void BandCard::focusOfChildComponentChanged(FocusChangeType)
{
    // Only a focus the keyboard brought selects: a click selects through mouseDown already, and a click
    // on the graph must not be undone by the window handing an earlier focus back.
    if (!hasKeyboardFocus(true) || !KeyboardNavigation::isActive() || onSelect == nullptr)
        return;
    onSelect();
    // At once rather than at the strip's next tick: the Tab that follows must find the Q row.
    setSelected(true);
}

void BandCard::handleWheelScroll(juce::Point<float> position, const juce::MouseWheelDetails& wheel)
{
    // The field under the pointer takes the wheel; non-value fields are refused in wheelField.
    wheelField(findFieldAt(position), wheel.deltaY);
}

void BandCard::wheelField(Field field, float deltaY)
{
    if (!takesValueEdits(field))
        return;
    const auto* handle = handleFor(field);
    // The new value is derived from the current one, so an unreadable handle stops here.
    if (!handle->canRead())
        return;
    handle->writeAsGesture(lawFor(field).wheelValue(handle->read(0.0f), deltaY));
    repaint();
}

void BandCard::timerCallback()
{
    // Layout runs on every tick as well, since whether gain or slope is shown can change through
    // the parameters alone.
    layoutAccessibleFields();
    if (!entry.isOpen())
        repaint();
}

//==============================================================================
void BandCard::tapType()
{
    if (typeHandle.canRead() && typeHandle.canWrite())
    {
        // Cycles from the view's current choice: 2 → 0.
        typeHandle.writeAsGesture((float)((view().typeChoice() + 1) % numTypes));
        repaint();
    }
}

void BandCard::tapRouting()
{
    if (modeHandle.canRead() && modeHandle.canWrite())
    {
        modeHandle.writeAsGesture((float)((view().channelMode() + 1) % numRoutings));
        repaint();
    }
    // The flash is set even when the write was refused, so every tap still flashes the label.
    routingFlashUntil = juce::Time::getMillisecondCounterHiRes() + routingFlashMs;
}

void BandCard::tapSlope()
{
    if (slopeHandle.canRead() && slopeHandle.canWrite())
    {
        slopeHandle.writeAsGesture((float)((view().slopeChoice() + 1) % numSlopes));
        repaint();
    }
}

void BandCard::toggleAudition()
{
    // Flips 0 and 1 as one gesture.
    auditionHandle.writeAsGesture((float)((auditionHandle.readChoice(0) + 1) % 2));
    repaint();
}

void BandCard::pressAudition(float y)
{
    // The sweep is anchored to the frequency at the moment of the press.
    sweepStartFrequency = frequencyHandle.read(0.0f);
    const auto serial = auditionSwitch.press(y);
    // After 250 ms the callback checks through the SafePointer that the card still exists, and
    // checks the serial so that only this press can become an isolate.
    juce::Timer::callAfterDelay(AuditionSwitch::holdMs,
                                [card = juce::Component::SafePointer<BandCard>(this), serial]
                                {
                                    if (card != nullptr && card->auditionSwitch.holdElapsed(serial))
                                        card->startIsolate();
                                });
}

void BandCard::startIsolate()
{
    // exchange takes the isolate even when another band holds it.
    processor.isolatedBand.exchange(band);
    repaint();
}

void BandCard::sweepFrequency(float y)
{
    if (!frequencyHandle.canWrite())
        return;
    // The host gesture opens on the first sweep move, so an isolate with no drag opens none.
    if (!sweepGestureOpen)
    {
        frequencyHandle.beginGesture();
        sweepGestureOpen = true;
    }
    // The offset is press y minus current y, so moving 30 px up passes +30 to the law.
    frequencyHandle.set(frequencyLaw.dragValue(sweepStartFrequency, auditionSwitch.pressY() - y));
}

void BandCard::releaseAudition()
{
    // mouseUp calls this only while pressed, so the result is a tap or endIsolate.
    if (auditionSwitch.release() == AuditionSwitch::Release::endIsolate)
        handBackIsolate();
    else
        toggleAudition();
    repaint();
}

void BandCard::handBackIsolate()
{
    // Another card may have taken the isolate over meanwhile: leave its band alone.
    int own = band;
    // If isolatedBand still equals this band it becomes 0; otherwise it is left unchanged and only
    // the local copy is overwritten.
    processor.isolatedBand.compare_exchange_strong(own, 0);
    // The sweep gesture closes even when the isolate had passed to another card.
    if (sweepGestureOpen)
    {
        sweepGestureOpen = false;
        frequencyHandle.endGesture();
    }
}

void BandCard::endUnfinishedPress()
{
    // A release the window never got (the pointer let go over another window, a host dialog taking
    // the mouse) would otherwise leave the band isolated or a host gesture open for good.
    if (auditionSwitch.abandon())
        handBackIsolate();
    // The drag is released here too, so no value gesture stays open.
    drag.release();
}

//==============================================================================
void BandCard::beginTextEntry(Field field)
{
    if (!takesValueEdits(field))
        return;

    // The editor sits 2 px inside its row: 20, 42 or 64 px.
    const int top = field == frequency ? 20 : (field == gain ? 42 : 64);
    // Decimals shown: 1 for frequency, 2 for gain, 3 for Q, so Q 0.707 opens as "0.707".
    const int decimals = field == frequency ? 1 : (field == gain ? 2 : 3);
    const TypedEntry::Style style{
        {4, top, getWidth() - 8, 18},        12.0f,
        juce::Justification::centredRight,   TypedEntry::signedDecimalLength,
        TypedEntry::signedDecimalCharacters, accessibleFields[(size_t)field]->getTitle()};
    const float value =
        field == frequency ? view().frequency() : (field == gain ? view().gainDb() : view().q());
    entry.open(field, style, juce::String(value, decimals));
}

void BandCard::commitTextEntry(Field field, const juce::String& text)
{
    // When finish yields no number nothing is written, but the card still repaints.
    if (const auto value = entry.finish(field, text))
        if (const auto* handle = handleFor(field))
            handle->writeAsGesture(*value);
    repaint();
}

void BandCard::setSelected(bool shouldBeSelected)
{
    // Setting the same state again does nothing.
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    // Deselecting closes an open entry, since the Q row it may sit over disappears.
    if (!selected)
        entry.close();
    layoutAccessibleFields();
    repaint();
}

//==============================================================================
juce::StringArray BandCard::typeLabels() const
{
    // Labels come from the type choice parameter; a missing or non-choice parameter gives an empty
    // list.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(typeHandle.parameter))
        return choice->choices;
    return {};
}

juce::String BandCard::typeLabel() const
{
    // Bands without a type parameter always read "Bell".
    if (!BandParameterView::hasTypeAndSlope(band))
        return "Bell";
    const auto labels = typeLabels();
    const int index = view().typeChoice();
    // An index outside the labels gives an empty string.
    return juce::isPositiveAndBelow(index, labels.size()) ? labels[index] : juce::String();
}

juce::String BandCard::routingLabel() const
{
    return SorvantaDSP::modeChoices()[juce::jlimit(0, numRoutings - 1, view().channelMode())];
}

void BandCard::paint(juce::Graphics& g)
{
    // While another band is auditioned, this card draws at 40 % opacity.
    const bool dimmed = bands.anyAuditioned() && !view().isAuditioned();
    if (dimmed)
        g.beginTransparencyLayer(0.4f);

    const auto w = (float)getWidth();
    const auto body =
        juce::Rectangle<float>(0.0f, 0.0f, w, selected ? (float)cardHeight : (float)collapsedHeight);
    g.setColour(SorvantaLookAndFeel::backgroundPanel);
    g.fillRoundedRectangle(body, 6.0f);

    // Active means a non-cut band with more than 0.01 dB of gain; such a card gets a faint accent
    // border.
    const bool active = !view().isCut() && std::abs(view().gainDb()) > 0.01f;
    g.setColour(selected ? SorvantaLookAndFeel::accent
                         : (active ? SorvantaLookAndFeel::accent.withAlpha((juce::uint8)0x66)
                                   : SorvantaLookAndFeel::borderIdle));
    // Inset half a pixel so the stroke lands on whole pixels.
    const auto border = juce::Rectangle<float>(0.5f, 0.5f, juce::jmax(w - 1.0f, 0.0f),
                                               juce::jmax(body.getHeight() - 1.0f, 0.0f));
    g.drawRoundedRectangle(border, 6.0f, selected ? 1.5f : 1.0f);

    const auto valueColour =
        selected ? SorvantaLookAndFeel::textPrimary.brighter(0.15f) : SorvantaLookAndFeel::textPrimary;
    paintHeader(g, valueColour);

    paintValueRow(g, 20, "FREQ", ValueText::frequency(view().frequency()), valueColour);
    const auto dash = SorvantaLookAndFeel::textMuted.withAlpha((juce::uint8)0x80);
    if (hasSlopeRow())
        paintValueRow(g, 42, "SLOPE", juce::String(view().order() * 6) + " dB/oct", valueColour);
    else if (view().isCut())
        paintValueRow(g, 42, "GAIN", "--", dash);
    else
        paintValueRow(g, 42, "GAIN", ValueText::gain(view().gainDb()), valueColour);
    if (selected)
        paintValueRow(g, 64, "Q", qInactive() ? "--" : juce::String(view().q(), 2),
                      qInactive() ? dash : valueColour);

    if (dimmed)
        g.endTransparencyLayer();
}

void BandCard::paintHeader(juce::Graphics& g, juce::Colour valueColour) const
{
    const auto w = (float)getWidth();
    g.setFont(Fonts::get().regular(9.0f));
    g.setColour(SorvantaLookAndFeel::textMuted);
    g.drawText(juce::String(band), juce::Rectangle<float>(0.0f, 0.0f, bandNumberWidth, headerHeight),
               juce::Justification::centredLeft, true);

    paintAuditionBox(g);

    const bool ownType = BandParameterView::hasTypeAndSlope(band);
    g.setColour(ownType ? valueColour : SorvantaLookAndFeel::textMuted);
    g.drawText(typeLabel().toUpperCase(), juce::Rectangle<float>(30.0f, 0.0f, w - 70.0f, headerHeight),
               juce::Justification::centred, true);

    // The timer's repaints end the flash once its 380 ms have passed.
    const bool flashing = juce::Time::getMillisecondCounterHiRes() < routingFlashUntil;
    g.setFont(Fonts::get().medium(modeFieldFontSize()));
    g.setColour(flashing ? juce::Colours::white : SorvantaLookAndFeel::textPrimary.brighter(0.15f));
    g.drawText(kModeFullName[(size_t)juce::jlimit(0, numRoutings - 1, view().channelMode())],
               juce::Rectangle<float>(w - 40.0f, 0.0f, routingWidth, headerHeight),
               juce::Justification::centred, true);
}

void BandCard::paintAuditionBox(juce::Graphics& g) const
{
    const juce::Rectangle<float> box(12.0f, 2.0f, 18.0f, 14.0f);
    const float corner = box.getHeight() / 4.0f;
    juce::Colour glyphColour = SorvantaLookAndFeel::textMuted;
    // Isolating is drawn ahead of the audition state.
    if (auditionSwitch.isIsolating())
    {
        g.setColour(SorvantaLookAndFeel::textPrimary);
        g.fillRoundedRectangle(box, corner);
        glyphColour = SorvantaLookAndFeel::backgroundPanel;
    }
    else if (view().isAuditioned())
    {
        g.setColour(SorvantaLookAndFeel::accent);
        g.fillRoundedRectangle(box, corner);
        glyphColour = juce::Colours::black;
    }
    else
    {
        g.setColour(SorvantaLookAndFeel::textMuted);
        g.drawRoundedRectangle(box, corner, 1.0f);
    }

    // Headphones: a half-ellipse headband over two rounded ear cups.
    const auto inner = box.reduced(0.16f * box.getWidth());
    const auto glyph = inner.reduced(0.12f * inner.getWidth());
    const float thickness = juce::jmax(0.12f * inner.getWidth(), 1.0f);
    juce::Path headband;
    // The arc runs from -halfPi to halfPi, the top half of an ellipse centred 80 % of the way down
    // the glyph.
    headband.addCentredArc(glyph.getCentreX(), glyph.getY() + 0.8f * glyph.getHeight(),
                           glyph.getWidth() / 2.0f, 0.8f * glyph.getHeight(), 0.0f,
                           -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
    g.setColour(glyphColour);
    g.strokePath(headband,
                 juce::PathStrokeType(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const float cupWidth = 0.26f * glyph.getWidth();
    const float cupHeight = 0.44f * glyph.getHeight();
    // Each cup starts 30 % of its height above the glyph's middle.
    const float cupTop = glyph.getY() + 0.5f * glyph.getHeight() - 0.3f * cupHeight;
    g.fillRoundedRectangle(glyph.getX(), cupTop, cupWidth, cupHeight, 0.3f * cupWidth);
    g.fillRoundedRectangle(glyph.getRight() - cupWidth, cupTop, cupWidth, cupHeight, 0.3f * cupWidth);
}

void BandCard::paintValueRow(juce::Graphics& g, int y, const juce::String& label, const juce::String& value,
                             juce::Colour colour) const
{
    const float innerWidth = (float)juce::jmax(getWidth() - 16, 0);
    // The label takes 40 % of the inner width and the value the rest: width 160 gives 57.6 px and
    // 86.4 px.
    const float labelWidth = 0.4f * innerWidth;
    g.setFont(Fonts::get().regular(9.0f));
    g.setColour(SorvantaLookAndFeel::textMuted);
    g.drawText(label, juce::Rectangle<float>(8.0f, (float)y, labelWidth, 18.0f),
               juce::Justification::centredLeft, true);
    g.setFont(ValueText::valueFont(12.0f));
    g.setColour(colour);
    g.drawText(value, juce::Rectangle<float>(8.0f + labelWidth, (float)y, innerWidth - labelWidth, 18.0f),
               juce::Justification::centredRight, true);
}

void BandCard::resized()
{
    // Accessible fields follow the card's size.
    layoutAccessibleFields();
}

//==============================================================================
juce::String BandCard::getTooltip()
{
    return tooltipAt(pointerPixelIn(*this));
}

juce::String BandCard::tooltipAt(juce::Point<float> p) const
{
    const juce::String resetHint = " Right-click to type, click-and-drag to nudge, or double-click to reset.";
    switch (findFieldAt(p))
    {
    case type:
        return "Band " + juce::String(band) + " type -- tap to cycle (" + typeLabels().joinIntoString(" / ") +
               ").";
    case routing:
        return "Routing: " + routingLabel() + " -- tap to cycle (Stereo / Mid / Side / Left / Right).";
    case frequency:
        return "Frequency" + valueTooltipEnd;
    case gain:
        return "Gain" + valueTooltipEnd;
    case q:
        // Q tooltips differ three ways: bell Q, active cut resonance, and the inactive first-order
        // case.
        if (!view().isCut())
            return "Q -- proportional to gain, modulated by global Contour." + resetHint;
        if (!qInactive())
            return "Resonance -- emphasis or damping right at the cutoff, independent of slope." + resetHint;
        return "Resonance has no effect at 6 dB/oct -- there's no resonant stage to control at that slope.";
    case slope:
        return "Slope -- tap to cycle (6/12/18/24/36/48/96 dB/oct), double-click to reset to 24 dB/oct.";
    case audition:
        if (view().isAuditioned())
            return "Audition is on for this band -- tap to stop. Other bands are muted and receded on the "
                   "graph. "
                   "Press and hold, then drag, to Isolate and sweep this band's frequency.";
        return "Audition -- tap to hear this band in the context of the mix; other bands are muted in audio "
               "and "
               "receded on the graph while any band is auditioned. Press and hold, then drag, to Isolate and "
               "sweep this band's frequency.";
    case none:
        break;
    }
    // Anywhere else on the card the tooltip names the body's double-click reset.
    return "Band " + juce::String(band) + ". Double-click here to reset Freq/Gain/Q to default.";
}

//==============================================================================
juce::String BandCard::valueTextFor(Field field) const
{
    switch (field)
    {
    case audition:
        // An isolate is reported ahead of the audition state.
        if (auditionSwitch.isIsolating())
            return "Isolated";
        return view().isAuditioned() ? "On" : "Off";
    case type:
        return typeLabel();
    case routing:
        return routingLabel();
    case frequency:
        return ValueText::frequency(view().frequency());
    case gain:
        return ValueText::gain(view().gainDb());
    case slope:
        return juce::String(view().order() * 6) + " dB/oct";
    case q:
        return qInactive() ? "Inactive at 6 dB/oct" : juce::String(view().q(), 2);
    case none:
        break;
    }
    return {};
}

void BandCard::createAccessibleFields()
{
    // Titles read like "Band 3 frequency".
    const auto prefix = "Band " + juce::String(band) + " ";
    struct Spec
    {
        Field field;
        const char* name;
        AccessibleField::Kind kind;
    };
    const Spec specs[] = {
        {audition, "audition", AccessibleField::Kind::toggle},
        {type, "type", AccessibleField::Kind::cycle},
        {routing, "routing", AccessibleField::Kind::cycle},
        {frequency, "frequency", AccessibleField::Kind::adjustable},
        {gain, "gain", AccessibleField::Kind::adjustable},
        {slope, "slope", AccessibleField::Kind::cycle},
        {q, "Q", AccessibleField::Kind::adjustable},
    };
    // order counts only the fields created, so focus order has no gaps on bands without type and
    // slope.
    int order = 1;
    for (const auto& spec : specs)
    {
        if ((spec.field == type || spec.field == slope) && !BandParameterView::hasTypeAndSlope(band))
            continue;
        auto field = std::make_unique<AccessibleField>(prefix + spec.name, spec.kind);
        const auto f = spec.field;
        field->valueText = [this, f]
        {
            return valueTextFor(f);
        };
        field->setExplicitFocusOrder(order++);
        switch (f)
        {
        case audition:
            field->isOn = [this]
            {
                return view().isAuditioned();
            };
            field->press = [this]
            {
                toggleAudition();
            };
            break;
        case type:
            field->press = [this]
            {
                tapType();
            };
            break;
        case routing:
            field->press = [this]
            {
                tapRouting();
            };
            break;
        case slope:
            field->press = [this]
            {
                tapSlope();
            };
            break;
        case frequency:
        case gain:
        case q:
            // The field gets the value's handle, so assistive technology writes the same parameter
            // as the mouse.
            field->parameter = *handleFor(f);
            field->step = [this, f](float deltaY)
            {
                wheelField(f, deltaY);
            };
            field->openEntry = [this, f]
            {
                beginTextEntry(f);
            };
            break;
        case none:
            break;
        }
        // Added hidden; layoutAccessibleFields decides which fields show.
        addChildComponent(*field);
        // The array is indexed by the Field value, so lookups by field find the matching field.
        accessibleFields[(size_t)f] = std::move(field);
    }
}

void BandCard::layoutAccessibleFields()
{
    const int w = getWidth();
    const auto place = [this](Field f, juce::Rectangle<int> bounds, bool shown)
    {
        // Skips fields never created, such as type and slope on bands without them.
        if (auto& field = accessibleFields[(size_t)f])
        {
            field->setBounds(bounds);
            field->setVisible(shown);
        }
    };
    place(audition, {12, 2, 18, 14}, true);
    place(type, {30, 0, juce::jmax(w - 70, 0), 18}, true);
    place(routing, {juce::jmax(w - 40, 0), 0, 36, 18}, true);
    place(frequency, {0, 18, w, 22}, true);
    // Gain and slope share one rectangle, and only one of them is visible.
    place(gain, {0, 40, w, 22}, !hasSlopeRow());
    place(slope, {0, 40, w, 22}, hasSlopeRow());
    // Q is shown only while selected, so Tab skips it on a collapsed card.
    place(q, {0, 62, w, 22}, selected);
}

std::unique_ptr<juce::AccessibilityHandler> BandCard::createAccessibilityHandler()
{
    // A group role, so screen readers present the fields under the card's "Band n" title.
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::group);
}
