#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace testhelpers
{
// A mouse event at `position` in `component`'s own coordinates, as the framework would deliver it.
inline juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> position,
                                     juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                                     int numberOfClicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers, 0.0f,
                            0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now,
                            numberOfClicks, false);
}

// A press and release at the component's centre: what a user's click delivers to its handlers.
inline void click(juce::Component& component,
                  juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    component.mouseDown(mouseEventAt(component, centre, modifiers));
    component.mouseUp(mouseEventAt(component, centre, modifiers));
}

// Records what a host hears of parameter edits: gesture starts, value changes and gesture ends.
class HostEditRecorder : private juce::AudioProcessorListener
{
public:
    enum class Kind
    {
        begin,
        set,
        end
    };
    struct Event
    {
        Kind kind;
        int parameterIndex;
        bool operator!=(const Event& other) const { return !(*this == other); }
        bool operator==(const Event& other) const
        {
            return kind == other.kind && parameterIndex == other.parameterIndex;
        }
    };

    explicit HostEditRecorder(juce::AudioProcessor& processorToWatch) : processor(processorToWatch)
    {
        processor.addListener(this);
    }
    ~HostEditRecorder() override { processor.removeListener(this); }

    std::vector<Event> events;

    // The edits as whole gestures on one parameter each: begin, one or more sets, end.
    bool isWholeGestureOn(int parameterIndex) const
    {
        if (events.size() < 3 || events.front() != Event{Kind::begin, parameterIndex} ||
            events.back() != Event{Kind::end, parameterIndex})
            return false;
        for (size_t i = 1; i + 1 < events.size(); ++i)
            if (events[i] != Event{Kind::set, parameterIndex})
                return false;
        return true;
    }

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        events.push_back({Kind::set, index});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back({Kind::begin, index});
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back({Kind::end, index});
    }

    juce::AudioProcessor& processor;
};
} // namespace testhelpers
