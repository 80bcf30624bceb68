// Arbitrary pages of the account's jobs as the lookup of a saved job whose creation was never
// confirmed reads them, then arbitrary replies as the job it found is followed: the lookup must
// end, without a crash or undefined behaviour, and take only a job that names the saved request.
#include "cloud/UploadThread.h"
#include "tests/fuzz/ReplyScript.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
constexpr auto requestId = "8a1f62d0a2b34b0f9d5c3e7f6a4b2c1d";
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    teqo::fuzz::ReplyScript script { { 200, 200, 200, 0, 404, 429, 500, 401 }, data, size };
    auto pages = 0;

    teqo::AsyncJobClient client;
    client.request = [&] (const teqo::JobTarget& target, const juce::String& method, const juce::String&, int)
    {
        auto reply = script.next();

        if (! teqo::jobReplyHasExpectedShape (target.url, method, reply))
            reply.status = 0;

        // Pages the lookup read; a page that failed for a moment is asked again.
        if (target.url.contains ("/v1/jobs?") && reply.status == 200)
            ++pages;

        return reply;
    };
    client.setPhase = [] (int) {};
    client.isAbandoned = [&] { return script.exhausted(); };
    client.cancelRequested = [] { return false; };
    client.wait = [] (int milliseconds) { if (milliseconds < 0 || milliseconds > 60000) std::abort(); };
    client.onHandle = [] (const teqo::JobHandle& handle)
    {
        // A found job keeps the saved request; a job id is always a service id.
        if (handle.jobId.isNotEmpty() && (! teqo::AsyncJobClient::validId (handle.jobId) || handle.requestId != requestId))
            std::abort();
    };
    client.validateResult = [] (const teqo::JobHttpReply& reply) { return teqo::isAcceptableResultWav (reply.body); };

    teqo::lookUpSavedJob (client, "token", { {}, requestId, "fp" });

    // At most a hundred pages are read.
    if (pages > 100)
        std::abort();

    return 0;
}
