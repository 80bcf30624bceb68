#pragma once

#include "service/ServiceTransport.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace teqo
{
// The Dirovi Zoda's pure parts: the device token file and its token, the normalised status of
// a reply with its user message, the balance it reports, the remaining time of the running
// session and the credit rewards of its history. No GUI modules; any thread.

namespace diroviZodaMessage
{
inline constexpr const char* deviceNotSaved = "Could not save this device. Your session has not been activated.";
inline constexpr const char* notAvailable = "Dirovi Zoda is not available on this server yet.";
inline constexpr const char* enrollmentUnconfirmed = "Could not confirm Dirovi Zoda enrollment. Connect and try again.";
inline constexpr const char* refreshFailed = "Could not refresh Dirovi Zoda. Connect and try again.";
inline constexpr const char* unableToComplete = "Unable to complete this request. Please try again.";
} // namespace diroviZodaMessage

// The device token file of an account: "processing-devices/<sha256>.token" in the "Teqo"
// application-data folder, named by the hexadecimal SHA-256 of the user name trimmed and in
// lower case. Creates nothing.
juce::File diroviZodaCredentialFile (const juce::String& userName);

// The cross-process lock that guards one token file: "teqo-dirovi-zoda-" and the file's stem.
juce::String diroviZodaLockName (const juce::File& tokenFile);

// True for exactly 64 characters of 0-9 and a-f.
bool isDiroviZodaDeviceToken (const juce::String& text);

// The device token that a token file's bytes hold: their text with surrounding white space
// trimmed when that is a device token, else empty.
juce::String diroviZodaDeviceTokenFromBytes (const void* data, std::size_t size);

// The device token in the file, or empty when it is missing, unreadable, larger than any token
// file or holds anything else. Takes no lock.
juce::String readDiroviZodaDeviceToken (const juce::File& tokenFile);

// The device token of a device registration reply: its "device_token" when the status is 200
// and that is a device token, else empty.
juce::String diroviZodaRegisteredToken (const JobHttpReply& reply);

// The status the page and the processor keep from a reply: for status 200 and an object whose
// "schema_version" reads as 1, a deep copy of the seventeen keys the reply holds; else void.
juce::var normaliseDiroviZodaStatus (int status, const juce::var& reply);

// The reply body of a Dirovi Zoda request as its reader takes it: void above 262144 bytes or
// when it is no JSON.
juce::var diroviZodaReplyBody (const JobHttpReply& reply);

// The user's message for a request's outcome, empty when a status arrived. `reply` is the parsed
// body (void when none arrived).
juce::String diroviZodaReplyMessage (bool statusArrived, bool deviceSaved, int status, const juce::var& reply, bool enroll);

// The account's credit balance that a status reports: its "balance" when that is a JSON integer,
// a negative one counting as 0; nothing when it holds no integer balance.
std::optional<std::uint64_t> diroviZodaBalance (const juce::var& status);

// Seconds left of the running session, never negative: the service's own span from "server_now"
// to "active_session"."expires_at", less the local time since the reply was received (both
// milliseconds of the same monotonic clock).
double diroviZodaRemaining (const juce::var& status, double receivedAt, double now);

// A copy of the status whose running session is the season: "active_session" becomes the
// "season" with its "expires_at" set to the season's "ends_at". Void when there is no season.
juce::var diroviZodaSeasonAsSession (const juce::var& status);

// The credit rewards the Dirovi Zoda granted and the page has not been told of yet: the ids of
// reward-history entries already seen, the notices waiting for the page (oldest first), and
// whether a history was read since the last reset. The processor keeps one. Message thread.
class CreditRewardFeedback
{
public:
    // Forgets ids, notices and the primed flag (an account change).
    void reset();

    // Folds a status's "reward_history" in: new ids are recorded; once primed, the credits of new
    // "credits" entries are summed into one notice. The first history after a reset only records.
    // `newId` names a notice. Does nothing when the history is no array.
    void foldHistory (const juce::var& history, const std::function<juce::String()>& newId);

    // Removes the oldest notice when its "id" is `id`; any other id changes nothing.
    void acknowledge (const juce::String& id);

    // A copy of the oldest notice {"id", "amount"}, or void.
    juce::var oldestNotice() const;

    const juce::StringArray& seenIds() const noexcept { return seen; }
    int noticeCount() const noexcept { return notices.size(); }
    bool isPrimed() const noexcept { return primed; }

private:
    juce::StringArray seen;
    juce::Array<juce::var> notices;
    bool primed = false;
};

// A new notice or receipt id: a random version-4 UUID as 32 lower-case hexadecimal digits.
juce::String newCompactUuid();
} // namespace teqo
