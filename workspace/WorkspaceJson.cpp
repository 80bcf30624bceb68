#include "workspace/WorkspaceJson.h"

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

// True when every number of the JSON text can be read without overflow. The framework's parser
// gathers an integer's digits in a signed 64-bit value and an exponent's in a 32-bit one without
// a check, so a longer one from a server would overflow them. Fractions need no check. It also
// takes whatever follows a minus sign (after blanks) as the first digit, so a minus sign must be
// followed by one; and it reads texts in single quotes as well as double ones.
bool numbersFit (const juce::String& text)
{
    static const juce::String largestInteger ("9223372036854775807");
    constexpr int longestExponent = 9;
    juce::juce_wchar quote = 0;
    auto escaped = false;
    juce::juce_wchar previous = 0, beforePrevious = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (! escaped && c == quote)
                quote = 0;

            escaped = ! escaped && c == '\\';
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '-' && ! juce::CharacterFunctions::isDigit (*p.findEndOfWhitespace()))
        {
            return false;
        }
        else if (juce::CharacterFunctions::isDigit (c) && ! juce::CharacterFunctions::isDigit (previous) && previous != '.')
        {
            const auto isExponent = previous == 'e' || previous == 'E'
                                 || ((previous == '+' || previous == '-') && (beforePrevious == 'e' || beforePrevious == 'E'));
            juce::String digits = juce::String::charToString (c);

            for (auto q = p; juce::CharacterFunctions::isDigit (*q) && digits.length() <= largestInteger.length() + 1; ++q)
                digits << juce::String::charToString (*q);

            if (isExponent)
            {
                if (digits.trimCharactersAtStart ("0").length() > longestExponent)
                    return false;
            }
            else if (digits.length() > largestInteger.length()
                     || (digits.length() == largestInteger.length() && digits > largestInteger))
            {
                return false;
            }
        }

        beforePrevious = previous;
        previous = c;
    }

    return true;
}

juce::var copy (const juce::var& value)
{
    if (value.isVoid())
        return {};

    return juce::JSON::fromString (juce::JSON::toString (value, true));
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
