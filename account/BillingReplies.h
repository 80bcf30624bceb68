#pragma once

#include "service/ServiceTransport.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace teqo
{
// The service replies of billing, credits and service access as their readers take them: each
// request's own body cap and status rule, then the one JSON parse of these replies. They build
// without the GUI modules, so that the fuzz targets run them. Pure; any thread.
namespace billingReply
{
// The largest bodies read, per request; a longer body counts as no reply.
inline constexpr std::size_t processingAccessCap = 32768;
inline constexpr std::size_t diroviZodaCap = 262144;
inline constexpr std::size_t subscriptionCap = 131072;
inline constexpr std::size_t transactionsCap = 131072;
inline constexpr std::size_t redemptionCap = 1048576;
inline constexpr std::size_t liveTicketCap = 4096;
inline constexpr std::size_t productsCap = 262144;

// The body parsed as JSON: void when it is empty, longer than `cap`, or not JSON. Every billing
// reply is parsed here and nowhere else.
juce::var json (const juce::MemoryBlock& body, std::size_t cap);

// The same for a body held as text.
juce::var json (const juce::String& body, std::size_t cap);

// The value read as text: void and null give the empty text, and so do an object, an array and
// binary data, which are no text of the service's.
juce::String text (const juce::var& value);

// The value as a whole number when it is held as a JSON integer (never a fraction, text or
// boolean); `fallback` otherwise.
juce::int64 integerOr (const juce::var& value, juce::int64 fallback) noexcept;
} // namespace billingReply

// The stored processing-access object for a "/v1/processing-access" reply: the reply's body
// counts only with status 200 and at most 32768 bytes; any other reply gives the object of a
// failed request, {"schema_version": 1, "choir": false}.
juce::var processingAccessFromHttpReply (const JobHttpReply& reply);
} // namespace teqo
