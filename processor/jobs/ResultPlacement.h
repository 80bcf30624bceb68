#pragma once

#include "service/ServiceTransport.h"

#include <juce_core/juce_core.h>

namespace teqo
{
namespace resultText
{
inline constexpr const char* connectionFailed = "Could not connect to TEQO. Check your connection and try again.";
} // namespace resultText

// True for a reply that carries result audio: status 200 with a "Content-Type" that contains
// "application/octet-stream" (any letter case). Any thread.
bool isResultAudioReply (const JobHttpReply& reply);

// The user's message for a reply that brought no result: the connection failure for status 0,
// else the service's public message, else the processing failure. Any thread.
juce::String resultFailureMessage (const JobHttpReply& reply);

// Keeps the raw result body of a job whose processor has gone, as
// "Teqo_Processed_Recovered_<local time>.wav" in the "Processed" folder of the product folder
// `productFolder`; a name already taken gets a number, so no earlier result is replaced. The
// written file, or a non-existent one when nothing could be written. Any thread.
juce::File keepResultOfClosedProcessor (const juce::MemoryBlock& body, const juce::File& productFolder, juce::Time localTime);
} // namespace teqo
