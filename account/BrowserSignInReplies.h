#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>

// The replies of the service's browser sign-in and linked-provider endpoints, read into plain
// values. Builds without the GUI modules so that the fuzz targets reach every check.
namespace teqo::browserSignIn
{
// The largest reply body of the browser sign-in endpoints that is read.
inline constexpr std::size_t replyCap = 16384;

// The largest reply body of the linked-provider list that is read.
inline constexpr std::size_t connectionsReplyCap = 270000;

// Parses the JSON text of a reply of these endpoints; void when it is no JSON, or nests or
// counts beyond what the framework's recursive parser can take. Any thread.
juce::var parseReplyJson (const juce::String& text);

// The reply value of one browser sign-in request: the body's JSON object when the status is 200
// to 499, else (or when the body is over the cap or no JSON object) {"status": "network_error"};
// either way with "http_status" set to the status (0 for no reply). Any thread.
juce::var transportReply (int status, const juce::MemoryBlock& body);

// The value as text: strings, numbers and booleans as the framework writes them; the empty text
// for void, objects, arrays and anything else. Any thread.
juce::String text (const juce::var& value);

// What a start reply says.
struct StartReply
{
    bool accepted = false;
    juce::String deviceCode;  // a token, also when the reply is refused, so that it can be released
    juce::String browserCode;
    int expiresInSeconds = 0;
};

// Checks a start reply against the flow sent and the two modes: "status" "success", the same
// "flow", "native_account" and "account_connection" true when asked for, device and browser
// codes in the token form and "expires_in" from 1 to 300. Any thread.
StartReply readStartReply (const juce::var& reply, const juce::String& flow, bool nativeAccount, bool accountConnection);

// The account step a "needs_account" reply asks for.
struct AccountStep
{
    bool valid = false;  // the continuation is a token
    juce::String continuation;
    bool canCreate = false;
    bool automaticUsername = false;
    bool existingEmail = false;  // only when an account cannot be created
};

// Any thread.
AccountStep readAccountStep (const juce::var& reply);

// A session reply of a sign-in.
struct Session
{
    enum class Verdict
    {
        invalid,   // not a session
        noModels,  // a session whose model list holds no name
        accepted
    };

    Verdict verdict = Verdict::invalid;
    juce::String userName;
    juce::String accessToken;
    juce::String userId;
    juce::StringArray models;
    // {"artistName", "photo", ["generatedUsername"]} when the reply names a valid display name;
    // void otherwise.
    juce::var profile;
};

// Reads a session: "status" "success", a user name of 1 to 320 code points, an access token that
// may go into a header and be stored, a user id of 1 to 256 code points and a non-empty
// "available_models" array, whose text elements are the model list. Any thread.
Session readSession (const juce::var& reply);

// True when a reply of a provider link confirms it: "status" "success", "connected_provider" the
// provider and no "access_token". Any thread.
bool linkConfirmed (const juce::var& reply, const juce::String& provider);

// A read of the account's linked providers.
struct ConnectionsReply
{
    // The records {"provider", "connected", "photo"} when the reply is valid, else void.
    juce::var providers;
    juce::String uid;
};

// Checks a linked-provider reply: status 200, a "uid" string of 1 to 128 code points without CR
// or LF, "status" "success", "account_connection" true and at most two provider records, each
// "google" or "apple" once, "connected" a boolean and "photo" a string that is empty or passes
// `photoAccepted`. Any thread.
ConnectionsReply readConnectionsReply (int status, const juce::var& reply, const std::function<bool (const juce::String&)>& photoAccepted);
} // namespace teqo::browserSignIn
