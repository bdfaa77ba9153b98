#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Drawing and behaviour shared by the editor's small self-drawn buttons. Message thread only.
namespace ButtonFace
{
// A switch parameter reads as on from 0.5 up; a missing parameter reads as off.
bool isOn(const std::atomic<float>* rawValue) noexcept;

// Flips a switch parameter as one host change gesture. Does nothing without the parameter.
void toggle(juce::RangedAudioParameter* parameter, const std::atomic<float>* rawValue);

// The rounded panel, its outline (accent 1.5 px when highlighted, idle 1 px otherwise) and a
// centred caption.
void paintFramedCaption(juce::Graphics& g, juce::Rectangle<float> bounds, bool highlighted,
                        const juce::String& caption, const juce::Font& font, juce::Colour captionColour);

// Follows which component holds the keyboard focus: the ring shows only for focus that the keyboard
// brought (KeyboardNavigation), never for focus a mouse press on the button gave it. Answers whether
// showFocusRing changed.
bool followFocus(const juce::Component& button, bool& showFocusRing, bool& focusFromMouse);

void paintFocusRing(juce::Graphics& g, juce::Rectangle<float> bounds);
// The same ring drawn by a parent over its child: for click areas that are transparent or drawn by the
// framework.
void paintFocusRingOver(juce::Graphics& g, const juce::Component& child);

// Whether a mouse release ends inside the component, so a press dragged off and released does nothing.
bool releasedInside(const juce::Component& component, const juce::MouseEvent& event);

bool isPressKey(const juce::KeyPress& key) noexcept;

// The caption of the small framed buttons (RESET, A/B, the About card's CLOSE): medium 9 px, spaced.
juce::Font captionFont();

inline constexpr double pressFlashMs = 380.0;
} // namespace ButtonFace
