#pragma once

#include "service/ServiceTransport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace teqo::fuzz
{
// The fuzz input as a script of service replies: a status selector byte (an index into the
// target's statuses), a two-byte body length, the body; again until the input ends.
struct ReplyScript
{
    std::vector<int> statuses;
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset = 0;

    bool exhausted() const { return offset >= size; }

    // The next reply; status 0 without a body once the script has ended.
    JobHttpReply next()
    {
        JobHttpReply reply;

        if (exhausted())
            return reply;

        reply.status = statuses[data[offset++] % statuses.size()];
        std::size_t length = 0;

        for (int i = 0; i < 2 && ! exhausted(); ++i)
            length = (length << 8) | data[offset++];

        length = std::min (length, size - offset);
        reply.body.append (data + offset, length);
        offset += length;
        return reply;
    }
};
} // namespace teqo::fuzz
