#pragma once

#include "account/AccountHost.h"

namespace teqo
{
// Loads the signed-in account's subscriptions ("/user/subscriptions") into the processor's
// subscription cache, after running its account reset; one load at a time. Nothing is sent unless
// the editor is signed in with the processor's account and the service is reachable. The public
// object is made on the pool thread; it replaces the cache and publishes unless the account, the
// sign-in session or the load changed meanwhile. Message thread.
void requestMonthlySubscription (AccountEditor& editor);
} // namespace teqo
