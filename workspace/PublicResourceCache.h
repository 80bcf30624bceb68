#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <map>

namespace teqo
{
// The public resources that the workspace page fetched and handed over ("library", "discover",
// "dirovi-zoda", "capabilities", "choir-models"), kept by the processor for its whole life so that
// the next page starts with them: one object keyed by resource key, each entry
// {"value": a deep copy of the resource, "receivedAt": milliseconds since 1970}. Message thread.
class PublicResourceCache
{
public:
    enum class Outcome
    {
        refused,    // unknown key, wrong shape or too large: the cache is as it was
        unchanged,  // stored again with a new time, same value as before
        changed     // stored, and its value differs from the one before (or there was none)
    };

    // The largest resource kept, as one-line JSON text in UTF-8.
    static constexpr std::size_t maxResourceBytes = 2097152;

    // Stores a resource under its key when the key is one of the five, the value is an object of
    // its key's shape ("library" holds an object "document", "choir-models" an array "models")
    // and its one-line JSON text has at most maxResourceBytes bytes.
    Outcome store (const juce::String& key, const juce::var& value, juce::int64 nowMs);

    // A deep copy of the whole cache, for the initialisation data of a new page.
    juce::var snapshot() const;

private:
    juce::var entries { new juce::DynamicObject() };
    // The one-line JSON text of each stored value, compared with the next one of its key.
    std::map<juce::String, juce::String> storedTexts;
};
} // namespace teqo
