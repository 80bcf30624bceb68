// Arbitrary replies to the job check of a result recovery: the check must end in the reply
// itself, a mismatch or the result download, without a crash or undefined behaviour, and must
// download only for the succeeded job of the record's clip, source and settings.
#include "cloud/ResultRecovery.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    static constexpr int statuses[] = { 200, 200, 200, 0, 404, 410, 422, 429, 503 };
    const auto flags = data[0];

    teqo::JobHttpReply job;
    job.status = statuses[flags % std::size (statuses)];
    job.body.append (data + 1, size - 1);

    auto* record = new juce::DynamicObject();
    record->setProperty ("jobId", "0f8fad5b-d9cb-469f-a165-70867728950e");
    record->setProperty ("clipId", "6f9619ff8b86d011b42d00c04fc964ff");
    record->setProperty ("sourceRevision", (flags & 0x10) != 0 ? "src" : "");
    record->setProperty ("settingsRevision", (flags & 0x20) != 0 ? "set" : "");

    if ((flags & 0x40) != 0)
        record->setProperty ("jobClipId", "7c9e6679742540de944be07fc1f90ae7");

    int requests = 0;
    const teqo::RecoveryExchange exchange = [&] (const juce::String& url, const juce::String&, const juce::String&, int)
    {
        ++requests;

        if (! url.endsWith ("/result"))
            return job;

        teqo::JobHttpReply result;
        result.status = 200;
        result.body.append ("RIFF", 4);
        return result;
    };

    const auto reply = teqo::fetchSavedResult (juce::var (record), "token", exchange, [] { return false; }, {});

    if (requests == 2)
    {
        const auto parsed = job.json()["job"];

        if (job.status != 200 || parsed["state"].toString() != "succeeded" || reply.status != 200)
            std::abort();
    }
    else if (requests != 1 || (reply.status != job.status && reply.status != 422))
    {
        std::abort();
    }

    return 0;
}
