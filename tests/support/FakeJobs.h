#pragma once

#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeService.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace teqo::test
{
// One job of the fake service, as its replies name it.
inline constexpr auto fakeJobId = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline const std::string fakeJobPath = std::string ("/v1/jobs/") + fakeJobId;

// A reply holding the fake job in the state, with its revision and extra members (text that
// starts with ", ").
inline FakeReply jobStateReply (const juce::String& state, int revision, const juce::String& extra = {}, int status = 200)
{
    return FakeReply::json (juce::JSON::parse (R"({"job": {"id": ")" + juce::String (fakeJobId) + R"(", "state": ")" + state
                                               + R"(", "revision": )" + juce::String (revision) + extra + "}}"),
                            status);
}

// A result download of the bytes.
inline FakeReply audioResultReply (const juce::MemoryBlock& bytes)
{
    return FakeReply::text (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), 200, "application/octet-stream");
}

// A result download of 441 stereo frames of the test signal at 44.1 kHz, as a WAV file.
inline FakeReply shortResultWavReply()
{
    return audioResultReply (encodeAudio ("wav", testSignal (2, 441), 44100.0, 16));
}

// Answers each request of a route with the next reply of the list; the last one repeats.
inline FakeService::Handler inTurn (std::vector<FakeReply> replies)
{
    auto next = std::make_shared<std::atomic<std::size_t>> (0);
    return [replies = std::move (replies), next] (const RecordedRequest&)
    {
        return replies[std::min (next->fetch_add (1), replies.size() - 1)];
    };
}
} // namespace teqo::test
