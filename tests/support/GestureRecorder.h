#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace testhelpers
{
// Records what a host hears from each parameter, one character per event: "(" a gesture begins, "v" a
// value is set, ")" the gesture ends. One complete gesture reads "(v)", a drag "(vvv)".
class GestureRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureRecorder(juce::AudioProcessor& processorToWatch) : processor(processorToWatch)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener(this);
    }

    ~GestureRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener(this);
    }

    juce::String events(const juce::String& id) const
    {
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
                withId != nullptr && withId->paramID == id)
            {
                const auto found = log.find(parameter->getParameterIndex());
                return found != log.end() ? found->second : juce::String();
            }
        return "<no such parameter>";
    }

    // Every parameter that heard anything, as "id:events" in parameter order, for whole-edit checks.
    juce::String summary() const
    {
        juce::StringArray parts;
        for (auto* parameter : processor.getParameters())
            if (const auto found = log.find(parameter->getParameterIndex()); found != log.end())
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
                    parts.add(withId->paramID + ":" + found->second);
        return parts.joinIntoString(" ");
    }

    void clear() { log.clear(); }

private:
    void parameterValueChanged(int index, float) override { log[index] << "v"; }
    void parameterGestureChanged(int index, bool starting) override { log[index] << (starting ? "(" : ")"); }

    juce::AudioProcessor& processor;
    std::map<int, juce::String> log;
};
} // namespace testhelpers
