#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
class Image;
}

namespace teqo
{
// An artist name the service takes: at most 80 code points, none below U+0020 or from U+007F to
// U+009F. A malformed UTF-8 sequence counts as U+FFFD, which is allowed; the empty name is
// valid. Any thread.
bool validArtistName (const juce::String& name);

// The same rule on raw UTF-8 bytes, as they arrive in a reply. Any thread.
bool validArtistNameBytes (const char* utf8, size_t numBytes);

// The PNG bytes of a profile photo text ("data:image/png;base64," and the standard Base64 form
// of a PNG file whose header says 128 x 128), or an empty block when the text is no such photo.
// Checks the size before decoding. Builds without the GUI modules. Any thread.
juce::MemoryBlock accountProfilePhotoBytes (const juce::String& text);

// True when the text is a photo that accountProfilePhoto decodes: its bytes pass the check above
// and decode as a whole 128 x 128 PNG. Builds without the GUI modules. Any thread.
bool isAccountProfilePhoto (const juce::String& text);

// The decoded 128 x 128 photo, or an empty image when the text is not a valid photo. Any thread.
juce::Image accountProfilePhoto (const juce::String& text);
} // namespace teqo
