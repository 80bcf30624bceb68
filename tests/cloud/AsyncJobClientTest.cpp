#include "cloud/AsyncJobClient.h"
#include "service/ServiceConfig.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeJobService.h"
#include "tests/support/FakeJobs.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestText.h"
#include "tests/support/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::FakeService;
using test::RecordedRequest;
using test::parsedJson;

using test::inTurn;

using test::fakeJobId;
using test::fakeJobPath;

FakeReply jobReply (const juce::String& state, int revision = 1, const juce::String& extra = {}, int status = 200)
{
    return test::jobStateReply (state, revision, extra, status);
}

FakeReply wavResult()
{
    return test::audioResultReply (test::encodeAudio ("wav", test::testSignal (1, 64), 44100.0, 16));
}

// The job client over real HTTPS to the fake service, with every callback recording. The waits
// return at once; the run is given up after `waitsBeforeAbandon` waits.
struct JobClientRun
{
    FakeService& service;
    JobHttpClient http;
    std::mutex lock;
    std::vector<int> phases, waits;
    std::vector<JobHandle> handles;
    std::vector<juce::var> jobs;
    std::atomic<bool> cancel { false };
    int waitsBeforeAbandon = 50;
    std::function<bool (const JobHttpReply&)> validate;
    bool asyncOnly = false;
    bool flacResults = false;
    bool cancelOnceSent = false; // the user cancels as soon as the first request went out

    explicit JobClientRun (FakeService& fake) : service (fake) {}

    AsyncJobClient client()
    {
        AsyncJobClient c;
        c.request = makeJobRequestFunction (http, flacResults, {}, {});
        c.setPhase = [this] (int phase) { const std::lock_guard guard (lock); phases.push_back (phase); };
        c.isAbandoned = [this] { const std::lock_guard guard (lock); return (int) waits.size() >= waitsBeforeAbandon; };
        c.cancelRequested = [this] { return cancel.load() || (cancelOnceSent && service.requestCount() > 0); };
        c.wait = [this] (int ms) { const std::lock_guard guard (lock); waits.push_back (ms); };
        c.onHandle = [this] (const JobHandle& handle) { handles.push_back (handle); };
        c.onJob = [this] (const juce::var& job) { jobs.push_back (job); };
        c.validateResult = validate;
        c.asyncOnly = asyncOnly;
        return c;
    }

    JobHttpReply run (JobHandle handle = { {}, {}, "fp" })
    {
        const std::vector<ServiceFormPart> form { { "metadata", {}, "text/plain", juce::MemoryBlock ("{}", 2) } };
        const JobTarget create { service.url ("/v1/jobs"), form };
        const JobTarget legacy { service.url ("/submit"), form };
        const auto c = client();
        return test::onWorkerThread ([&] { return c.run (create, legacy, "token", handle); });
    }

    std::vector<RecordedRequest> requestsTo (const std::string& path) const
    {
        std::vector<RecordedRequest> matching;
        for (auto& request : service.requests())
            if (request.path == path)
                matching.push_back (request);
        return matching;
    }
};

struct AsyncJobClientTest : ::testing::Test
{
    FakeService service;
    test::ScopedServiceEnvironment environment { service };
    JobClientRun job { service };
};

TEST_F (AsyncJobClientTest, CreationKeepsOneKeyThroughTheWholeBackoff)
{
    service.on ("POST", "/v1/jobs", FakeReply::text ("busy", 503));
    job.waitsBeforeAbandon = 17;

    const auto reply = job.run();

    EXPECT_EQ (reply.status, 0);
    EXPECT_EQ (job.waits, (std::vector<int> { 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000,
                                              12000, 13000, 14000, 15000, 15000, 15000 }));

    const auto creations = job.requestsTo ("/v1/jobs");
    ASSERT_EQ (creations.size(), 17u);
    const auto key = creations.front().header ("Idempotency-Key");
    EXPECT_EQ (key.size(), 32u);
    for (auto& creation : creations)
    {
        EXPECT_EQ (creation.header ("Idempotency-Key"), key);
        EXPECT_FALSE (creation.hasHeader ("Authorization"));
    }

    // The request id is stored before anything is sent, and abandonment leaves it.
    ASSERT_EQ (job.handles.size(), 1u);
    EXPECT_EQ (job.handles[0].requestId.toStdString(), key);
    EXPECT_EQ (job.handles[0].fingerprint, "fp");
    EXPECT_EQ (job.phases.front(), cloudJobPhase::creating);
    EXPECT_EQ (job.phases.back(), cloudJobPhase::retrying);
}

TEST_F (AsyncJobClientTest, RefusedAdmissionIsFinalButOtherTooManyRequestsAreRetried)
{
    struct Case
    {
        const char* body;
        bool final;
    };

    for (const auto& c : { Case { R"({"code": "too_many_jobs"})", true }, Case { R"({"code": "device_queue_full"})", true },
                           Case { R"({"code": "slow_down"})", false }, Case { "not json", false } })
    {
        SCOPED_TRACE (c.body);
        FakeService fake;
        test::ScopedServiceEnvironment env (fake);
        JobClientRun run (fake);
        fake.on ("POST", "/v1/jobs", inTurn ({ FakeReply::text (c.body, 429, "application/json"), jobReply ("queued", 0, {}, 202) }));
        fake.on ("GET", fakeJobPath, jobReply ("failed"));

        const auto reply = run.run();

        EXPECT_EQ (run.requestsTo ("/v1/jobs").size(), c.final ? 1u : 2u);
        EXPECT_EQ (reply.status, c.final ? 429 : 500);
        EXPECT_EQ (run.handles.back().requestId.isEmpty(), true);
    }
}

TEST_F (AsyncJobClientTest, RetryAfterLengthensThePause)
{
    auto busy = FakeReply::text ("{}", 429, "application/json");
    busy.withHeader ("Retry-After", "7");
    service.on ("POST", "/v1/jobs", inTurn ({ busy, FakeReply::text ("x", 502), jobReply ("queued", 0, {}, 202) }));
    service.on ("GET", fakeJobPath, jobReply ("cancelled"));

    job.run();

    EXPECT_EQ (job.waits, (std::vector<int> { 7000, 2000 }));
}

TEST_F (AsyncJobClientTest, ServerErrorsThenACompleteJobWithTheSameKey)
{
    service.on ("POST", "/v1/jobs", inTurn ({ FakeReply::text ("x", 500), FakeReply::text ("x", 502), jobReply ("queued", 0, {}, 202) }));
    service.on ("GET", fakeJobPath, inTurn ({ jobReply ("running", 0, R"(, "stage": "harmony")"), jobReply ("succeeded", 2) }));
    service.on ("GET", fakeJobPath + "/result", wavResult());

    const auto reply = job.run();

    EXPECT_EQ (reply.status, 200);
    EXPECT_GT (reply.body.getSize(), 44u);

    const auto creations = job.requestsTo ("/v1/jobs");
    ASSERT_EQ (creations.size(), 3u);
    EXPECT_EQ (creations[0].header ("Idempotency-Key"), creations[2].header ("Idempotency-Key"));
    EXPECT_EQ (job.requestsTo (fakeJobPath).front().header ("Authorization"), "Bearer token");

    ASSERT_EQ (job.handles.size(), 3u);
    EXPECT_TRUE (job.handles[0].jobId.isEmpty());
    EXPECT_EQ (job.handles[1].jobId, fakeJobId);
    EXPECT_EQ (job.handles[1].requestId, job.handles[0].requestId);
    EXPECT_TRUE (job.handles[2].jobId.isEmpty() && job.handles[2].requestId.isEmpty());
    EXPECT_EQ (job.handles[2].fingerprint, "fp");

    using namespace cloudJobPhase;
    EXPECT_EQ (job.phases, (std::vector<int> { creating, retrying, retrying, harmony, downloading }));
    EXPECT_EQ (job.jobs.size(), 3u);
}

TEST_F (AsyncJobClientTest, MissingJobInterfaceFallsBackToTheLegacyEndpointOnce)
{
    for (const auto asyncOnly : { false, true })
    {
        SCOPED_TRACE (asyncOnly);
        FakeService fake;
        test::ScopedServiceEnvironment env (fake);
        JobClientRun run (fake);
        run.asyncOnly = asyncOnly;
        fake.on ("POST", "/v1/jobs", FakeReply::text ("", 404));
        fake.on ("POST", "/submit", FakeReply::text ("legacy", 503));

        const auto reply = run.run();

        EXPECT_EQ (run.requestsTo ("/submit").size(), asyncOnly ? 0u : 1u);
        EXPECT_EQ (run.handles.back().requestId, "");

        if (asyncOnly)
            EXPECT_EQ (reply.json()["message"].toString(), jobClientText::modeUnavailable);
        else
            EXPECT_EQ (reply.status, 503) << "the legacy reply is final, never retried";

        EXPECT_EQ (run.phases.back(), asyncOnly ? cloudJobPhase::creating : cloudJobPhase::legacy);
    }
}

TEST_F (AsyncJobClientTest, LongPollFollowsTheHighestRevision)
{
    service.on ("GET", fakeJobPath, jobReply ("queued", 3));
    service.on ("GET", fakeJobPath + "/wait", inTurn ({ jobReply ("running", 7), jobReply ("running", 5), jobReply ("succeeded", 8) }));
    service.on ("GET", fakeJobPath + "/result", wavResult());

    const auto reply = job.run ({ fakeJobId, "key", "fp" });

    EXPECT_EQ (reply.status, 200);
    std::vector<std::string> targets;
    for (auto& request : service.requests())
        targets.push_back (request.target);

    const auto wait = fakeJobPath + "/wait?after=";
    EXPECT_EQ (targets, (std::vector<std::string> { fakeJobPath, wait + "3", wait + "7", wait + "7", fakeJobPath + "/result" }));
    EXPECT_TRUE (job.waits.empty()) << "a long poll waits on the server";
    EXPECT_TRUE (job.requestsTo ("/v1/jobs").empty());
}

TEST_F (AsyncJobClientTest, LongPollMissingFallsBackToPlainPollsForTheRestOfTheRun)
{
    service.on ("GET", fakeJobPath, inTurn ({ jobReply ("queued", 3), jobReply ("queued", 4), jobReply ("running", 5), jobReply ("cancelled", 6) }));
    service.on ("GET", fakeJobPath + "/wait", FakeReply::text ("", 404));

    const auto reply = job.run ({ fakeJobId, "key", "fp" });

    EXPECT_EQ (job.requestsTo (fakeJobPath + "/wait").size(), 1u);
    EXPECT_EQ (job.requestsTo (fakeJobPath).size(), 4u);
    EXPECT_EQ (job.waits, (std::vector<int> { 1000, 1000 })) << "plain polls pause";
    EXPECT_EQ (reply.json()["code"].toString(), "cancelled");
}

TEST_F (AsyncJobClientTest, CancelWhileQueuedIsSentUntilAcceptedAndPollsPlainly)
{
    auto polls = std::make_shared<std::atomic<int>> (0);
    service.on ("GET", fakeJobPath, [&, polls] (const RecordedRequest&)
    {
        if (++*polls == 2)
            job.cancel = true;
        return *polls < 4 ? jobReply ("queued", 0) : jobReply ("cancelled", 0);
    });
    service.on ("POST", fakeJobPath + "/cancel", inTurn ({ FakeReply::text ("", 503), FakeReply::json (parsedJson ("{}")) }));

    const auto reply = job.run ({ fakeJobId, "key", "fp" });

    EXPECT_EQ (job.requestsTo (fakeJobPath + "/cancel").size(), 2u);
    EXPECT_TRUE (job.requestsTo (fakeJobPath + "/wait").empty());
    EXPECT_EQ (reply.status, 500);
    EXPECT_EQ (reply.json()["message"].toString(), "Job cancelled");
    EXPECT_EQ (reply.json()["code"].toString(), "cancelled");
    EXPECT_EQ (job.phases.back(), cloudJobPhase::cancelling);
    EXPECT_TRUE (job.handles.back().jobId.isEmpty());
}

TEST_F (AsyncJobClientTest, CancelBeforeAnyCreationWasSentEndsAtOnce)
{
    job.cancel = true;

    const auto reply = job.run();

    EXPECT_EQ (service.requestCount(), 0u);
    EXPECT_EQ (reply.json()["code"].toString(), "cancelled");
    EXPECT_TRUE (job.handles.back().requestId.isEmpty()) << "nothing was sent, so nothing is kept";
}

TEST_F (AsyncJobClientTest, ACancelledCreationWhoseReplyWasLostFindsItsJobAndCancelsIt)
{
    // The service takes the job but its reply is lost on the way; the user cancels meanwhile.
    test::FakeJobService jobs (service);
    jobs.loseCreationReplies (1);
    job.cancelOnceSent = true;

    const auto reply = job.run();

    ASSERT_EQ (jobs.jobs().size(), 1u) << "one job under one key";
    const auto made = jobs.jobs().front();
    EXPECT_EQ (made.creations, 2) << "the creation is repeated under its key to learn the job's id";
    EXPECT_EQ (made.cancels, 1);
    EXPECT_EQ (made.state, "cancelled");
    EXPECT_TRUE (jobs.violations().empty());
    EXPECT_EQ (reply.json()["code"].toString(), "cancelled");

    // The request id stays saved until the job's end is known.
    ASSERT_EQ (job.handles.size(), 3u);
    EXPECT_EQ (job.handles[0].requestId.toStdString(), made.idempotencyKey);
    EXPECT_EQ (job.handles[1].requestId.toStdString(), made.idempotencyKey);
    EXPECT_EQ (job.handles[1].jobId.toStdString(), made.id);
    EXPECT_TRUE (job.handles[2].jobId.isEmpty()) << "forgotten once it ended";
}

TEST_F (AsyncJobClientTest, ACreatedJobIsCancelledOnceItsIdIsKnown)
{
    service.on ("POST", "/v1/jobs", [&] (const RecordedRequest&)
    {
        job.cancel = true;
        return jobReply ("queued", 1, {}, 202);
    });
    service.on ("POST", fakeJobPath + "/cancel", FakeReply::json (parsedJson ("{}")));
    service.on ("GET", fakeJobPath, jobReply ("cancelled", 2));

    job.run();

    EXPECT_EQ (job.requestsTo (fakeJobPath + "/cancel").size(), 1u);
    EXPECT_EQ (service.requests().at (1).path, fakeJobPath + "/cancel");
}

TEST_F (AsyncJobClientTest, ARefusedResultIsFetchedAgainABoundedNumberOfTimes)
{
    service.on ("GET", fakeJobPath, jobReply ("succeeded"));
    service.on ("GET", fakeJobPath + "/result", wavResult());
    job.validate = [] (const JobHttpReply&) { return false; };

    const auto reply = job.run ({ fakeJobId, "key", "fp" });

    EXPECT_EQ (job.requestsTo (fakeJobPath + "/result").size(), (size_t) AsyncJobClient::maxRefusedResults + 1);
    EXPECT_EQ (job.requestsTo (fakeJobPath).size(), (size_t) AsyncJobClient::maxRefusedResults + 1) << "the state is asked before each download";
    EXPECT_EQ (reply.status, 500);
    EXPECT_EQ (reply.json()["code"].toString(), "processing_failed");
    EXPECT_EQ (job.handles.back().jobId, fakeJobId) << "the job stays saved, to be resumed or recovered later";
}

TEST_F (AsyncJobClientTest, AFlacResultFailingItsChecksumIsARefusedResult)
{
    auto flac = test::encodeAudio ("flac", test::testSignal (1, 5000), 44100.0, 16);
    static_cast<char*> (flac.getData())[30] ^= 0x01; // the MD5 signature

    service.on ("GET", fakeJobPath, jobReply ("succeeded"));
    service.on ("GET", fakeJobPath + "/result", FakeReply::text (std::string (static_cast<const char*> (flac.getData()), flac.getSize()),
                                                             200, "audio/flac"));
    job.flacResults = true;

    const auto reply = job.run ({ fakeJobId, "key", "fp" });

    EXPECT_EQ (job.requestsTo (fakeJobPath + "/result").size(), (size_t) AsyncJobClient::maxRefusedResults + 1)
        << "fetched a bounded number of times, not every two seconds for ever";
    EXPECT_EQ (reply.json()["code"].toString(), "processing_failed");
    EXPECT_EQ (job.handles.back().jobId, fakeJobId);
}

TEST_F (AsyncJobClientTest, EndsOfAFollowedJob)
{
    struct Case
    {
        const char* name;
        FakeReply poll;
        FakeReply result;
        int status;
        juce::String message, code;
        bool handleCleared;
    };

    const std::vector<Case> cases {
        { "failed with a known code", jobReply ("failed", 1, R"(, "error_code": "harmony_timeout")"), {}, 500,
          "Harmony creation timed out. Please try again.", "harmony_timeout", true },
        { "failed with an unknown code", jobReply ("failed", 1, R"(, "error_code": "gpu_on_fire")"), {}, 500,
          jobClientText::processingFailed, "processing_failed", true },
        { "unknown state", jobReply ("paused"), {}, 500, jobClientText::checkFailed, {}, false },
        { "job gone", FakeReply::text ("", 410), {}, 410, {}, {}, true },
        { "poll refused", FakeReply::text ("", 401), {}, 401, {}, {}, false },
        { "result gone", jobReply ("succeeded"), FakeReply::text ("", 404), 404, {}, {}, true },
        { "result refused", jobReply ("succeeded"), FakeReply::text ("", 403), 403, {}, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeService fake;
        test::ScopedServiceEnvironment env (fake);
        JobClientRun run (fake);
        fake.on ("GET", fakeJobPath, c.poll);
        fake.on ("GET", fakeJobPath + "/result", c.result);

        const auto reply = run.run ({ fakeJobId, "key", "fp" });

        EXPECT_EQ (reply.status, c.status);
        if (c.status == 500)
        {
            EXPECT_EQ (reply.json()["message"].toString(), c.message);
            EXPECT_EQ (reply.json()["code"].toString(), c.code);
            EXPECT_EQ (reply.json().hasProperty ("code"), c.code.isNotEmpty());
        }
        EXPECT_EQ (run.handles.back().jobId.isEmpty(), c.handleCleared);
    }
}

TEST_F (AsyncJobClientTest, AJobThatIsGoneIsRecordedAsUnavailable)
{
    service.on ("GET", fakeJobPath, FakeReply::text ("", 404));

    job.run ({ fakeJobId, "key", "fp" });

    ASSERT_EQ (job.jobs.size(), 1u);
    EXPECT_EQ (juce::JSON::toString (job.jobs[0], true),
               R"({"id": ")" + juce::String (fakeJobId) + R"(", "state": "failed", "error_code": "processing_failed", "unavailable": true})");
}

TEST_F (AsyncJobClientTest, AMalformedSavedJobIdSendsNothing)
{
    const auto reply = job.run ({ "not-a-job", "key", "fp" });

    EXPECT_EQ (reply.status, 500);
    EXPECT_EQ (reply.json()["message"].toString(), jobClientText::processingFailed);
    EXPECT_TRUE (job.handles.empty());
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (AsyncJobClientTest, ACreatedJobWithAMalformedIdKeepsTheRequestId)
{
    service.on ("POST", "/v1/jobs", FakeReply::json (parsedJson (R"({"job": {"id": "12", "state": "queued"}})"), 202));

    const auto reply = job.run();

    EXPECT_EQ (reply.json()["message"].toString(), jobClientText::startFailed);
    ASSERT_EQ (job.handles.size(), 1u);
    EXPECT_TRUE (job.handles[0].requestId.isNotEmpty());
}

TEST (AsyncJobClientChecks, ValidId)
{
    EXPECT_TRUE (AsyncJobClient::validId (fakeJobId));
    EXPECT_TRUE (AsyncJobClient::validId ("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_FALSE (AsyncJobClient::validId ("0f8fad5bd9cb469fa16570867728950e"));
    EXPECT_FALSE (AsyncJobClient::validId ("0f8fad5-bd9cb-469f-a165-70867728950e"));
    EXPECT_FALSE (AsyncJobClient::validId (juce::String (fakeJobId) + "0"));
    EXPECT_FALSE (AsyncJobClient::validId ("0f8fad5b-d9cb-469f-a165-70867728950g"));
}

TEST (AsyncJobClientChecks, PublicCodesAndErrorReplies)
{
    EXPECT_EQ (publicJobErrorCode ("voice_conversion_timeout"), "voice_conversion_timeout");
    EXPECT_EQ (publicJobErrorCode ("Cancelled"), "processing_failed");
    EXPECT_EQ (publicJobErrorCode (""), "processing_failed");

    const auto reply = AsyncJobClient::error ("Unable to start processing. Please try again.", "internal_trace_42");
    EXPECT_EQ (reply.headers.getValue ("Content-Type", {}), "application/json");
    EXPECT_EQ (reply.bodyText(), R"({"status": "error", "message": "Unable to start processing. Please try again.", "code": "processing_failed"})");
    EXPECT_EQ (AsyncJobClient::error ("server said: secret stack trace", {}).bodyText(),
               R"({"status": "error", "message": "Unable to process this audio. Please try again."})");
}
} // namespace
} // namespace teqo
