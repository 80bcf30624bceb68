// A document archive as a host hands it back with its project: any bytes must either give
// clips that write back into an archive reading the same, or nothing.
#include "ara/AraDocumentArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto clips = teqo::araArchive::read (data, size);

    if (! clips.has_value())
        return 0;

    const auto written = teqo::araArchive::write (*clips);

    if (! written.has_value())
        std::abort();

    const auto again = teqo::araArchive::read (written->getData(), written->getSize());

    if (! again.has_value() || again->size() != clips->size())
        std::abort();

    return 0;
}
