#pragma once

#include "account/StoredSession.h"

#include <juce_core/juce_core.h>

// The stored sign-in as the editor reads it at start (account/AccountSession restores it).
namespace teqo
{
// A saved sign-in: the user name and the access token, as the account's one reader of
// "session.dat" (account/StoredSession) gives it.
using SavedSession = StoredSession;

// Takes away what others may do with the session: the "Teqo" folder becomes 0700 and the session
// file 0600 when they allow more; links are left alone. Any thread.
void makeSessionPrivate (const juce::File& sessionFile);
} // namespace teqo
