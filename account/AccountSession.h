#pragma once

#include "account/AccountHost.h"
#include "account/StoredSession.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace teqo
{
// The account session of the editor: password sign-in, taking a session from any sign-in path,
// restoring the stored session, and sign-out with the per-account caches. The editor's members
// of the same names forward here. Message thread.

// True when the editor is signed in with the processor's session: its flag set, its access
// token not empty and equal to the processor's copy. Message thread.
bool isSignedIn (AccountEditor& editor);

// The page's password sign-in. Ignored while a sign-in runs (or a stored session is being
// confirmed). Otherwise the processor's sign-in state turns busy and "/login" is sent; back on
// the message thread, unless a sign-out or another sign-in superseded it, the failure message is
// stored and `onError` called, or the account becomes the processor's, "session.dat" is written,
// `onSuccess` is called and an editor opened meanwhile is signed in. Message thread.
void requestWorkspaceLogin (AccountEditor& editor, const juce::String& userName, const juce::String& password,
                            std::function<void (const juce::String& accessToken, const juce::String& userId, const juce::StringArray& models)> onSuccess,
                            std::function<void (const juce::String& message)> onError);

// Signs the editor in with a session that any sign-in path obtained: the editor and the
// processor take the account, "session.dat" is written, the sign-in page goes and the signed-in
// interface is built (which starts the first account refresh). A token unfit for headers (or
// empty) changes nothing. Message thread.
void acceptWorkspaceLogin (AccountEditor& editor, const juce::String& userName, const juce::String& accessToken,
                           const juce::String& userId);

// Reads the stored session; the editor's reader tightens the file's permissions first.
using StoredSessionReader = std::function<std::optional<StoredSession>()>;

// The new editor's one restore of its session. When the processor is signed out and its sign-in
// page holds work in progress or an outcome, that page shows again and nothing is read.
// Otherwise the processor's account, else the stored session, becomes the service token (a
// changed token drops the processing policy and puts the recording limit back to 90 s); with a
// whole session the editor is signed in with it and the first account refresh confirms, abandons
// or ends it (the sign-in page shows "checking" meanwhile unless the processor already holds that
// session); without one the sign-in page shows. True when the editor was signed in. Message
// thread.
bool restoreStoredSession (AccountEditor& editor, const StoredSessionReader& readSaved = readStoredSession);

// Signs out: the editor and the processor forget the session, every account cache is emptied,
// playback and a running take end, "session.dat" is deleted and the sign-in page shows. Message
// thread.
void doLogout (AccountEditor& editor);

// The reset operations of the per-account caches: each empties its cache when it was filled for
// another account key (the signed-in token, or empty). Message thread.
void resetAccountTransactions (AccountState& state, const juce::String& key);
void resetMonthlySubscription (AccountState& state, AccountBilling& billing, const juce::String& key);
void resetAccountProfile (AccountState& state, const juce::String& key);
void resetPrivateVoices (AccountState& state, const juce::String& key);
} // namespace teqo
