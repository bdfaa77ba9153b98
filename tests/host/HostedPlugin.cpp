/*
 * Loads the built plug-in bundles through the framework's VST3 and LV2 hosting, and helps tests
 * find parameters by display name, set them with host notification and run the message loop. Both
 * format objects are created once per process and shared by every load. A failed scan or
 * instantiation records a non-fatal gtest failure and returns nullptr, so callers must assert on
 * the result.
 */
#include "host/HostedPlugin.h"

#include <gtest/gtest.h>

namespace hosted
{
namespace
{
juce::AudioPluginFormat& formatFor(Format format)
{
    // One format object per process: the LV2 one scans the system's bundles when built.
    static juce::VST3PluginFormat vst3;
    static juce::LV2PluginFormat lv2;
    // The cast gives both branches of the conditional one type.
    return format == Format::vst3 ? static_cast<juce::AudioPluginFormat&>(vst3) : lv2;
}

juce::String bundlePath(Format format)
{
    const juce::String path = format == Format::vst3 ? SORVANTA_VST3_PATH : SORVANTA_LV2_PATH;
    return juce::File(path).getFullPathName();
}
} // namespace

const char* formatName(Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

std::unique_ptr<juce::AudioPluginInstance> load(Format format, double sampleRate, int blockSize)
{
    auto& pluginFormat = formatFor(format);
    juce::OwnedArray<juce::PluginDescription> types;
    // Only the first description found in the bundle is instantiated.
    pluginFormat.findAllTypesForFile(types, bundlePath(format));
    if (types.isEmpty())
    {
        ADD_FAILURE() << "no plug-in found in " << bundlePath(format);
        return nullptr;
    }
    juce::String error;
    auto instance = pluginFormat.createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << "could not load " << formatName(format) << ": " << error;
    return instance;
}

juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName(256) == name)
            return parameter;
    return nullptr;
}

void setPlain(juce::AudioPluginInstance& instance, const juce::String& name, float normalisedValue)
{
    auto* parameter = parameterNamed(instance, name);
    ASSERT_NE(parameter, nullptr) << name;
    // Takes the normalised 0 to 1 value, so callers convert dB themselves, as +4 dB becomes (4 +
    // 18) / 36 ≈ 0.611; a missing name fails and returns early.
    parameter->setValueNotifyingHost(normalisedValue);
}

void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}
} // namespace hosted
