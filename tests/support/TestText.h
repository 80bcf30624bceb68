#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace teqo::test
{
// A JSON value from a test's own text (void when it is not JSON).
inline juce::var parsedJson (const juce::String& text)
{
    return juce::JSON::parse (text);
}

// A JSON value from a test's own UTF-8 text (void when it is not JSON).
inline juce::var parsedUtf8Json (const char* utf8)
{
    return juce::JSON::parse (juce::String::fromUTF8 (utf8));
}

// The one-line JSON text of a value, for comparing whole values.
inline juce::String jsonLine (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

// The property names of a JSON object, in their order; none for any other value.
inline juce::StringArray propertyNamesOf (const juce::var& value)
{
    juce::StringArray keys;
    if (const auto* fields = value.getDynamicObject())
        for (const auto& property : fields->getProperties())
            keys.add (property.name.toString());
    return keys;
}

// A text of `count` copies of `piece`.
inline juce::String repeated (const juce::String& piece, int count)
{
    return juce::String::repeatedString (piece, count);
}

// The bytes of a block as a string, for comparing bodies and files byte for byte.
inline std::string bytesOf (const juce::MemoryBlock& block)
{
    return { static_cast<const char*> (block.getData()), block.getSize() };
}
} // namespace teqo::test
