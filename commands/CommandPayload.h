#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace teqo
{
// The readers of page command values, one set for every command family. A page value is read in
// one of five ways:
// - text: strings, numbers and booleans as their text; an object, array, binary data or method
//   in their place reads as the empty text, never as a description of it;
// - integer: a number, or text that is a whole decimal number, truncated toward zero and held
//   within the 32-bit range (so 1.0 and "1" read as 1, while 4294967297 never reads as 1);
//   anything else reads as absent;
// - boolean read: any value converted as the framework converts it to true or false;
// - JSON boolean: only the JSON type boolean; any other type is absent;
// - JSON number: only a number held as an integer or a floating-point value; text is absent.
// Pure; any thread.
namespace commandValue
{
juce::String text (const juce::var& value);
std::optional<int> integer (const juce::var& value);
bool flag (const juce::var& value);
std::optional<bool> jsonBoolean (const juce::var& value);
std::optional<double> jsonNumber (const juce::var& value);
} // namespace commandValue

// One page command as the dispatcher and its handlers read it. The command is an object with its
// action name under "action", or a bare string that is the action name and carries no payload:
// then every key reads as absent. Message thread.
class CommandPayload
{
public:
    explicit CommandPayload (const juce::var& command);

    // The action name: the bare string, else "action" read as text ("" when absent).
    const juce::String& action() const noexcept { return actionName; }

    // The command as it arrived.
    const juce::var& command() const noexcept { return value; }

    // True when the command is an object whose "version" reads as the integer 1 (absent reads 0).
    bool isVersionOne() const;

    // The raw value of a key; void when absent or when the command is not an object.
    juce::var operator[] (const char* key) const;

    // A key read in the ways described above; `fallback` stands for an absent value.
    juce::String text (const char* key) const;
    int integer (const char* key, int fallback) const;
    bool flag (const char* key, bool fallback = false) const;
    std::optional<bool> jsonBoolean (const char* key) const;
    // True only for a JSON true.
    bool jsonFlag (const char* key) const { return jsonBoolean (key).value_or (false); }
    std::optional<double> jsonNumber (const char* key) const;

private:
    juce::var value;
    juce::String actionName;
};
} // namespace teqo
