// Arbitrary bytes as the replies of a history download: the first line is a Retry-After value,
// the rest the body of the job lookup and, as it stands, of the result. Nothing may crash, the
// retry time stays within a day, and an accepted result is a usable 1- or 2-channel buffer.
#include "cloud/ResultWav.h"
#include "cloud/WorkspaceHistoryDownloads.h"
#include "utilities/BoundedParsing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    std::size_t lineEnd = 0;

    while (lineEnd < size && text[lineEnd] != '\n')
        ++lineEnd;

    constexpr std::int64_t now = 1700000000000;
    teqo::JobHttpReply reply;
    reply.status = 429;
    // The transport hands over only header lines that are valid UTF-8.
    if (const auto value = teqo::textFromUtf8 (text, lineEnd); value.isNotEmpty())
        reply.headers.set ("Retry-After", value);

    const auto retryAt = teqo::WorkspaceHistoryDownloads::retryTime (reply, now);

    if (retryAt < now + 1000 || retryAt > now + 86400000)
        std::abort();

    const auto bodyStart = juce::jmin (size, lineEnd + 1);
    reply.status = 200;
    reply.body = juce::MemoryBlock (text + bodyStart, size - bodyStart);
    teqo::WorkspaceHistoryDownloads::lookupKeepsResult (reply, "3f2504e0-4f89-41d3-9a0c-0305e82c3301", now);

    juce::AudioBuffer<float> audio;
    double rate = 0.0;

    if (teqo::decodeRecoveredResult (reply.body, audio, rate, teqo::WorkspaceHistoryDownloads::maxResultBytes))
        if (audio.getNumChannels() < 1 || audio.getNumChannels() > 2 || audio.getNumSamples() < 1 || rate < 8000.0 || rate > 384000.0)
            std::abort();

    return 0;
}
