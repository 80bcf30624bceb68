#pragma once

#include "service/ServiceTransport.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace teqo
{
// The account's payments as the service pages them ("/user/transactions") and the receipt that
// the page shows after a purchase. No GUI modules; any thread unless stated.

// The validated page of a transactions reply, {"items": [...], "nextCursor": text}, or void when
// the reply is not a successful page of at most 20 valid payment items with a valid cursor.
// Pure.
juce::var accountTransactionsPublic (const juce::var& reply);

// True for a cursor the service can be sent: at most 2048 characters of A-Z, a-z, 0-9, "_" and
// "-"; the empty cursor is valid (and not sent). Pure.
bool validTransactionsCursor (const juce::String& cursor);

// The reply value of a "/user/transactions" request: the parsed body when it has at most 131072
// bytes, else void (whatever the status). Pure.
juce::var transactionsReplyValue (const JobHttpReply& reply);

// The editor's watch for credit purchases: a baseline of payment ids taken when the page starts
// watching, and a receipt for payments that are new since. Message thread.
struct WorkspaceCreditReceipts
{
    static constexpr int keptIds = 128;

    bool watching = false;
    bool primed = false;
    juce::StringArray seenIds;
    juce::var receipt;

    // Folds one transactions reply in; false (changing nothing) when not watching or the reply is
    // no valid page. With `announce`, the credits of unseen items (once primed) make a new receipt
    // {"key": newKey(), "credits", "appleCredits"} when they add up to at least 1.
    bool accept (const juce::var& reply, bool announce, const std::function<juce::String()>& newKey);
};
} // namespace teqo
