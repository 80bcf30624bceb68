#pragma once

#include <juce_core/juce_core.h>

// JSON helpers of the workspace state and its records.
namespace teqo::workspaceJson
{
// True when the framework's JSON parser may be given the text (utilities/BoundedParsing.h:
// checkJsonText); outside text is parsed with teqo::parseJson, which asks it first. Any thread.
bool numbersFit (const juce::String& text);

// True for a value holding a JSON object. Any thread.
bool isObject (const juce::var& value) noexcept;

// True when the object holds `key` with a value that is not void. Any thread.
bool has (const juce::var& object, const juce::Identifier& key);

// The first of `keys` that the object holds with a non-void value, else `fallback`. Any thread.
juce::var firstOf (const juce::var& object, std::initializer_list<const char*> keys, const juce::var& fallback = {});

// The voice a settings object names: its "nativeVoice" (the label built from the service's
// settings) before its own "voice", else `fallback`. Any thread.
juce::var settingsVoice (const juce::var& settings, const juce::var& fallback = {});

// An independent copy made by writing the value as JSON text and parsing it back. Any thread.
juce::var copy (const juce::var& value);

// Sets `key` of `target` to a copy of the source's value when the source holds the key, even
// as null; leaves `target` alone otherwise. Any thread.
void copyKeyIfHeld (juce::DynamicObject& target, const juce::var& source, const juce::Identifier& key);

// The text of a record identifier ("id", "jobId", "clipId", ...); an object, array, binary data or
// method in its place is damage, not an id, and reads as the empty text, which identifies nothing.
// Any thread.
juce::String idText (const juce::var& value);

// The leading decimal number of a value's text; 0 when the text starts with none. Any thread.
double numberFromText (const juce::var& value);

// Removes the account secrets ("access_token", "dirovi_zoda", "_dirovi_zoda_device_token") from
// every object inside `value`, in place; for copies that the state owns. Any thread.
void removeSecrets (juce::var& value);

// A copy without the account secrets. Any thread.
juce::var copyWithoutSecrets (const juce::var& value);

// A new object holding the properties in the given order. Any thread.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties);

// A new random clip id: a version-4 UUID as 32 lowercase hexadecimal digits. Any thread.
juce::String newClipId();
} // namespace teqo::workspaceJson
