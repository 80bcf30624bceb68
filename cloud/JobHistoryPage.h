#pragma once

#include "service/ServiceTransport.h"

#include <juce_core/juce_core.h>

namespace teqo
{
// One page of the account's processing history, as the service sends it: {"jobs": [...],
// "next_cursor": "..."}.

inline constexpr int jobHistoryPageSize = 20;
inline constexpr int maxJobHistoryCursorLength = 2048;

// GET /v1/jobs?limit=20, with "&before=<cursor>" for an older page. Any thread.
juce::URL jobHistoryUrl (const juce::String& cursor);

// Fetches one page with the account's token; the status (0 without a reply) and the parsed
// body (void when there is none, it is over 2 MiB or it is not JSON). Background thread.
struct JobHistoryReply
{
    int status = 0;
    juce::var body;
};
JobHistoryReply fetchJobHistoryPage (const juce::URL& url, const juce::String& accessToken);

// The status and parsed body of a history reply: the body as UTF-8 JSON, void when it is empty
// or no JSON. Pure; any thread.
JobHistoryReply jobHistoryReply (const JobHttpReply& reply);

// True when the reply is a page the history can take: status 200, "jobs" an array of at most 20,
// a next cursor of at most 2048 characters. Pure; any thread.
bool isGoodJobHistoryPage (const JobHistoryReply& reply);

// The user's message for a page that could not be taken. Pure; any thread.
juce::String jobHistoryFailureMessage (int status);

// Merges the page's jobs into the list: each object with a non-empty "id" is copied, given its
// "clipId" and the client recipe keys, and replaces the entry with the same id or is appended.
// Other elements are skipped. The caller holds the list's lock. Any thread.
void mergeJobHistoryPage (juce::Array<juce::var>& list, const juce::var& page);
} // namespace teqo
