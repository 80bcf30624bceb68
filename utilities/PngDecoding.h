#pragma once

#include "utilities/DecodedPixels.h"

#include <cstddef>

namespace teqo
{
// Decodes PNG bytes from outside into pixels without the GUI modules; false for anything that is
// not a whole, valid PNG no larger than maxWidth x maxHeight. The framework's own PNG reader must
// not see such bytes: with the system's libpng its error handler returns into a frame that no
// longer exists, so a damaged file crashes the process. Any thread.
bool decodePngPixels (const void* data, std::size_t numBytes, int maxWidth, int maxHeight, DecodedPixels& pixels);
} // namespace teqo
