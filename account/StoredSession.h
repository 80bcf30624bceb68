#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace teqo
{
// The stored sign-in "session.dat": the user name, the byte 0x1F and the access token, UTF-8
// without a line end, private to the user. The next editor restores the session from it without
// asking for the password; sign-out deletes it.
struct StoredSession
{
    juce::String userName;
    juce::String accessToken;
};

// "session.dat" in the "Teqo" application-data folder. Any thread.
juce::File storedSessionFile();

// The file's bytes for a session: the user name, 0x1F, the access token, exactly. Any thread.
juce::MemoryBlock storedSessionBytes (const juce::String& userName, const juce::String& accessToken);

// Reads a session from the file's bytes: split at every 0x1F (each separator ends a part; the
// text after the last one is a part when not empty), exactly two parts, valid UTF-8 without a
// NUL, and an access token fit for headers. Anything else is no stored session. Any thread.
std::optional<StoredSession> readStoredSessionBytes (const void* data, std::size_t size);

// Writes the session through the private-file writer (0600 from creation, the folder made
// 0700 when missing); false when the token is unfit or any step fails, the old file then kept.
// Message thread (one writer at a time).
bool writeAccessTokenToDisk (const juce::String& userName, const juce::String& accessToken);

// The session of the stored file, or none when there is no file or it holds no session. Any
// thread.
std::optional<StoredSession> readStoredSession();

// Deletes the stored session; a missing file is no error. Message thread.
void deleteStoredSession();
} // namespace teqo
