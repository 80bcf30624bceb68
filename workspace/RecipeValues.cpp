#include "workspace/RecipeValues.h"

#include <cmath>

namespace teqo::recipe
{
bool isAbsent (const juce::var& value) noexcept
{
    return value.isVoid() || value.isUndefined();
}

bool isInteger (const juce::var& value) noexcept
{
    return value.isInt() || value.isInt64();
}

bool isIntegerIn (const juce::var& value, juce::int64 low, juce::int64 high) noexcept
{
    if (! isInteger (value))
        return false;

    const auto number = static_cast<juce::int64> (value);
    return number >= low && number <= high;
}

bool isRate (const juce::var& credits, const juce::var& revision) noexcept
{
    return isIntegerIn (credits, 0, maxCreditsPerSecond) && isIntegerIn (revision, 1, maxRevision);
}

bool isNumber (const juce::var& value) noexcept
{
    return isInteger (value) || value.isDouble();
}

bool isFiniteNumberIn (const juce::var& value, double low, double high) noexcept
{
    if (! isNumber (value))
        return false;

    const auto number = static_cast<double> (value);
    return std::isfinite (number) && number >= low && number <= high;
}

bool isTrue (const juce::var& value) noexcept
{
    return value.isBool() && static_cast<bool> (value);
}

bool isSchemaOne (const juce::var& object)
{
    return isIntegerIn (object["schema_version"], 1, 1);
}

juce::String readText (const juce::var& value)
{
    return isAbsent (value) ? juce::String() : value.toString();
}

juce::String readText (const juce::var& value, const juce::String& fallback)
{
    return isAbsent (value) ? fallback : value.toString();
}

juce::int64 integerOr (const juce::var& value, juce::int64 fallback) noexcept
{
    return isInteger (value) ? static_cast<juce::int64> (value) : fallback;
}

double readNumber (const juce::var& value, double fallback)
{
    return isAbsent (value) ? fallback : static_cast<double> (value);
}

int characterCount (const juce::String& text) noexcept
{
    return text.length();
}

bool isUuidText (const juce::String& text)
{
    return characterCount (text) == 36 && ! juce::Uuid (text).isNull();
}

bool isUuidValue (const juce::var& value)
{
    return value.isString() && isUuidText (value.toString());
}

bool endsWithScaleSuffix (const juce::String& word)
{
    return word.endsWith ("maj") || word.endsWith ("min");
}

bool isKeyScale (const juce::String& scale)
{
    if (! endsWithScaleSuffix (scale))
        return false;

    const auto root = scale.dropLastCharacters (3);
    const auto length = characterCount (root);

    if (length < 1 || length > 2)
        return false;

    const auto first = root[0];

    if (first < 'A' || first > 'G')
        return false;

    return length == 1 || root[1] == '#' || root[1] == 'b';
}

juce::String jsonText (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

juce::var newObject()
{
    return juce::var (new juce::DynamicObject());
}

juce::var voiceEntry (const juce::String& label, const juce::var& modelReference,
                      const juce::var& transpose, const juce::var& microphone)
{
    auto result = newObject();
    auto* out = result.getDynamicObject();
    out->setProperty ("voice", label);
    out->setProperty ("model_reference", modelReference);
    out->setProperty ("transpose", transpose);
    out->setProperty ("microphone", microphone);
    return result;
}
} // namespace teqo::recipe
