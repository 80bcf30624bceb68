#include "workspace/WorkspaceJson.h"

#include "utilities/BoundedParsing.h"

namespace teqo::workspaceJson
{
bool isObject (const juce::var& value) noexcept
{
    return value.getDynamicObject() != nullptr;
}

bool has (const juce::var& object, const juce::Identifier& key)
{
    if (auto* dynamic = object.getDynamicObject())
        return dynamic->hasProperty (key) && ! dynamic->getProperty (key).isVoid();

    return false;
}

juce::var firstOf (const juce::var& object, std::initializer_list<const char*> keys, const juce::var& fallback)
{
    for (auto* key : keys)
        if (has (object, key))
            return object.getProperty (key, {});

    return fallback;
}

juce::var settingsVoice (const juce::var& settings, const juce::var& fallback)
{
    return firstOf (settings, { "nativeVoice", "voice" }, fallback);
}

juce::String idText (const juce::var& value)
{
    if (value.isObject() || value.isArray() || value.isBinaryData() || value.isMethod())
        return {};

    return value.toString();
}

bool numbersFit (const juce::String& text)
{
    return checkJsonText (text).wasOk();
}

juce::var copy (const juce::var& value)
{
    return copyThroughJson (value);
}

void copyKeyIfHeld (juce::DynamicObject& target, const juce::var& source, const juce::Identifier& key)
{
    if (auto* object = source.getDynamicObject(); object != nullptr && object->hasProperty (key))
        target.setProperty (key, copy (object->getProperty (key)));
}

double numberFromText (const juce::var& value)
{
    return value.toString().getDoubleValue();
}

void removeSecrets (juce::var& value)
{
    if (auto* object = value.getDynamicObject())
    {
        // The same keys the job fingerprint leaves out: none of them may reach a record or a save.
        for (auto* key : { "access_token", "dirovi_zoda", "_dirovi_zoda_device_token" })
            object->removeProperty (key);

        auto& properties = object->getProperties();

        for (int i = 0; i < properties.size(); ++i)
            removeSecrets (*properties.getVarPointerAt (i));
    }
    else if (auto* array = value.getArray())
    {
        for (auto& element : *array)
            removeSecrets (element);
    }
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto result = std::make_unique<juce::DynamicObject>();
    for (const auto& [name, value] : properties)
        result->setProperty (name, value);
    return result.release();
}

juce::var copyWithoutSecrets (const juce::var& value)
{
    auto result = copy (value);
    removeSecrets (result);
    return result;
}

juce::String newClipId()
{
    return juce::Uuid().toString();
}
} // namespace teqo::workspaceJson
