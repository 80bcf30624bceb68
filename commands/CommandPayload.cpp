#include "commands/CommandPayload.h"

#include "workspace/WorkspaceJson.h"

#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
// Truncated toward zero and held within the 32-bit range; no value outside it wraps into it.
std::optional<int> wholeNumber (double number)
{
    if (! std::isfinite (number))
        return std::nullopt;

    constexpr auto lowest = static_cast<double> (std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<double> (std::numeric_limits<int>::max());
    return static_cast<int> (std::trunc (juce::jlimit (lowest, highest, number)));
}

// A decimal number and nothing else: an optional sign, digits, an optional fraction and exponent.
bool isNumberText (const juce::String& text)
{
    auto p = text.getCharPointer();
    const auto digits = [&p]
    {
        int count = 0;
        for (; p.isDigit(); ++p)
            ++count;
        return count;
    };

    if (*p == '-' || *p == '+')
        ++p;

    auto count = digits();

    if (*p == '.')
    {
        ++p;
        count += digits();
    }

    if (count == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;
        if (digits() == 0)
            return false;
    }

    return p.isEmpty();
}
} // namespace

namespace commandValue
{
juce::String text (const juce::var& value)
{
    return workspaceJson::idText (value);
}

std::optional<int> integer (const juce::var& value)
{
    if (value.isInt() || value.isInt64())
    {
        const auto number = static_cast<juce::int64> (value);
        return static_cast<int> (juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), number));
    }

    if (value.isDouble())
        return wholeNumber (static_cast<double> (value));

    if (value.isString())
    {
        const auto trimmed = value.toString().trim();
        if (isNumberText (trimmed))
            return wholeNumber (trimmed.getDoubleValue());
    }

    return std::nullopt;
}

bool flag (const juce::var& value)
{
    return static_cast<bool> (value);
}

std::optional<bool> jsonBoolean (const juce::var& value)
{
    if (value.isBool())
        return static_cast<bool> (value);

    return std::nullopt;
}

std::optional<double> jsonNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble())
        return static_cast<double> (value);

    return std::nullopt;
}
} // namespace commandValue

//==============================================================================
CommandPayload::CommandPayload (const juce::var& command)
    : value (command),
      actionName (command.isString() ? command.toString() : commandValue::text (command["action"]))
{
}

bool CommandPayload::isVersionOne() const
{
    return value.isObject() && integer ("version", 0) == 1;
}

juce::var CommandPayload::operator[] (const char* key) const
{
    if (auto* object = value.getDynamicObject())
        return object->getProperty (key);

    return {};
}

juce::String CommandPayload::text (const char* key) const
{
    return commandValue::text ((*this)[key]);
}

int CommandPayload::integer (const char* key, int fallback) const
{
    return commandValue::integer ((*this)[key]).value_or (fallback);
}

bool CommandPayload::flag (const char* key, bool fallback) const
{
    const auto read = (*this)[key];
    return read.isVoid() ? fallback : commandValue::flag (read);
}

std::optional<bool> CommandPayload::jsonBoolean (const char* key) const
{
    return commandValue::jsonBoolean ((*this)[key]);
}

std::optional<double> CommandPayload::jsonNumber (const char* key) const
{
    return commandValue::jsonNumber ((*this)[key]);
}
} // namespace teqo
