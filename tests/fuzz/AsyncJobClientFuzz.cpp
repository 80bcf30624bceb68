// Arbitrary service replies to the job protocol: every reply, in any order, must end the run
// with a final reply or in a bounded number of retries, without a crash or undefined behaviour,
// and every reply the run makes itself must be a well-formed error. The replies pass the real
// checks of a job thread: FLAC results decoded, job replies of the wrong shape dropped, results
// read by the thread's own acceptance check (whose reader must never believe a chunk's claimed
// size: scripts/fuzz limits single allocations for this target).
#include "cloud/AsyncJobClient.h"
#include "cloud/UploadThread.h"
#include "tests/fuzz/ReplyScript.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>


extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    const auto flags = data[0];
    teqo::fuzz::ReplyScript script { { 0, 200, 202, 404, 405, 410, 429, 500, 503, 501, 401, 409, 408 }, data + 1, size - 1 };
    int requests = 0;

    teqo::AsyncJobClient client;
    client.request = [&] (const teqo::JobTarget& target, const juce::String& method, const juce::String&, int)
    {
        ++requests;
        auto reply = script.next();
        const auto length = reply.body.getSize();

        if (reply.status == 429 && length % 2 == 1)
            reply.headers.set ("Retry-After", juce::String ((int) length));

        reply.headers.set ("Content-Type", length % 3 == 0 ? "audio/flac" : "application/octet-stream");
        teqo::decodeFlacResult (reply);

        if (! teqo::jobReplyHasExpectedShape (target.url, method, reply))
            reply.status = 0;

        return reply;
    };
    client.setPhase = [] (int phase) { if (phase < 1 || phase > 9) std::abort(); };
    client.isAbandoned = [&] { return script.exhausted(); };
    client.cancelRequested = [&] { return (flags & 1) != 0 && requests > 2; };
    client.wait = [] (int milliseconds) { if (milliseconds < 0 || milliseconds > 60000) std::abort(); };
    client.onHandle = [] (const teqo::JobHandle& handle) { if (handle.jobId.isNotEmpty() && ! teqo::AsyncJobClient::validId (handle.jobId)) std::abort(); };
    client.onJob = [] (const juce::var& job) { if (! job.isObject()) std::abort(); };
    client.validateResult = [] (const teqo::JobHttpReply& reply) { return teqo::isAcceptableResultWav (reply.body); };
    client.asyncOnly = (flags & 4) != 0;

    teqo::JobHandle handle { (flags & 8) != 0 ? "0f8fad5b-d9cb-469f-a165-70867728950e" : "", {}, "fp" };
    const auto reply = client.run ({ "https://127.0.0.1/v1/jobs", {} }, { "https://127.0.0.1/submit", {} }, "token", handle);

    // A reply the client composed is a JSON error with a message.
    if (reply.status == 500 && reply.headers.getValue ("Content-Type", {}) == "application/json"
        && reply.json()["status"].toString() == "error" && reply.json()["message"].toString().isEmpty())
        std::abort();

    return 0;
}
