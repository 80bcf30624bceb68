#pragma once

#include "tests/account/BackgroundWorkTestSupport.h"
#include "tests/support/TestSupport.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <string>

namespace teqo::test
{
// A JSON value from a test's own text.
inline juce::var parsedJson (const juce::String& text)
{
    return juce::JSON::parse (text);
}

// The one-line JSON text of a value, for comparing whole values.
inline juce::String jsonLine (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

// A JSON reply body of exactly `bytes` bytes: an object with an empty "models" list, padded.
inline std::string paddedModelsReply (std::size_t bytes)
{
    const std::string head = R"({"models": [], "pad": ")";
    const std::string tail = R"("})";
    return head + std::string (bytes - head.size() - tail.size(), 'x') + tail;
}
} // namespace teqo::test
