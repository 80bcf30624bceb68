#pragma once

#include <cstddef>
#include <cstdint>

namespace teqo::fuzz
{
// True for well-formed UTF-8 without NUL (no overlong forms, surrogates or values beyond
// U+10FFFF): the texts a web view hands over. The framework's own check is laxer.
inline bool wellFormedText (const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size;)
    {
        const auto lead = data[i];
        std::size_t length = 0;
        std::uint32_t value = 0;

        if (lead == 0)
            return false;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        if ((lead & 0xe0) == 0xc0)
            length = 2, value = lead & 0x1fu;
        else if ((lead & 0xf0) == 0xe0)
            length = 3, value = lead & 0x0fu;
        else if ((lead & 0xf8) == 0xf0)
            length = 4, value = lead & 0x07u;
        else
            return false;

        if (i + length > size)
            return false;

        for (std::size_t k = 1; k < length; ++k)
        {
            if ((data[i + k] & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (data[i + k] & 0x3fu);
        }

        const std::uint32_t smallest[] { 0, 0, 0x80, 0x800, 0x10000 };
        if (value < smallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;

        i += length;
    }
    return true;
}
} // namespace teqo::fuzz
