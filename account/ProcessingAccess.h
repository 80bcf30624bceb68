#pragma once

#include "account/AccountHost.h"

namespace teqo
{
// The account key of the billing features: the editor's access token while the editor is
// signed in with the processor's account, else the empty text. Message thread.
juce::String billingAccountKey (AccountEditor& editor);

// Keeps the processor's processing access policy for the signed-in account: forgets it when the
// account changed or the service is unreachable, and asks "/v1/processing-access" when no request
// runs and the last one started 30000 ms ago or more (at once with `force`). The reply replaces
// the policy and publishes, unless the account or the request changed meanwhile. The frequent
// not-due call allocates nothing. Message thread.
void refreshProcessingAccess (AccountEditor& editor, bool force);
} // namespace teqo
