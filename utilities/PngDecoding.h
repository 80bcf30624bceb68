#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace teqo
{
// The pixels of a decoded PNG: width x height pixels of four bytes each, blue, green, red and
// alpha (straight, not premultiplied), row after row.
struct PngPixels
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;
};

// Decodes PNG bytes from outside into pixels without the GUI modules; false for anything that is
// not a whole, valid PNG no larger than maxWidth x maxHeight. The framework's own PNG reader must
// not see such bytes: with the system's libpng its error handler returns into a frame that no
// longer exists, so a damaged file crashes the process. Any thread.
bool decodePngPixels (const void* data, std::size_t numBytes, int maxWidth, int maxHeight, PngPixels& pixels);
} // namespace teqo
