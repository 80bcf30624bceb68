#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace teqo
{
// The processing-device token: the identity the service issues to this user's computer,
// shared by the standalone program and every plug-in instance through one small file. Any
// thread of any process may read it at any time; every change is made under one named
// cross-process lock and replaces the file as a whole, mode 0600 from the start.

// The name of the cross-process lock that serialises every change of the token file.
inline constexpr const char* processingDeviceLockName = "teqo-processing-device-v1";

// How long a writer waits for another process's change before it gives up writing.
inline constexpr int processingDeviceLockTimeoutMs = 15000;

// Asked while a writer waits for the lock: true gives the wait up (the thread or its pool
// job is stopping). Empty never stops the wait early.
using ProcessingDeviceStop = std::function<bool()>;

// "processing-device-v1.dat" in the "Teqo" application-data folder; the folder need not
// exist. Any thread.
juce::File processingDeviceFile();

// True for exactly 64 characters of 0-9, a-f and A-F. Pure; any thread.
bool isProcessingDeviceToken (const juce::String& text);

// The token in the file, white space trimmed, or empty when the file is missing, unreadable
// or holds anything else. Creates nothing and takes no lock. Any thread.
juce::String processingDeviceToken();

// The header line "X-Teqo-Processing-Device: <token>\r\n", or empty when there is no token
// (the request then goes without it). Any thread.
juce::String processingDeviceHeaderLine (const juce::String& token);

// The three writers below wait for the lock in steps of at most 20 ms, so that a stop request
// is noticed while another process holds it.

// Stores a token the service issued, under the lock. False, changing nothing, for a value
// that is not a token, when the lock is held elsewhere past the time-out, or when the file
// cannot be replaced. Any thread except the message and audio threads (it may block).
bool saveProcessingDevice (const juce::String& token, int lockTimeoutMs = processingDeviceLockTimeoutMs,
                           const ProcessingDeviceStop& shouldStop = {});

// The token this computer uses, asking `issueToken` (a service request) for a new one only
// when the file holds no valid token; a damaged file is replaced by the issued token. When
// another process holds the lock past the time-out, it only reads the file and writes
// nothing. Empty when there is no token. Any thread except the message and audio threads.
juce::String registerProcessingDevice (const std::function<juce::String()>& issueToken,
                                       int lockTimeoutMs = processingDeviceLockTimeoutMs,
                                       const ProcessingDeviceStop& shouldStop = {});

// After the service rejected `rejectedToken`: deletes the file under the lock, but only
// while it still holds that very token (another process may have stored a newer one). True
// when the file was deleted. Any thread except the message and audio threads.
bool forgetProcessingDevice (const juce::String& rejectedToken, int lockTimeoutMs = processingDeviceLockTimeoutMs,
                            const ProcessingDeviceStop& shouldStop = {});
} // namespace teqo
