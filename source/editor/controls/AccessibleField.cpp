/*
 * Gives one self-drawn field of a control a keyboard and screen-reader presence. The component
 * sends keys to the callbacks its owner binds, paints only a focus ring, and hands assistive
 * technology a Handler whose role and actions follow the field's kind. The Value interface reads
 * toggles through isOn, other kinds through the parameter handle, and text through valueText.
 * Handler and Value keep a reference to the field and read its callbacks at each call, so
 * callbacks bound after the handler exists are still used.
 */
#include "editor/controls/AccessibleField.h"

#include "editor/controls/ButtonFace.h"
#include "editor/controls/KeyboardNavigation.h"

class AccessibleField::Value : public juce::AccessibilityValueInterface
{
public:
    explicit Value(AccessibleField& fieldToDescribe) : field(fieldToDescribe) {}

    // Cycles and toggles change only through their press action, so only a writable adjustable
    // accepts a value.
    bool isReadOnly() const override { return field.kind != Kind::adjustable || !field.parameter.canWrite(); }

    double getCurrentValue() const override
    {
        if (field.kind == Kind::toggle)
            return field.isOn != nullptr && field.isOn() ? 1.0 : 0.0;
        // Adjustable and cycle fields report the handle's value, with 0.0f passed to read as its
        // fallback.
        return field.parameter.read(0.0f);
    }

    juce::String getCurrentValueAsString() const override
    {
        // With no valueText bound, assistive technology gets an empty string.
        return field.valueText != nullptr ? field.valueText() : juce::String();
    }

    void setValue(double newValue) override
    {
        // The same read-only test guards writes, so a set on a cycle or toggle does nothing, and
        // each accepted set is one change gesture.
        if (!isReadOnly())
            field.parameter.writeAsGesture((float)newValue);
    }

    // getDoubleValue gives 0 for text that is not a number, and that 0 is then written like any
    // other value.
    void setValueAsString(const juce::String& newValue) override { setValue(newValue.getDoubleValue()); }

    AccessibleValueRange getRange() const override
    {
        // Cycles, toggles and a handle with no parameter report an empty range.
        if (field.kind != Kind::adjustable || field.parameter.parameter == nullptr)
            return {};
        const auto& range = field.parameter.parameter->getNormalisableRange();
        // The parameter's normalisable range supplies the bounds, and its interval is the step.
        return {{range.start, range.end}, range.interval};
    }

private:
    AccessibleField& field;
};

class AccessibleField::Handler : public juce::AccessibilityHandler
{
public:
    // Role, actions and the value interface are fixed here from the field's kind.
    explicit Handler(AccessibleField& fieldToWrap)
        : juce::AccessibilityHandler(fieldToWrap, roleFor(fieldToWrap.kind), actionsFor(fieldToWrap),
                                     Interfaces{std::make_unique<Value>(fieldToWrap)}),
          field(fieldToWrap)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState();
        // Only toggles report a checkable state; the checked flag follows isOn at each query.
        if (field.kind != Kind::toggle)
            return state;
        state = state.withCheckable();
        return field.isOn != nullptr && field.isOn() ? state.withChecked() : state;
    }

private:
    static juce::AccessibilityRole roleFor(Kind kind)
    {
        switch (kind)
        {
        case Kind::adjustable:
            return juce::AccessibilityRole::slider;
        case Kind::toggle:
            return juce::AccessibilityRole::toggleButton;
        case Kind::cycle:
            break;
        }
        // A cycle falls out of the switch and is presented as a plain button.
        return juce::AccessibilityRole::button;
    }

    static juce::AccessibilityActions actionsFor(AccessibleField& field)
    {
        juce::AccessibilityActions actions;
        // Adjustables get no press or toggle action; assistive technology changes them through the
        // value interface.
        if (field.kind == Kind::adjustable)
            return actions;
        // The field is captured by reference and press is tested at each call, so an unbound press
        // does nothing.
        const auto act = [&field]
        {
            if (field.press != nullptr)
                field.press();
        };
        actions.addAction(juce::AccessibilityActionType::press, act);
        if (field.kind == Kind::toggle)
            actions.addAction(juce::AccessibilityActionType::toggle, act);
        return actions;
    }

    AccessibleField& field;
};

AccessibleField::AccessibleField(const juce::String& title, Kind fieldKind) : kind(fieldKind)
{
    setTitle(title);
    setWantsKeyboardFocus(true);
    // Mouse events pass through to the owning control, so only keys and assistive technology reach
    // this component.
    setInterceptsMouseClicks(false, false);
}

bool AccessibleField::keyPressed(const juce::KeyPress& key)
{
    // When the focus came from a click rather than the keyboard, the key goes on to the parent.
    if (!KeyboardNavigation::takesKeys(*this))
        return false;

    if (kind == Kind::adjustable)
    {
        if ((key == juce::KeyPress::upKey || key == juce::KeyPress::downKey) && step != nullptr)
        {
            // Up gives +1 and Down -1, the same delta the owner's step uses for one wheel notch.
            step(key == juce::KeyPress::upKey ? 1.0f : -1.0f);
            return true;
        }
        if (key == juce::KeyPress::returnKey && openEntry != nullptr)
        {
            openEntry();
            return true;
        }
        return false;
    }

    // Cycles and toggles act on Space or Return.
    if ((key == juce::KeyPress::spaceKey || key == juce::KeyPress::returnKey) && press != nullptr)
    {
        press();
        return true;
    }
    return false;
}

void AccessibleField::paint(juce::Graphics& g)
{
    // Drawn afresh whenever the owning control repaints (every 33 ms), so the ring goes with a click.
    if (KeyboardNavigation::showsFocusRing(*this))
        ButtonFace::paintFocusRing(g, getLocalBounds().toFloat());
}

void AccessibleField::focusGained(FocusChangeType cause)
{
    // KeyboardNavigation records how the focus arrived; that record decides takesKeys and
    // showsFocusRing, and the repaint shows or hides the ring.
    KeyboardNavigation::focusGained(cause);
    repaint();
}

void AccessibleField::focusLost(FocusChangeType)
{
    // The repaint clears the ring.
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> AccessibleField::createAccessibilityHandler()
{
    return std::make_unique<Handler>(*this);
}
