#pragma once

#include <juce_core/juce_core.h>

// Shared value conventions of the processing-recipe normalisers. All functions are pure and may
// be called from any thread.
namespace teqo::recipe
{
// The largest revision (or id) the service sends: a signed 32-bit integer.
inline constexpr juce::int64 maxRevision = 2147483647;

// The largest credits-per-second rate the client accepts from the service.
inline constexpr juce::int64 maxCreditsPerSecond = 10000;

// True for the void value, which is what a missing key reads as. Any thread.
bool isAbsent (const juce::var& value) noexcept;

// True when the value is held as a 32- or 64-bit integer (never a double, bool or text). Any thread.
bool isInteger (const juce::var& value) noexcept;

// True when the value is held as an integer within [low, high]. Any thread.
bool isIntegerIn (const juce::var& value, juce::int64 low, juce::int64 high) noexcept;

// True when the two parts of a price the service quotes are acceptable: `credits` an integer
// credits-per-second rate from 0 to maxCreditsPerSecond and `revision` an integer from 1 to
// maxRevision. Any thread.
bool isRate (const juce::var& credits, const juce::var& revision) noexcept;

// True when the value is held as an integer or a double (text and bools are not numbers). Any thread.
bool isNumber (const juce::var& value) noexcept;

// True when the value is held as a number, is finite and lies within [low, high]. Any thread.
bool isFiniteNumberIn (const juce::var& value, double low, double high) noexcept;

// True only for the boolean true (text and numbers are not flags). Any thread.
bool isTrue (const juce::var& value) noexcept;

// True when the object's "schema_version" is held as the integer 1. Any thread.
bool isSchemaOne (const juce::var& object);

// The value read as text; absent gives the empty text. Any thread.
juce::String readText (const juce::var& value);

// The value read as text, or the fallback when the value is absent. Any thread.
juce::String readText (const juce::var& value, const juce::String& fallback);

// The value when it is held as an integer, else the fallback. Any thread.
juce::int64 integerOr (const juce::var& value, juce::int64 fallback) noexcept;

// The value converted to a double (text is parsed), or the fallback when the value is absent.
// Any thread.
double readNumber (const juce::var& value, double fallback);

// Number of Unicode characters (not bytes) in the text. Any thread.
int characterCount (const juce::String& text) noexcept;

// True for a text of exactly 36 characters that the framework reads as a non-null UUID; where
// the hyphens stand does not matter. Any thread.
bool isUuidText (const juce::String& text);

// True when the value is held as text and is a 36-character non-null UUID text. Any thread.
bool isUuidValue (const juce::var& value);

// True for a word ending in a scale, "maj" or "min" (as "Cmaj" or "F#min"). Any thread.
bool endsWithScaleSuffix (const juce::String& word);

// True for a key text: a root "A".."G" with an optional "#" or "b", followed by "maj" or "min".
// Any thread.
bool isKeyScale (const juce::String& scale);

// The compact, stable JSON text of a value (one line, keys in their stored order). Any thread.
juce::String jsonText (const juce::var& value);

// A new empty object value. Any thread.
juce::var newObject();

// A new voice entry of a harmony part or choir singer with "voice", "model_reference",
// "transpose" and "microphone" in this order (values already checked). Any thread.
juce::var voiceEntry (const juce::String& label, const juce::var& modelReference,
                      const juce::var& transpose, const juce::var& microphone);
} // namespace teqo::recipe
