#include "cloud/JobHttp.h"

#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeService.h"
#include "tests/support/WorkerThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::FakeService;
using test::ScopedServiceEnvironment;

class JobHttp : public ::testing::Test
{
protected:
    JobHttpReply get (const std::string& path, int timeoutMs = 5000)
    {
        return test::onWorkerThread ([&] { return client.perform ({ service.url (path), {} }, "GET", {}, timeoutMs); });
    }

    FakeService service;
    ScopedServiceEnvironment environment { service };
    JobHttpClient client;
};

TEST_F (JobHttp, ReturnsEveryStatusAsTheServerSentIt)
{
    const struct
    {
        const char* name;
        FakeReply reply;
        int status;
        std::string body;
    } cases[] = {
        { "200", FakeReply::text ("done", 200), 200, "done" },
        { "202", FakeReply::text (R"({"job":{}})", 202, "application/json"), 202, R"({"job":{}})" },
        { "302 is not followed", FakeReply::redirect ("/elsewhere"), 302, "moved" },
        { "404 keeps its JSON", FakeReply::text (R"({"code":"missing"})", 404, "application/json"), 404, R"({"code":"missing"})" },
        { "429", FakeReply::text ("slow down", 429), 429, "slow down" },
        { "503", FakeReply::text ("down", 503), 503, "down" },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        service.on ("GET", "/v1/probe", row.reply);
        service.on ("GET", "/elsewhere", FakeReply::text ("followed"));
        const auto before = service.requestCount();
        const auto reply = get ("/v1/probe");

        EXPECT_EQ (reply.status, row.status);
        EXPECT_EQ (reply.bodyText().toStdString(), row.body);
        EXPECT_EQ (service.requestCount(), before + 1) << "one request, no redirect followed";
    }
}

TEST_F (JobHttp, AcceptsExactlyTheCapAndNoIncompleteBody)
{
    // The service's cap: one byte more than 128 MiB is refused as soon as it is announced.
    EXPECT_EQ (JobHttpClient::maxBodyBytes, 134217728u);
    service.on ("GET", "/over", FakeReply::ofSize (JobHttpClient::maxBodyBytes + 1));
    EXPECT_EQ (get ("/over", 30000).status, 0);

    // A result of exactly the cap arrives whole.
    service.on ("GET", "/at-cap", FakeReply::ofSize (JobHttpClient::maxBodyBytes));
    const auto atCap = get ("/at-cap", 120000);
    EXPECT_EQ (atCap.status, 200);
    EXPECT_EQ (atCap.body.getSize(), JobHttpClient::maxBodyBytes);

    // Announced and unannounced lengths at a small cap.
    constexpr std::size_t cap = 1024 * 1024;
    JobHttpClient capped (cap);
    const auto viaCapped = [&] (const std::string& path)
    {
        return test::onWorkerThread ([&] { return capped.perform ({ service.url (path), {} }, "GET", {}, 5000); });
    };

    service.on ("GET", "/cap", FakeReply::ofSize (cap));
    service.on ("GET", "/cap-unannounced", FakeReply::ofSize (cap).inChunks());
    service.on ("GET", "/over-unannounced", FakeReply::ofSize (cap + 1).inChunks());
    EXPECT_EQ (viaCapped ("/cap").body.getSize(), cap);
    EXPECT_EQ (viaCapped ("/cap").status, 200);
    EXPECT_EQ (viaCapped ("/cap-unannounced").status, 200) << "no Content-Length is accepted up to the cap";
    EXPECT_EQ (viaCapped ("/over-unannounced").status, 0);

    service.on ("GET", "/short", FakeReply::ofSize (1000).droppingAfter (600));
    EXPECT_EQ (get ("/short").status, 0);
}

TEST_F (JobHttp, DecodesAFlacResultAndRefusesABrokenOne)
{
    const auto flac = test::encodeAudio ("flac", test::testSignal (2, 5000), 44100.0, 16);
    const std::string flacBytes (static_cast<const char*> (flac.getData()), flac.getSize());

    service.on ("GET", "/v1/jobs/a/result", FakeReply::text (flacBytes, 200, "Audio/FLAC; rate=44100"));
    const auto decoded = get ("/v1/jobs/a/result");
    ASSERT_EQ (decoded.status, 200);
    EXPECT_EQ (decoded.headers.getValue ("Content-Type", {}), "application/octet-stream");
    EXPECT_EQ (decoded.body.getSize(), 44u + 5000u * 2u * 2u);
    EXPECT_EQ (std::string (static_cast<const char*> (decoded.body.getData()), 4), "RIFF");

    auto broken = flacBytes;
    broken[30] ^= 0x01;  // the MD5 signature
    service.on ("GET", "/v1/jobs/b/result", FakeReply::text (broken, 200, "audio/flac"));
    const auto refused = get ("/v1/jobs/b/result");
    EXPECT_EQ (refused.status, 200) << "a reply came: the job protocol refuses the result, it does not retry a connection";
    EXPECT_EQ (refused.headers.getValue ("Content-Type", {}), "audio/flac") << "no audio for the placement";
    EXPECT_EQ (refused.body.getSize(), broken.size()) << "the FLAC bytes stay";

    service.on ("GET", "/v1/jobs/c/result", FakeReply::text (broken, 404, "audio/flac"));
    EXPECT_EQ (get ("/v1/jobs/c/result").status, 404) << "only a 200 result is decoded";
}

TEST_F (JobHttp, ChecksTheShapeOfJobRepliesAndReportsReachability)
{
    std::vector<bool> reachability;
    const auto request = makeJobRequestFunction (client, false, {}, [&] (bool reachable) { reachability.push_back (reachable); });

    const struct
    {
        const char* name;
        const char* method;
        const char* path;
        FakeReply reply;
        int status;
        bool reachable;
    } cases[] = {
        { "created job", "POST", "/v1/jobs", FakeReply::text (R"({"job":{"state":"queued"}})", 202), 202, true },
        { "creation without a job", "POST", "/v1/jobs", FakeReply::text (R"({"id":"x"})", 202), 0, false },
        { "job with an empty state", "GET", "/v1/jobs/j1", FakeReply::text (R"({"job":{"state":""}})"), 0, false },
        { "job that is an array", "GET", "/v1/jobs/j1", FakeReply::text (R"({"job":[{"state":"done"}]})"), 0, false },
        { "non-object body", "GET", "/v1/jobs/j1", FakeReply::text ("[1, 2]"), 0, false },
        { "truncated body", "GET", "/v1/jobs/j1", FakeReply::text (R"({"job":{"state":"running"}})").droppingAfter (12), 0, false },
        { "long poll with a query", "GET", "/v1/jobs/j1?wait=30", FakeReply::text (R"({"job":{"state":"running"}})"), 200, true },
        { "job list", "GET", "/v1/jobs", FakeReply::text (R"({"jobs":[]})"), 200, true },
        { "job list that is no array", "GET", "/v1/jobs", FakeReply::text (R"({"jobs":{}})"), 0, false },
        { "result is not checked", "GET", "/v1/jobs/j1/result", FakeReply::text ("RIFF...."), 200, true },
        { "cancel is not checked", "POST", "/v1/jobs/j1/cancel", FakeReply::text (""), 200, true },
        { "error statuses are not checked", "GET", "/v1/jobs/j1", FakeReply::text ("nope", 404), 404, true },
        { "server error", "GET", "/v1/jobs/j1", FakeReply::text ("{}", 500), 500, false },
        { "busy", "GET", "/v1/jobs/j1", FakeReply::text (R"({"code":"busy"})", 429), 429, false },
        { "admission refused", "POST", "/v1/jobs", FakeReply::text (R"({"code":"too_many_jobs"})", 429), 429, true },
        { "redirect", "GET", "/v1/jobs/j1", FakeReply::redirect ("/v1/jobs/j2"), 302, true },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const std::string path = juce::String (row.path).upToFirstOccurrenceOf ("?", false, false).toStdString();
        service.on (row.method, path, row.reply);
        reachability.clear();

        const auto reply = test::onWorkerThread ([&] { return request ({ service.url (row.path), {} }, row.method, {}, 5000); });

        EXPECT_EQ (reply.status, row.status);
        ASSERT_EQ (reachability.size(), 1u);
        EXPECT_EQ (reachability[0], row.reachable);
    }
}

TEST_F (JobHttp, SendsTheCallersHeadersThenTheAcceptAndDeviceLines)
{
    const juce::String auth = "Authorization: Bearer token\r\n";
    const auto resultUrl = service.url ("/v1/jobs/j1/result?x=1");

    EXPECT_EQ (jobRequestHeaderLines (auth, resultUrl, true, "device-1"),
               auth + "Accept: audio/flac, application/octet-stream;q=0.5\r\nX-Teqo-Processing-Device: device-1\r\n");
    EXPECT_EQ (jobRequestHeaderLines (auth, resultUrl, false, "device-1"), auth + "X-Teqo-Processing-Device: device-1\r\n");
    EXPECT_EQ (jobRequestHeaderLines (auth, service.url ("/v1/jobs/j1"), true, {}), auth);

    service.on ("GET", "/v1/jobs/j1/result", FakeReply::text ("RIFF"));

    for (const juce::String token : { "device-1", "" })
    {
        SCOPED_TRACE (token);
        const auto request = makeJobRequestFunction (client, true, [token] { return token; }, {});
        EXPECT_EQ (test::onWorkerThread ([&] { return request ({ resultUrl, {} }, "GET", auth, 5000); }).status, 200);

        const auto sent = service.lastRequest();
        EXPECT_EQ (sent.header ("Authorization"), "Bearer token");
        EXPECT_EQ (sent.header ("Accept"), "audio/flac, application/octet-stream;q=0.5");
        EXPECT_EQ (sent.hasHeader ("X-Teqo-Processing-Device"), token.isNotEmpty());
        EXPECT_EQ (sent.header ("X-Teqo-Processing-Device"), token.toStdString());
    }
}

TEST_F (JobHttp, DestructionCancelsTheRunningRequestAndLaterOnesSendNothing)
{
    service.on ("GET", "/v1/slow", FakeReply::text ("late").withDelay (20000));

    auto owned = std::make_unique<JobHttpClient>();
    JobHttpReply reply;
    reply.status = -1;
    std::thread jobThread ([&] { reply = owned->perform ({ service.url ("/v1/slow"), {} }, "GET", {}, 30000); });

    ASSERT_TRUE (service.waitForRequests (1));
    const auto start = std::chrono::steady_clock::now();
    std::thread destroyer ([&] { owned.reset(); });  // waits until the request has returned
    destroyer.join();
    jobThread.join();

    EXPECT_EQ (reply.status, 0);
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (10)) << "the request was not cancelled";

    JobHttpClient exited;
    exited.requestExit();
    const auto count = service.requestCount();
    EXPECT_EQ (exited.perform ({ service.url ("/v1/slow"), {} }, "GET", {}, 5000).status, 0);
    EXPECT_EQ (service.requestCount(), count) << "nothing is sent after the exit request";
}

TEST_F (JobHttp, RefusesPlainHttp)
{
    const auto plainUrl = "http://127.0.0.1:" + juce::String (service.port()) + "/v1/jobs";
    EXPECT_EQ (test::onWorkerThread ([&] { return client.perform ({ plainUrl, {} }, "GET", {}, 5000); }).status, 0);
    EXPECT_EQ (service.requestCount(), 0u);
}
} // namespace
} // namespace teqo
