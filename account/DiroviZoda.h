#pragma once

#include "account/AccountHost.h"

namespace teqo
{
// The Dirovi Zoda requests of the editor. With an empty reward id and `enroll` false the status is
// refreshed, with `enroll` the account enrols, with a reward id that reward is activated (which
// first registers this computer as the account's device when no device token is saved, under a
// cross-process lock). Nothing is sent unless the editor is signed in with the processor's account
// and the service is reachable. A plain refresh while a request runs is dropped (a forced one runs
// after it); an action takes over a quiet refresh. The reply updates the processor's Dirovi Zoda
// state, its reward notices and, unless it changed meanwhile, the credit balance. Message thread.
void requestDiroviZoda (AccountEditor& editor, const juce::String& rewardId, bool force, bool enroll);

// Forgets the Dirovi Zoda state and the reward notices when they belong to another account than
// `accessToken`; a request in flight is disowned. Message thread.
void resetDiroviZodaAccount (AccountState& state, const juce::String& accessToken);
} // namespace teqo
