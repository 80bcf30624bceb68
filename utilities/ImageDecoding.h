#pragma once

#include <juce_graphics/juce_graphics.h>

namespace teqo
{
// Decodes PNG bytes from outside (profile photos, portraits) into an ARGB image, or gives an
// empty image for anything that is not a whole, valid PNG no larger than maxWidth x maxHeight.
// The framework's own PNG reader must not see such bytes: with the system's libpng its error
// handler returns into a frame that no longer exists, so a damaged file crashes the process.
// Any thread.
juce::Image decodePngImage (const void* data, size_t numBytes, int maxWidth, int maxHeight);

// The same for JPEG bytes (portraits are mostly photos), never through the framework's JPEG
// reader, which is unsafe on damaged files for the same reason. Any thread.
juce::Image decodeJpegImage (const void* data, size_t numBytes, int maxWidth, int maxHeight);
} // namespace teqo
