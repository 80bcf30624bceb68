#pragma once

#include "account/AccountHost.h"

namespace teqo
{
namespace accountSettingsMessage
{
inline constexpr const char* profileReconnect = "Connect to save your profile. Try again when TEQO reconnects.";
inline constexpr const char* profileRefused = "Your profile could not save. Check the artist name and photo, then try again.";
inline constexpr const char* profileUnavailable = "Profile editing is not available on this server yet.";
inline constexpr const char* profileSignInAgain = "Sign in again to update your profile.";
inline constexpr const char* profileNotSaved = "Your profile could not save. Try again.";
inline constexpr const char* profileNotLoaded = "Your profile could not load. Try again.";
} // namespace accountSettingsMessage

// The page's "readProfile" (save false) and "saveProfile" (save true, with "artistName",
// "photo" and "requestId"): reads or saves the account profile in the background; the outcome
// lands in the processor's profile cache and the page is republished. Nothing happens unless the
// editor is signed in; a save the service could not take is refused with a message and nothing
// is sent. Message thread.
void requestAccountProfile (AccountEditor& editor, bool save, const juce::var& request);

// The page's "readAudioRecovery" (change false) and "setAudioRecovery" (change true, with the
// boolean "enabled" and "expectedRevision"): reads or changes the account's cloud audio recovery
// in the background. The outcome lands in the processor's recovery cache; a setting that is on
// starts fetching a missing processed file, one that is off stops a running recovery. Nothing
// happens unless the editor is signed in and the service is reachable. Message thread.
void requestAudioRecovery (AccountEditor& editor, bool change, const juce::var& request);

// The state object's "accountProfile": the profile's properties, then "loaded", "busy",
// "saving", "preview", "message" and "savedRequest". Message thread.
juce::var accountProfileState (const AccountState& state);

// The state object's "audioRecovery": the setting's properties when it was read for the editor's
// token, then "busy" and "message". Message thread.
juce::var audioRecoveryState (const AccountState& state, const juce::String& editorToken);
} // namespace teqo
