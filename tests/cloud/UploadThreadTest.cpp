#include "cloud/UploadThread.h"
#include "service/ServiceConfig.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/ChildTestProcess.h"
#include "tests/support/FakeJobs.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestText.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::FakeService;
using test::RecordedRequest;
using test::jobStateReply;
using test::parsedJson;

using test::fakeJobId;
using test::fakeJobPath;

juce::MemoryBlock resultWavOf256Frames()
{
    return test::encodeAudio ("wav", test::testSignal (2, 256), 48000.0, 16);
}

FakeReply wavReply()
{
    return test::audioResultReply (resultWavOf256Frames());
}

// The processor as its job thread sees it: scripted and recording, thread-safe.
struct RecordingProcessor final : UploadThreadProcessor
{
    std::atomic<bool> alive { true };
    std::atomic<std::uint64_t> generation { 0 };
    std::atomic<bool> cancel { false };
    std::atomic<int> starts { 0 };
    std::atomic<double> startTime { -1.0 };

    mutable std::mutex lock;
    juce::String token = "token";
    std::vector<int> phases;
    std::vector<JobHandle> savedHandles;
    std::vector<juce::var> remembered;
    std::vector<std::pair<juce::String, bool>> buttons;
    std::vector<juce::String> failures;
    std::vector<juce::String> placedJobIds;
    std::vector<juce::MemoryBlock> fallbacks;
    juce::var settings = parsedJson (R"({"voice": "Alto", "access_token": "secret", "dirovi_zoda": {"p": 1}})");
    juce::var workspaceJobs;
    juce::String notice = "Recovery storage is low.";
    std::vector<juce::String> notices;
    SavedJobIdentity saved;

    template <typename Value>
    Value read (const Value& value) const
    {
        const std::lock_guard guard (lock);
        return value;
    }

    // JobRequestProcessor
    std::optional<ClipContext> clipContext() override
    {
        return alive ? std::optional (ClipContext { "c0ffee00c0ffee00c0ffee00c0ffee00", parsedJson (R"({"name": "take.wav", "duration": 1})"), false })
                     : std::nullopt;
    }
    std::optional<VocalPreviewAttribution> vocalPreviewAttribution() override { return std::nullopt; }
    std::optional<SavedJobIdentity> savedJob() override { return alive ? std::optional (read (saved)) : std::nullopt; }
    void storeFlacTransport (bool) override {}
    void postCloneAccessRefresh (const juce::String&) override {}

    // UploadThreadProcessor
    bool exists() override { return alive; }
    std::uint64_t jobGeneration() override { return generation; }
    std::uint64_t nextJobGeneration() override { return ++generation; }
    void setCloudJobPhase (int phase) override { const std::lock_guard guard (lock); phases.push_back (phase); }
    void setJobStartTime (double seconds) override { startTime = seconds; }
    bool cancelRequested() override { return cancel; }
    juce::String accessToken() override { return read (token); }
    void storeSavedJobHandle (const JobHandle& handle) override { const std::lock_guard guard (lock); savedHandles.push_back (handle); }
    juce::var savedJobSettings() override { return juce::JSON::parse (juce::JSON::toString (settings)); }
    juce::var savedWorkspaceJobs() override { return juce::JSON::parse (juce::JSON::toString (workspaceJobs)); }
    void rememberJob (const juce::var& record) override { const std::lock_guard guard (lock); remembered.push_back (record); }
    void noteServiceConnection (bool) override {}
    void showProcessButton (const juce::String& caption, bool enabled) override { buttons.emplace_back (caption, enabled); }
    bool hasEditor() override { return true; }
    juce::String recoveryStorageNotice() override { return notice; }
    void setRecoveryStorageNotice (const juce::String& text) override { notice = text; notices.push_back (text); }
    void jobStarted() override { ++starts; }
    void placeResult (const JobHttpReply& reply, const juce::String& id, bool) override
    {
        const std::lock_guard guard (lock);
        EXPECT_EQ (reply.body, resultWavOf256Frames());
        placedJobIds.push_back (id);
    }
    void failJob (const juce::String& message) override { failures.push_back (message); }
    void writeFallbackResult (const juce::MemoryBlock& body) override { const std::lock_guard guard (lock); fallbacks.push_back (body); }
};

struct UploadThreadTest : ::testing::Test
{
    FakeService service;
    test::ScopedServiceEnvironment environment { service };
    std::shared_ptr<RecordingProcessor> processor = std::make_shared<RecordingProcessor>();

    std::unique_ptr<UploadThread> newJob()
    {
        return UploadThread::newJob (processor, "take.wav", test::encodeAudio ("wav", test::testSignal (1, 441), 44100.0, 16),
                                     R"({"voice": "Alto", "username": "u", "access_token": "token"})");
    }

    // Starts the thread and runs the message loop until it has ended and its posts have run.
    void runToEnd (UploadThread& thread)
    {
        ASSERT_TRUE (thread.start());
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! thread.isThreadRunning(); }, 20000));
        test::runMessageLoopFor (50);
    }

    std::vector<std::string> targetsOf (const std::string& method) const
    {
        std::vector<std::string> targets;
        for (auto& request : service.requests())
            if (request.method == method)
                targets.push_back (request.target);
        return targets;
    }
};

TEST_F (UploadThreadTest, ANewJobIsCreatedOnceFollowedAndPlaced)
{
    service.on ("GET", "/v1/jobs/audio-transport", FakeReply::text ("", 404));
    service.on ("POST", "/v1/jobs", jobStateReply ("queued", 0, R"(, "recovery": {"enabled": false, "reason": "quota_full"})", 202));
    service.on ("GET", fakeJobPath, jobStateReply ("succeeded", 2, R"(, "recovery": {"enabled": true}, "settings": {"voice": "Alto", "access_token": "leak"})"));
    service.on ("GET", fakeJobPath + "/result", wavReply());

    auto thread = newJob();
    runToEnd (*thread);

    EXPECT_EQ (processor->starts, 1);
    EXPECT_GT (processor->startTime, 0.0);
    EXPECT_EQ (processor->placedJobIds, std::vector<juce::String> { fakeJobId });
    EXPECT_TRUE (processor->failures.empty());

    const auto creations = service.requests();
    EXPECT_EQ (std::count_if (creations.begin(), creations.end(), [] (auto& r) { return r.method == "POST"; }), 1);
    EXPECT_EQ (service.lastRequest().header ("Accept").find ("flac"), std::string::npos) << "no FLAC results without the FLAC transport";

    using namespace cloudJobPhase;
    EXPECT_EQ (processor->phases, (std::vector<int> { creating, creating, downloading, placing }));
    EXPECT_EQ (processor->buttons.front(), (std::pair<juce::String, bool> { "Cancel job", true }));

    // The accepted result keeps the saved job until the processed file is written.
    ASSERT_EQ (processor->savedHandles.size(), 2u);
    EXPECT_TRUE (processor->savedHandles[0].requestId.isNotEmpty());
    EXPECT_EQ (processor->savedHandles[1].jobId, fakeJobId);

    // The notice reads the first job object that says anything about recovery, once.
    EXPECT_EQ (processor->notices, std::vector<juce::String> { uploadThreadText::storageFull });

    ASSERT_EQ (processor->remembered.size(), 2u);
    for (auto& record : processor->remembered)
    {
        EXPECT_EQ (record["settings"]["voice"].toString(), "Alto");
        EXPECT_FALSE (record["settings"].hasProperty ("access_token"));
        EXPECT_FALSE (record["settings"].hasProperty ("dirovi_zoda"));
    }
}

TEST_F (UploadThreadTest, PostsOfAReplacedJobAreDropped)
{
    for (const auto replaced : { false, true })
    {
        SCOPED_TRACE (replaced);
        processor->failures.clear();
        service.on ("GET", "/v1/jobs/audio-transport", FakeReply::text ("", 404));
        service.on ("POST", "/v1/jobs", FakeReply::json (parsedJson (R"({"code": "insufficient_balance"})"), 402));

        auto thread = newJob();
        ASSERT_TRUE (thread->start());
        ASSERT_TRUE (thread->waitForThreadToExit (20000));

        if (replaced)
            processor->nextJobGeneration();

        test::runMessageLoopFor (50);
        EXPECT_EQ (processor->failures, replaced ? std::vector<juce::String>()
                                                 : std::vector<juce::String> { "You need more credits to process this audio." });
    }
}

TEST_F (UploadThreadTest, ARecoveryKeepsTheJobGenerationAndRunsOnlyItsBody)
{
    auto job = newJob();
    std::atomic<int> recoveries { 0 };
    auto recovery = UploadThread::recovery (processor, [&] (UploadThread&) { ++recoveries; });

    EXPECT_EQ (recovery->jobGeneration(), job->jobGeneration());
    EXPECT_EQ (processor->generation, job->jobGeneration());

    runToEnd (*recovery);
    EXPECT_EQ (recoveries, 1);
    EXPECT_EQ (processor->starts, 0);
    EXPECT_TRUE (processor->phases.empty());
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (UploadThreadTest, DestroyingTheThreadDuringALongPollReturnsPromptly)
{
    service.on ("GET", fakeJobPath, jobStateReply ("running", 3));
    service.on ("GET", fakeJobPath + "/wait", jobStateReply ("running", 4).withDelay (60000));

    auto thread = UploadThread::resume (processor, { fakeJobId, "key", "fp" }, parsedJson ("{}"), "token");
    ASSERT_TRUE (thread->start());
    ASSERT_TRUE (service.waitForRequests (2, 10000));

    const auto started = std::chrono::steady_clock::now();
    thread.reset();
    const auto elapsed = std::chrono::steady_clock::now() - started;

    EXPECT_LT (elapsed, std::chrono::seconds (10)) << "teardown waited for the long poll";
    test::runMessageLoopFor (50);
    EXPECT_TRUE (processor->failures.empty());
    EXPECT_EQ (processor->phases.front(), cloudJobPhase::retrying);
    EXPECT_LT (processor->startTime, 0.0) << "a resumed job keeps the saved start time";
}

TEST_F (UploadThreadTest, AResumedJobKnownOnlyByItsRequestIdIsFoundPageByPage)
{
    const auto page = [] (const juce::String& requestId, const juce::String& next)
    {
        return FakeReply::json (parsedJson (R"({"jobs": [{"id": ")" + juce::String (fakeJobId) + R"(", "client_context": {"request_id": ")"
                                       + requestId + R"("}}], "next_cursor": ")" + next + "\"}"));
    };
    auto busy = std::make_shared<std::atomic<bool>> (true);
    service.on ("GET", "/v1/jobs", [=] (const RecordedRequest& request)
    {
        if (request.target.find ("before=c2") != std::string::npos)
            return page ("key", "");
        if (request.target.find ("before=c1") != std::string::npos)
            return busy->exchange (false) ? FakeReply::text ("", 503) : page ("other", "c2");
        return page ("KEY", "c1");
    });
    service.on ("GET", fakeJobPath, jobStateReply ("succeeded", 1));
    service.on ("GET", fakeJobPath + "/result", wavReply());

    auto thread = UploadThread::resume (processor, { {}, "key", "fp" }, parsedJson ("{}"), "token");
    runToEnd (*thread);

    EXPECT_EQ (targetsOf ("GET"), (std::vector<std::string> { "/v1/jobs?limit=100", "/v1/jobs?limit=100&before=c1",
                                                             "/v1/jobs?limit=100&before=c1", "/v1/jobs?limit=100&before=c2",
                                                             fakeJobPath, fakeJobPath + "/result" }));
    EXPECT_TRUE (targetsOf ("POST").empty());
    EXPECT_EQ (processor->savedHandles.at (1).jobId, fakeJobId);
    EXPECT_EQ (processor->placedJobIds, std::vector<juce::String> { fakeJobId });
}

TEST_F (UploadThreadTest, ResumedJobsThatCannotBeFollowed)
{
    struct Case
    {
        const char* name;
        JobHandle saved;
        FakeReply list;
        bool handleDropped;
    };

    const std::vector<Case> cases {
        { "request id not in the list", { {}, "key", "fp" }, FakeReply::json (parsedJson (R"({"jobs": [], "next_cursor": ""})")), true },
        { "cursor that does not move", { {}, "key", "fp" }, FakeReply::json (parsedJson (R"({"jobs": [], "next_cursor": "c1"})")), false },
        { "malformed saved id", { "123", "key", "fp" }, FakeReply::text ("", 500), false },
        { "request id too long", { {}, juce::String::repeatedString ("k", 129), "fp" }, FakeReply::text ("", 500), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto recorder = std::make_shared<RecordingProcessor>();
        service.on ("GET", "/v1/jobs", c.list);

        auto thread = UploadThread::resume (recorder, c.saved, parsedJson ("{}"), "token");
        ASSERT_TRUE (thread->start());
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! recorder->failures.empty(); }, 20000));

        EXPECT_EQ (recorder->failures, std::vector<juce::String> { jobClientText::processingFailed });
        EXPECT_EQ (! recorder->savedHandles.empty() && recorder->savedHandles.back().requestId.isEmpty(), c.handleDropped);
    }
}

TEST_F (UploadThreadTest, ASignedOutAccountEndsAResumedJobWithoutAConnectionFailure)
{
    service.on ("GET", fakeJobPath, jobStateReply ("running", 0));
    processor->token = "another account";

    auto thread = UploadThread::resume (processor, { fakeJobId, "key", "fp" }, parsedJson ("{}"), "token");
    runToEnd (*thread);

    EXPECT_EQ (processor->failures, std::vector<juce::String> { juce::String() });
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (UploadThreadTest, ALostLegacyReplyIsAConnectionFailure)
{
    service.on ("GET", "/v1/jobs/audio-transport", FakeReply::text ("", 404));
    service.on ("POST", "/v1/jobs", FakeReply::text ("", 404));
    service.on ("POST", "/submit", wavReply().droppingAfter (10));

    auto thread = newJob();
    runToEnd (*thread);

    EXPECT_EQ (processor->failures, std::vector<juce::String> { uploadThreadText::couldNotConnect });
    EXPECT_EQ (processor->phases.back(), cloudJobPhase::legacy);
    EXPECT_EQ (processor->buttons.back(), (std::pair<juce::String, bool> { "Processing...", false }));
}

TEST_F (UploadThreadTest, AJobThatIsGoneIsRecordedFromTheSavedWorkspace)
{
    processor->workspaceJobs = parsedJson (R"([{"id": ")" + juce::String (fakeJobId) + R"(", "state": "running", "name": "take 3",
                                          "settings": {"voice": "Bass", "access_token": "old"}}])");
    service.on ("GET", fakeJobPath, FakeReply::text ("", 404));

    auto thread = UploadThread::resume (processor, { fakeJobId, "key", "fp" }, parsedJson ("{}"), "token");
    runToEnd (*thread);

    ASSERT_EQ (processor->remembered.size(), 1u);
    const auto record = processor->remembered[0];
    EXPECT_EQ (record["name"].toString(), "take 3");
    EXPECT_EQ (record["state"].toString(), "failed");
    EXPECT_EQ (record["error_code"].toString(), "processing_failed");
    EXPECT_EQ (juce::JSON::toString (record["settings"], true), R"({"voice": "Bass"})");
    EXPECT_TRUE (processor->savedHandles.back().jobId.isEmpty());
}

TEST_F (UploadThreadTest, AResultWhoseProcessorHasGoneIsKeptAsAFile)
{
    service.on ("GET", fakeJobPath, jobStateReply ("succeeded", 1));
    service.on ("GET", fakeJobPath + "/result", [&] (const RecordedRequest&)
    {
        processor->alive = false;
        return wavReply();
    });

    auto thread = UploadThread::resume (processor, { fakeJobId, "key", "fp" }, parsedJson ("{}"), "token");
    runToEnd (*thread);

    ASSERT_EQ (processor->fallbacks.size(), 1u);
    EXPECT_EQ (processor->fallbacks[0], resultWavOf256Frames());
    EXPECT_TRUE (processor->placedJobIds.empty());
}

TEST (UploadThreadChecks, ResultWavChecks)
{
    const auto withRiffSize = [] (juce::MemoryBlock wav, juce::uint32 size)
    {
        const auto little = juce::ByteOrder::swapIfBigEndian (size);
        wav.copyFrom (&little, 4, 4);
        return wav;
    };

    const auto stereo = resultWavOf256Frames();
    // Announced lengths around 256 MiB as float; the RIFF size is the body's, so only the size
    // check can refuse them.
    const auto announcing = [&] (juce::int64 frames)
    {
        const auto wav = test::rawPcmWav (2, 44100.0, 16, frames, 16);
        return withRiffSize (wav, (juce::uint32) wav.getSize() - 8);
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock body;
        bool accepted;
    };

    for (const auto& c : { Case { "stereo", stereo, true },
                           Case { "eight channels", test::encodeAudio ("wav", test::testSignal (8, 16), 44100.0, 16), true },
                           Case { "nine channels", test::encodeAudio ("wav", test::testSignal (9, 16), 44100.0, 16), false },
                           Case { "zero sample rate", test::rawPcmWav (1, 0.0, 16, 16, 16), false },
                           Case { "no samples", test::rawPcmWav (1, 44100.0, 16, 0, 0), false },
                           Case { "RIFF size beyond the body", withRiffSize (stereo, (juce::uint32) stereo.getSize()), false },
                           Case { "256 MiB as float", announcing (33554432), true },
                           Case { "over 256 MiB as float", announcing (33554433), false },
                           Case { "header only", juce::MemoryBlock (stereo.getData(), 43), false } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isAcceptableResultWav (c.body), c.accepted);
    }
}

// About a hundred bytes whose "smpl" chunk claims 2 GiB, in a RIFF file that claims exactly its
// own size.
juce::MemoryBlock wavWithAHugeSampleChunk()
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (0);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);      // PCM
    out.writeShort (1);      // mono
    out.writeInt (44100);
    out.writeInt (88200);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("smpl", 4);
    out.writeInt (0x7ffffff0);
    out.writeRepeatedByte (0, 60);
    auto block = out.getMemoryBlock();
    const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) block.getSize() - 8);
    block.copyFrom (&riffSize, 4, 4);
    return block;
}

TEST (UploadThreadChecks, AChunkClaimingGigabytesIsRefusedBeforeTheReaderAllocatesIt)
{
    EXPECT_FALSE (isAcceptableResultWav (wavWithAHugeSampleChunk()));

    // With no room for the claimed chunk, a reader that believed the claim would fail there. A
    // sanitizer reserves address space of its own, so under one its allocator sets the limit.
    std::vector<std::pair<juce::String, juce::String>> environment;
    if (test::underSanitizer())
        for (const auto* name : { "ASAN_OPTIONS", "TSAN_OPTIONS" })
            environment.emplace_back (name, juce::SystemStats::getEnvironmentVariable (name, {}) + ":max_allocation_size_mb=512");

    const auto run = test::runChildTest ("UploadThreadChecks.DISABLED_CheckTheHugeChunkWithLittleMemory", environment);
    ASSERT_TRUE (run.ended);
    EXPECT_TRUE (run.completed);
    EXPECT_EQ (run.reports, juce::StringArray ("refused"));
}

TEST (UploadThreadChecks, DISABLED_CheckTheHugeChunkWithLittleMemory)
{
    const auto body = wavWithAHugeSampleChunk();
    ASSERT_TRUE (test::underSanitizer() || test::limitAddressSpaceGrowth (512 * 1024 * 1024));
    test::reportToParent (isAcceptableResultWav (body) ? "accepted" : "refused");
    test::completeChildTest();
}

TEST (UploadThreadChecks, ProcessButtonFollowsThePhase)
{
    for (const auto phase : { 1, 2, 4, 5, 6, 8 })
        EXPECT_TRUE (processButtonFor (phase).enabled && juce::String (processButtonFor (phase).caption) == "Cancel job");

    EXPECT_EQ (juce::String (processButtonFor (7).caption), "Cancelling...");
    for (const auto phase : { 0, 3, 7, 9, 42 })
        EXPECT_FALSE (processButtonFor (phase).enabled);
    EXPECT_EQ (juce::String (processButtonFor (9).caption), "Processing...");
}
} // namespace
} // namespace teqo
