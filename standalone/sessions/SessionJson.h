#pragma once

#include <juce_core/juce_core.h>

// JSON texts of session files and saved states, read before any recursive parser sees them.
// Pure; any thread.
namespace teqo::sessionJson
{
// Arrays and objects may nest this deep in one saved JSON text; a value inside the innermost
// one is then walked at depth 32, the deepest a session walk accepts.
inline constexpr int maxNesting = 32;

// How far arrays and objects nest in the text, counted outside strings (in double or single
// quotes, as the framework's parser reads them), without parsing.
int nesting (const juce::String& text);

enum class Read
{
    ok,
    tooDeep,   // nests more than maxNesting
    unreadable // a number the parser would overflow on, or no JSON
};

// Parses the text when it nests at most maxNesting deep and every number fits; `value` is void
// unless the read is ok.
Read parse (const juce::String& text, juce::var& value);

// The one way saved JSON values are written back: multi-line JSON text.
juce::String write (const juce::var& value);
} // namespace teqo::sessionJson
