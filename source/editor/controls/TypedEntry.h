#pragma once

#include "editor/controls/ClickAwayCommitter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

// The typed-entry half of a value control: a right press opens a small text field over the field with
// its current value selected; Return, losing the keyboard focus or a press anywhere else commits it,
// Escape cancels it. A commit that holds no number writes nothing; either way the field closes.
//
// Message thread only. The field is a child of the owning control; the control's commitTextEntry
// calls finish() and writes the number it returns as one change gesture.
class TypedEntry : private juce::TextEditor::Listener
{
public:
    struct Style
    {
        juce::Rectangle<int> bounds; // in the owning control's coordinates
        float fontHeight = 12.0f;
        juce::Justification justification = juce::Justification::centredRight;
        int maxLength = 8;
        juce::String allowedCharacters;
        juce::String title; // what assistive technology calls the field
    };

    static constexpr int signedDecimalLength = 8;
    static inline const juce::String signedDecimalCharacters{"0123456789.-"};

    // `commit` is the owner's commitTextEntry: called with the field and the text on Return, on focus
    // loss and on a press elsewhere.
    TypedEntry(juce::Component& owner, std::function<void(int field, const juce::String& text)> commit);
    ~TypedEntry() override;
    TypedEntry(const TypedEntry&) = delete;
    TypedEntry& operator=(const TypedEntry&) = delete;

    // Replaces any entry still open (without committing it).
    void open(int field, const Style& style, const juce::String& text);

    // Closes the entry when it is open for `field` and returns the number the text holds, if any.
    // Returns nothing and leaves the entry alone when it is not open for `field`.
    std::optional<float> finish(int field, const juce::String& text);

    // Closes the entry without committing: Escape, or the owner taking it away.
    void close();

    bool isOpen() const noexcept { return textEditor != nullptr; }
    int field() const noexcept { return editingField; }
    juce::TextEditor* getTextEditor() const noexcept { return textEditor.get(); }
    ClickAwayCommitter& getClickAwayCommitter() noexcept { return clickAway; }

    // The leading number of `text`, read the framework's way (1.5.2 reads as 1.5), when the trimmed text
    // is not empty, uses only `allowedCharacters` and its leading number holds a digit: "-", "." and
    // "--5" hold no number, where a plain decimal read would take them as 0.
    static std::optional<float> parseNumber(const juce::String& text, const juce::String& allowedCharacters);

    // Keeps the text field to its characters and length. Unlike the framework's restriction, which
    // drops the characters it does not allow one by one (a pasted "1e4" would become "14"), it refuses
    // a typed or pasted insertion that holds any character outside the set.
    class StrictRestriction : public juce::TextEditor::InputFilter
    {
    public:
        StrictRestriction(int maxLength, juce::String allowedCharacters);
        juce::String filterNewText(juce::TextEditor& editor, const juce::String& newInput) override;

    private:
        int maxLength;
        juce::String allowed;
    };

private:
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;
    void commitFromEditor();

    juce::Component& owner;
    std::function<void(int, const juce::String&)> commitEntry;
    std::unique_ptr<juce::TextEditor> textEditor;
    int editingField = 0;
    juce::String allowed;
    // The control's own field that had the keyboard focus when the entry opened from the keyboard: it
    // gets the focus back when Return or Escape closes the entry, so keyboard users keep their place.
    juce::Component::SafePointer<juce::Component> focusBefore;
    ClickAwayCommitter clickAway;
};
