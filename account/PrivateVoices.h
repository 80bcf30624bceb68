#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
class AccountEditor;

// Reads (change false) or changes (change true) the account's private voices from the page's
// payload: signed in with the processor's account and online, one request at a time, nothing
// sent for an invalid payload. The reply is stored in the account's private voice state and
// published, unless the processor, its session token or the state's generation moved on.
// Message thread.
void requestPrivateVoices (AccountEditor& editor, bool change, const juce::var& payload);
} // namespace teqo
