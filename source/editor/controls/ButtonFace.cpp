/*
 * Holds the shared pieces of the small self-drawn buttons: reading and flipping a switch
 * parameter, drawing the framed caption and focus ring, and deciding when that ring shows. Buttons
 * call followFocus as focus moves, repaint when it answers true, and draw the ring with
 * paintFocusRing or paintFocusRingOver. Each function works only on what it is passed.
 */
#include "editor/controls/ButtonFace.h"

#include "editor/Fonts.h"
#include "editor/PanelFace.h"
#include "editor/SorvantaLookAndFeel.h"
#include "editor/controls/KeyboardNavigation.h"

namespace ButtonFace
{
namespace
{
constexpr float cornerSize = 6.0f;
constexpr float focusRingCorner = 3.0f;
constexpr float focusRingThickness = 1.2f;
constexpr juce::uint8 focusRingAlpha = 0x8c;
} // namespace

bool isOn(const std::atomic<float>* rawValue) noexcept
{
    return rawValue != nullptr && rawValue->load() >= 0.5f;
}

void toggle(juce::RangedAudioParameter* parameter, const std::atomic<float>* rawValue)
{
    if (parameter == nullptr)
        return;
    // The begin and end around the single set make the flip reach the host as one change gesture.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(isOn(rawValue) ? 0.0f : 1.0f);
    parameter->endChangeGesture();
}

void paintFramedCaption(juce::Graphics& g, juce::Rectangle<float> bounds, bool highlighted,
                        const juce::String& caption, const juce::Font& font, juce::Colour captionColour)
{
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();
    // Only the size of bounds is used; the panel is drawn from the origin, so the Graphics must
    // already be in the button's own coordinates.
    paintPanelFace(g, {0.0f, 0.0f, w, h},
                   highlighted ? SorvantaLookAndFeel::accent : SorvantaLookAndFeel::borderIdle, cornerSize,
                   highlighted ? 1.5f : 1.0f);

    g.setColour(captionColour);
    g.setFont(font);
    g.drawText(caption, juce::Rectangle<float>(0.0f, 0.0f, w, h), juce::Justification::centred, true);
}

bool followFocus(const juce::Component& button, bool& showFocusRing, bool& focusFromMouse)
{
    const bool before = showFocusRing;
    if (button.hasKeyboardFocus(false))
        showFocusRing = !focusFromMouse && KeyboardNavigation::isActive();
    else
    {
        // Clearing the mouse flag on focus loss means the next focus, if the keyboard brings it,
        // shows the ring.
        focusFromMouse = false;
        showFocusRing = false;
    }
    return showFocusRing != before;
}

void paintFocusRing(juce::Graphics& g, juce::Rectangle<float> bounds)
{
    g.setColour(SorvantaLookAndFeel::textMuted.withAlpha(focusRingAlpha));
    // Insetting by 0.6, half the 1.2 stroke, keeps the line inside the bounds: a 40 by 20 area
    // gets a 38.8 by 18.8 ring at (0.6, 0.6).
    g.drawRoundedRectangle(0.6f, 0.6f, juce::jmax(bounds.getWidth() - 1.2f, 0.0f),
                           juce::jmax(bounds.getHeight() - 1.2f, 0.0f), focusRingCorner, focusRingThickness);
}

void paintFocusRingOver(juce::Graphics& g, const juce::Component& child)
{
    // The saved state undoes the translation when this returns, so the parent's later drawing is
    // not shifted.
    const juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::translation(child.getPosition().toFloat()));
    paintFocusRing(g, child.getLocalBounds().toFloat());
}

bool releasedInside(const juce::Component& component, const juce::MouseEvent& event)
{
    // The event position is in the coordinates of the component that received the event, so this
    // compares against that component's own bounds.
    return component.getLocalBounds().contains(event.getPosition());
}

bool isPressKey(const juce::KeyPress& key) noexcept
{
    return key.getKeyCode() == juce::KeyPress::spaceKey || key.getKeyCode() == juce::KeyPress::returnKey;
}

juce::Font captionFont()
{
    return Fonts::get().medium(9.0f).withExtraKerningFactor(0.1f);
}
} // namespace ButtonFace
