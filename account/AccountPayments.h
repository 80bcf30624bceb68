#pragma once

#include "account/AccountHost.h"

#include <functional>

namespace teqo
{
namespace accountPaymentsMessage
{
inline constexpr const char* notAvailable = "Transaction history is not available on this server yet.";
inline constexpr const char* signInAgain = "Sign in again to view your transactions.";
inline constexpr const char* couldNotLoad = "Could not load your transactions. Try again.";
} // namespace accountPaymentsMessage

// Sends `body` to "/user/transactions" on the background pool and calls `callback` once, on the
// pool thread, with the status (0 without a connection) and the parsed reply (void when none).
// Any thread.
void requestAccountPaymentsPage (const juce::var& body, std::function<void (int status, const juce::var& reply)> callback);

// Loads one page of the account's payments ("payments" is the only filter served; an invalid
// cursor does nothing) into the processor's transactions cache, after its account reset. The same
// page loads again only with `refresh`, and never while a request runs; a new cursor or filter
// empties the page first. The reply's page, or a failure message chosen by its status, is applied
// unless the account or the request changed meanwhile. Message thread.
void requestAccountTransactions (AccountEditor& editor, const juce::String& filter, const juce::String& cursor, bool refresh);
} // namespace teqo
