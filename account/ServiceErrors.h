#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The user's message for a JSON error reply of the service: the message of a known service
// error code ("code", else "error_code"), else what publicMessage gives for its "message"
// (else "error_message"), else the fallback. Any thread.
juce::String publicErrorMessage (const juce::var& reply, const juce::String& fallback);

// The user's message for a text: the message of a known server text (any letter case), one of
// the system's own messages unchanged, else the fallback. No other server wording ever
// reaches the user. Any thread.
juce::String publicMessage (const juce::String& text, const juce::String& fallback);
} // namespace teqo
