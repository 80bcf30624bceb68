#pragma once

#include "tests/account/BackgroundWorkTestSupport.h"
#include "tests/support/TestText.h"
#include "tests/support/TestSupport.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <string>

namespace teqo::test
{
// The clock, in milliseconds, when a catalogue test first loads: freshness counts from here.
inline constexpr juce::int64 catalogueClockStart = 1700000000000;

// A JSON reply body of exactly `bytes` bytes: an object with an empty "models" list, padded.
inline std::string paddedModelsReply (std::size_t bytes)
{
    const std::string head = R"({"models": [], "pad": ")";
    const std::string tail = R"("})";
    return head + std::string (bytes - head.size() - tail.size(), 'x') + tail;
}
} // namespace teqo::test
