#pragma once

#include "account/AccountHost.h"

namespace teqo
{
namespace accountRefreshMessage
{
inline constexpr const char* sessionExpired = "Your session has expired. Sign in to continue.";
inline constexpr const char* couldNotRestore = "Could not restore your session. Check your connection and sign in again.";
} // namespace accountRefreshMessage

// Reads the signed-in account from "/info" and applies the answer once it is back on the message
// thread, unless a newer refresh, a sign-in or a sign-out made it obsolete: the balance, the
// premium flag and the policy, then the refreshes of access, Dirovi Zoda, subscription, credit
// receipts and audio recovery. The same answer confirms a restored session; a refusal of the
// session signs out, a network failure leaves a confirmed session alone and abandons a restore.
// `clearStatusWhenFunded` empties the processor's status when credits are there;
// `forceDiroviZodaRefresh` refreshes the Dirovi Zoda however recently it was. Nothing is sent
// unless the editor is signed in with a token. Message thread.
void doUpdateAccountInfo (AccountEditor& editor, bool clearStatusWhenFunded, bool forceDiroviZodaRefresh);

// The page's notice that the account changed: a refresh, or, while one runs, one more after it.
// Message thread.
void noteAccountChanged (AccountEditor& editor);
} // namespace teqo
