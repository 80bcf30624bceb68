#pragma once

#include <cstdint>
#include <vector>

namespace teqo
{
// The pixels of a decoded image: width x height pixels of four bytes each, blue, green, red and
// alpha (straight, not premultiplied), row after row.
struct DecodedPixels
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;
};
} // namespace teqo
