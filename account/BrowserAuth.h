#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// The random tokens of a browser sign-in and the service's codes share one form: 32 secure random
// bytes in unpadded base64url, exactly 43 characters.
namespace teqo::browserAuth
{
// The standard Base64 text of the bytes with "+" as "-", "/" as "_" and no "=" padding; 32 bytes
// give 43 characters. Any thread.
juce::String base64url (const void* data, std::size_t size);

// The PKCE "S256" code challenge of a verifier: base64url of the SHA-256 of its UTF-8 bytes.
// Any thread.
juce::String challenge (const juce::String& verifier);

// True when the text has the token form: exactly 43 characters, each from A-Z, a-z, 0-9, "-"
// and "_". Any thread.
bool secret (const juce::String& text);

// A fresh token made from 32 bytes of the system's secure random source, or the empty text when
// that source fails (which every check of the form then refuses). Any thread.
juce::String newToken();
} // namespace teqo::browserAuth
