#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

// How an editor decides at start whether it is signed in: from the account the processor kept,
// or from the session saved by an earlier sign-in.
namespace teqo
{
// A saved sign-in: the user name and the access token.
struct SavedSession
{
    juce::String userName;
    juce::String accessToken;
};

// "session.dat" in the "Teqo" folder of the user's application data. Any thread.
juce::File savedSessionFile();

// Reads the saved session's bytes: the whole text cut at every U+001F, exactly two parts, no
// trimming; the second part must be an access token fit for request headers (a token with a line
// end is not). Anything else is no session. This reader stands in for the account's own until it
// joins the editor. Pure.
std::optional<SavedSession> parseSavedSession (const juce::MemoryBlock& bytes);

// The saved session of the file, or none when it is missing, a folder, unreadable, too large or
// holds no session. Any thread.
std::optional<SavedSession> readSavedSession (const juce::File& file);

// Takes away what others may do with the session: the "Teqo" folder becomes 0700 and the session
// file 0600 when they allow more; links are left alone. Any thread.
void makeSessionPrivate (const juce::File& sessionFile);

// What the processor keeps of the embedded sign-in page between editors.
struct SignInPageState
{
    juce::String view;
    bool busy = false;
    juce::String action;
    bool success = false;
    juce::String message;

    // Work in progress or a result that the next editor shows again instead of a saved session.
    bool showsOutcome() const;
};

// The start's sign-in decision.
struct StartSession
{
    // The sign-in page shows the outcome it kept; nothing else is decided.
    bool keepSignInPage = false;
    // The token the processor's service requests send from now on.
    juce::String serviceToken;
    // The account the editor signs in with; none leaves it signed out on the sign-in page.
    std::optional<SavedSession> account;
    // The account is not yet the processor's: the sign-in page shows "checking" meanwhile.
    bool checking = false;
};

// Decides from the processor's account, its sign-in page and the saved session (read only when
// needed); the processor's account wins over the file. Pure apart from `readSaved`.
StartSession decideStartSession (const juce::String& processorToken,
                                 const juce::String& processorAccountName,
                                 const SignInPageState& signInPage,
                                 const std::function<std::optional<SavedSession>()>& readSaved);

// Saved sessions larger than this are no session of ours and are not read.
inline constexpr juce::int64 largestSessionBytes = 64 * 1024;
} // namespace teqo
