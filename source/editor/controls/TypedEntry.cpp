/*
 * Implements the typed entry. open builds a filtered TextEditor child over the owner. The listener
 * callbacks and the click-away committer send Return, focus loss and presses elsewhere to the
 * owner's commit function, and the owner then calls finish to parse the text and close. close
 * detaches the listener before removing the editor, and focusBefore gives the keyboard focus back
 * after Return or Escape.
 */
#include "editor/controls/TypedEntry.h"

#include "editor/SorvantaLookAndFeel.h"

TypedEntry::TypedEntry(juce::Component& ownerControl, std::function<void(int, const juce::String&)> commit)
    : owner(ownerControl), commitEntry(std::move(commit))
{
    // The committer reaches the editor only through this callback, so it gets nullptr once the
    // entry has closed.
    clickAway.getEditor = [this]() -> juce::Component*
    {
        return textEditor.get();
    };
    clickAway.commit = [this]
    {
        commitFromEditor();
    };
}

TypedEntry::~TypedEntry()
{
    close();
}

void TypedEntry::open(int field, const Style& style, const juce::String& text)
{
    // An entry still open is dropped uncommitted, because close unhooks the listener before
    // removal can cause a focus loss.
    close();

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Kept only when the focus was inside the owner, so Return or Escape never pulls the focus
    // back from another component.
    focusBefore = focused != nullptr && owner.isParentOf(focused) ? focused : nullptr;

    textEditor = std::make_unique<juce::TextEditor>();
    editingField = field;
    allowed = style.allowedCharacters;

    auto& editor = *textEditor;
    editor.setBounds(style.bounds);
    editor.setFont(juce::Font(
        juce::FontOptions(juce::Font::getDefaultMonospacedFontName(), style.fontHeight, juce::Font::plain)));
    editor.setJustification(style.justification);
    editor.setColour(juce::TextEditor::backgroundColourId, SorvantaLookAndFeel::backgroundOuter);
    editor.setColour(juce::TextEditor::textColourId, SorvantaLookAndFeel::textPrimary);
    editor.setColour(juce::TextEditor::outlineColourId, SorvantaLookAndFeel::accent);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, SorvantaLookAndFeel::accent);
    editor.setInputFilter(new StrictRestriction(style.maxLength, style.allowedCharacters), true);
    editor.setText(text, false);
    editor.selectAll();
    editor.setTitle(style.title.isNotEmpty() ? style.title : owner.getTitle());

    editor.setVisible(true);
    owner.addAndMakeVisible(editor);
    if (editor.isShowing())
        editor.grabKeyboardFocus();
    editor.addListener(this);

    clickAway.armForCurrentSession();
}

std::optional<float> TypedEntry::finish(int field, const juce::String& text)
{
    if (textEditor == nullptr || field != editingField)
        return std::nullopt;

    const auto number = parseNumber(text, allowed);
    close();
    return number;
}

void TypedEntry::close()
{
    if (textEditor == nullptr)
        return;

    // Unhooked first, so the focus loss that removing the field causes can't commit it again.
    textEditor->removeListener(this);
    // Moved out first, so isOpen is false and commitFromEditor does nothing during any callback
    // the removal triggers.
    auto closing = std::move(textEditor);
    editingField = 0;
    owner.removeChildComponent(closing.get());
}

void TypedEntry::textEditorReturnKeyPressed(juce::TextEditor&)
{
    const auto returnTo = focusBefore;
    commitFromEditor();
    if (returnTo != nullptr && returnTo->isShowing())
        returnTo->grabKeyboardFocus();
}

void TypedEntry::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    const auto returnTo = focusBefore;
    close();
    owner.repaint();
    if (returnTo != nullptr && returnTo->isShowing())
        returnTo->grabKeyboardFocus();
}

void TypedEntry::textEditorFocusLost(juce::TextEditor&)
{
    commitFromEditor();
}

void TypedEntry::commitFromEditor()
{
    // Passes editingField so that finish can refuse a commit meant for another field.
    if (textEditor != nullptr && commitEntry != nullptr)
        commitEntry(editingField, textEditor->getText());
}

std::optional<float> TypedEntry::parseNumber(const juce::String& text, const juce::String& allowedCharacters)
{
    const auto trimmed = text.trim();
    // Any character outside the set rejects the text; with the signed decimal set, "1e4" gives
    // nothing.
    if (trimmed.isEmpty() || !trimmed.containsOnly(allowedCharacters))
        return std::nullopt;

    // The leading number: an optional minus sign, then digits with at most one decimal point.
    auto p = trimmed.getCharPointer();
    if (*p == '-')
        ++p;
    bool seenPoint = false;
    bool seenDigit = false;
    // "-12.5" reaches a digit. For "--5" the second minus ends the scan, and "-." ends with no
    // digit, so neither gives a number.
    for (; !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= '0' && c <= '9')
            seenDigit = true;
        else if (c == '.' && !seenPoint)
            seenPoint = true;
        else
            break;
    }
    if (!seenDigit)
        return std::nullopt;

    return trimmed.getFloatValue();
}

TypedEntry::StrictRestriction::StrictRestriction(int maximumLength, juce::String allowedCharacters)
    : maxLength(maximumLength), allowed(std::move(allowedCharacters))
{
}

juce::String TypedEntry::StrictRestriction::filterNewText(juce::TextEditor& editor,
                                                          const juce::String& newInput)
{
    if (allowed.isNotEmpty() && !newInput.containsOnly(allowed))
        return {};

    // Selected text counts as free room because typing replaces it: with maxLength 8, 8 characters
    // present and 3 of them selected, 3 new characters fit and the rest is cut.
    const int room = maxLength - (editor.getTotalNumChars() - editor.getHighlightedRegion().getLength());
    return newInput.substring(0, juce::jmax(room, 0));
}
