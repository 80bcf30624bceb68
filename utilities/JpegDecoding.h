#pragma once

#include "utilities/DecodedPixels.h"

#include <cstddef>

namespace teqo
{
// Decodes JPEG bytes from outside into pixels (opaque) without the GUI modules; false for
// anything that is not a whole, valid JPEG no larger than maxWidth x maxHeight, checked from its
// header before any pixel is decoded. The framework's own JPEG reader must not see such bytes:
// it returns from the system decoder's fatal-error handler, which that decoder does not allow,
// so a damaged file corrupts the stack. Any thread.
bool decodeJpegPixels (const void* data, std::size_t numBytes, int maxWidth, int maxHeight, DecodedPixels& pixels);
} // namespace teqo
