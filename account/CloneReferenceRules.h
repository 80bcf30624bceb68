#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace teqo
{
// The rules of the clone reference operations that need no processor. Pure; any thread.

// True when `uploaded` is the reference of this clone (same non-empty identity) and `nowMs`
// (milliseconds since 1970) is strictly before its "expires_at".
bool cloneReferenceUsable (const juce::var& clone, const juce::var& uploaded, juce::int64 nowMs);

// The clone part a job or preview sends: the clone normalised, carrying the service's "id" of the
// uploaded reference when that reference is this clone's.
juce::var uploadedCloneSettings (const juce::var& clone, const juce::var& uploaded);

// True when the page message quotes the current upload generation as a whole JSON number.
bool cloneUploadCurrent (const juce::var& message, std::uint64_t uploadGeneration);

// True when the message's "consent" accepts (boolean true) the current consent version.
bool cloneConfirmation (const juce::var& message);

// The "reference" of a "/v1/clone/reference" reply normalised, or void: only with status 200,
// a body of at most 8192 bytes and a reference that normalises.
juce::var uploadedReferenceFromReply (int status, const juce::MemoryBlock& body);

// The upload body {"access_token", "request_id", "name", "consent", "audio"} in this order (the
// intake's), or with "audio" before "consent" (the renewal's); the audio in standard padded
// Base64.
juce::String cloneUploadBody (const juce::String& accessToken, const juce::String& requestId, const juce::String& name,
                              const juce::String& consentVersion, const juce::MemoryBlock& wav, bool consentFirst);
} // namespace teqo
