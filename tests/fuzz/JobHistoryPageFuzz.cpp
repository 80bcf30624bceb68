// Arbitrary bytes as a job history page from the service: judging and merging it must never
// crash, and a merged page adds only objects with an id and never two entries with one id.
#include "cloud/JobHistoryPage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    teqo::JobHttpReply received;
    received.status = 200;
    received.body = juce::MemoryBlock (data, size);
    const auto reply = teqo::jobHistoryReply (received);

    if (! teqo::isGoodJobHistoryPage (reply))
        return 0;

    juce::Array<juce::var> list;
    teqo::mergeJobHistoryPage (list, reply.body);
    teqo::mergeJobHistoryPage (list, reply.body);

    std::set<juce::String> ids;

    for (const auto& job : list)
    {
        const auto id = job["id"].toString();

        if (! job.isObject() || id.isEmpty() || ! ids.insert (id).second || ! job["clipId"].isString())
            std::abort();
    }

    if (list.size() > teqo::jobHistoryPageSize)
        std::abort();

    return 0;
}
