#include "service/ServiceConfig.h"
#include "service/ServiceTransport.h"
#include "tests/support/FakeService.h"
#include "workspace/WorkspaceJson.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::FakeService;
using test::ScopedServiceEnvironment;
using Clock = std::chrono::steady_clock;
using workspaceJson::object;

long long millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}

class ServiceTransportTest : public ::testing::Test
{
protected:
    FakeService service;
    ScopedServiceEnvironment environment { service };

    JobHttpReply send (const ServiceRequest& request)
    {
        return test::sendFromWorker (request, failure);
    }

    ServiceFailure failure = ServiceFailure::transport;
};

TEST_F (ServiceTransportTest, PostsJsonWithServiceHeadersAndReadsTheReply)
{
    service.on ("POST", "/login", FakeReply::json (object ({ { "status", "success" } })).withHeader ("X-Reply", "yes"));

    const auto reply = send (ServiceRequest::to ("POST", serviceApiUrl ("/login"))
                                 .withJson (object ({ { "username", "singer" } }))
                                 .withBearer ("token-1")
                                 .withHeader (serviceHeader::idempotencyKey, "0f8fad5b-d9cb-469f-a165-70867728950e")
                                 .withHeader (serviceHeader::deviceToken, "device")
                                 .withHeaderLines ("X-Teqo-Processing-Device: processing\r\nX-Extra:  spaced \r\n")
                                 .withNoStore());

    EXPECT_EQ (failure, ServiceFailure::none);
    EXPECT_EQ (reply.status, 200);
    EXPECT_EQ (reply.headers["x-reply"], "yes");
    EXPECT_EQ (reply.json().getProperty ("status", {}).toString(), "success");

    ASSERT_EQ (service.requestCount(), 1u);
    const auto received = service.requests().front();
    EXPECT_EQ (received.method, "POST");
    EXPECT_EQ (received.path, "/login");
    EXPECT_EQ (received.json().getProperty ("username", {}).toString(), "singer");
    EXPECT_EQ (received.header ("Content-Type"), "application/json");
    EXPECT_EQ (received.header ("Authorization"), "Bearer token-1");
    EXPECT_EQ (received.header ("Idempotency-Key"), "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ (received.header ("X-Teqo-Device-Token"), "device");
    EXPECT_EQ (received.header ("X-Teqo-Processing-Device"), "processing");
    EXPECT_EQ (received.header ("Cache-Control"), "no-store");
    EXPECT_EQ (received.header ("X-Extra"), "spaced");
    EXPECT_EQ (received.header ("User-Agent"), ("TEQO/2.0.3 (" + clientOperatingSystem() + ")").toStdString());
    EXPECT_FALSE (received.hasHeader ("Expect"));
}

TEST_F (ServiceTransportTest, SendsEachMethodWithItsBody)
{
    struct Case
    {
        const char* method;
        const char* body;
    };
    const Case cases[] = { { "GET", "" }, { "PATCH", R"({"enabled":true})" }, { "PUT", "{}" }, { "DELETE", "" }, { "POST", "" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.method);
        service.on (c.method, "/v1/account/audio-recovery", FakeReply::json (object ({ { "method", c.method } })));

        auto request = ServiceRequest::to (c.method, service.url ("/v1/account/audio-recovery"));
        if (juce::String (c.body).isNotEmpty())
            request.withBody (c.body, "application/json");

        const auto reply = send (request);
        EXPECT_EQ (reply.status, 200);
        EXPECT_EQ (reply.json().getProperty ("method", {}).toString(), c.method);

        const auto received = service.requests().back();
        EXPECT_EQ (received.method, c.method);
        EXPECT_EQ (received.body, c.body);
    }
}

TEST_F (ServiceTransportTest, GetWithBodyStaysGet)
{
    service.on ("GET", "/info", FakeReply::json ({}));

    auto request = ServiceRequest::to ("GET", service.url ("/info")).withBody ("{}", "application/json");
    request.reuseConnection = false;

    EXPECT_EQ (send (request).status, 200);
    EXPECT_EQ (service.lastRequest().method, "GET");
}

TEST_F (ServiceTransportTest, RepeatedReplyHeadersAreJoinedAndNamesIgnoreCase)
{
    service.on ("GET", "/info", FakeReply::json ({}).withHeader ("X-Multi", "a").withHeader ("x-multi", "b").withHeader ("X-Empty", ""));

    const auto reply = send (ServiceRequest::to ("GET", service.url ("/info")));

    ASSERT_EQ (reply.status, 200);
    EXPECT_EQ (reply.headers["X-MULTI"], "a, b");
    EXPECT_TRUE (reply.headers.containsKey ("x-empty"));
    EXPECT_EQ (reply.headers["content-type"], "application/json");
}

TEST_F (ServiceTransportTest, UnusualReplyHeaderLinesAreReadSafely)
{
    // A folded line continues its header (a colon in it names no header of its own), and a line
    // that is no UTF-8 is skipped.
    const test::RawReplyService raw ("HTTP/1.1 200 OK\r\n"
                                     "X-Folded: one\r\n"
                                     " two: three\r\n"
                                     "\tfour\r\n"
                                     "X-Bytes: \xff\xfe\r\n"
                                     "x-folded: five\r\n"
                                     "Content-Length: 2\r\n"
                                     "Connection: close\r\n"
                                     "\r\n"
                                     "{}");

    const auto reply = send (ServiceRequest::to ("GET", raw.url ("/info")));

    ASSERT_EQ (failure, ServiceFailure::none);
    EXPECT_EQ (reply.status, 200);
    EXPECT_EQ (reply.headers["X-Folded"], "one two: three four, five");
    EXPECT_FALSE (reply.headers.containsKey ("two"));
    EXPECT_FALSE (reply.headers.containsKey ("X-Bytes"));
    EXPECT_EQ (reply.bodyText(), "{}");
}

TEST_F (ServiceTransportTest, UploadsMultipartAudio)
{
    service.on ("POST", "/v1/jobs", FakeReply::json (object ({ { "status", "ok" } }), 202));

    ServiceRequest request = ServiceRequest::to ("POST", service.url ("/v1/jobs"));
    ServiceFormPart metadata { "metadata", {}, {}, {} };
    metadata.data.append ("{\"voice\":1}", 11);
    ServiceFormPart audio { "audio", "take.wav", "audio/wav", {} };
    audio.data.setSize (48000, true);
    request.formParts = { metadata, audio };

    EXPECT_EQ (send (request).status, 202);

    const auto received = service.requests().front();
    ASSERT_EQ (received.formFields.size(), 1u);
    EXPECT_EQ (received.formFields[0].first, "metadata");
    EXPECT_EQ (received.formFields[0].second, "{\"voice\":1}");
    ASSERT_EQ (received.formFiles.size(), 1u);
    EXPECT_EQ (received.formFiles[0], (std::pair<std::string, std::string> { "audio", "take.wav" }));
}

TEST_F (ServiceTransportTest, RedirectIsReturnedAsTheReply)
{
    service.on ("GET", "/info", FakeReply::redirect (service.url ("/elsewhere").toStdString()));
    service.on ("GET", "/elsewhere", FakeReply::json (object ({ { "followed", true } })));

    const auto reply = send (ServiceRequest::to ("GET", service.url ("/info")));

    EXPECT_EQ (failure, ServiceFailure::none);
    EXPECT_EQ (reply.status, 302);
    EXPECT_EQ (reply.headers["Location"], service.url ("/elsewhere"));
    EXPECT_EQ (reply.bodyText(), "moved");
    EXPECT_EQ (service.requestCount(), 1u);
}

// An opted-in redirect is followed over https only, and credentials stay with their host.
TEST_F (ServiceTransportTest, OptedInRedirectKeepsCredentialsAtHome)
{
    FakeService elsewhere;
    elsewhere.on ("GET", "/landing", FakeReply::text ("here"));
    service.on ("GET", "/info", FakeReply::redirect (elsewhere.url ("/landing").toStdString()));

    const auto reply = send (ServiceRequest::to ("GET", service.url ("/info")).withBearer ("secret").followingRedirects (1));

    EXPECT_EQ (reply.status, 200);
    EXPECT_EQ (reply.bodyText(), "here");
    ASSERT_EQ (elsewhere.requestCount(), 1u);
    EXPECT_FALSE (elsewhere.lastRequest().hasHeader ("Authorization"));
}

TEST_F (ServiceTransportTest, ErrorStatusComesBackWithItsBody)
{
    service.on ("POST", "/info", FakeReply::json (object ({ { "code", "invalid_access_token" } }), 401));

    const auto reply = send (ServiceRequest::to ("POST", service.url ("/info")));

    EXPECT_EQ (failure, ServiceFailure::none);
    EXPECT_EQ (reply.status, 401);
    EXPECT_EQ (reply.json().getProperty ("code", {}).toString(), "invalid_access_token");
}

TEST_F (ServiceTransportTest, BodyOfExactlyTheCapIsAccepted)
{
    service.on ("GET", "/result", FakeReply::ofSize (4096));

    const auto reply = send (ServiceRequest::to ("GET", service.url ("/result")).withMaxBody (4096));

    EXPECT_EQ (reply.status, 200);
    EXPECT_EQ (reply.body.getSize(), 4096u);
}

// Every way of not getting a whole reply gives status 0.
struct TransportFailureCase
{
    const char* name;
    FakeReply reply;
    std::size_t maxBody;
    int idleTimeoutMs;
    ServiceFailure expected;
};

void PrintTo (const TransportFailureCase& failureCase, std::ostream* stream)
{
    *stream << failureCase.name;
}

class ServiceTransportFailureTest : public ServiceTransportTest, public ::testing::WithParamInterface<TransportFailureCase>
{
};

TEST_P (ServiceTransportFailureTest, GivesStatusZero)
{
    const auto& c = GetParam();
    service.on ("GET", "/result", c.reply);

    const auto start = Clock::now();
    const auto reply = send (ServiceRequest::to ("GET", service.url ("/result")).withMaxBody (c.maxBody).withIdleTimeout (c.idleTimeoutMs));

    EXPECT_EQ (reply.status, 0);
    EXPECT_EQ (failure, c.expected);
    EXPECT_LT (millisecondsSince (start), 3000);
}

INSTANTIATE_TEST_SUITE_P (
    Replies, ServiceTransportFailureTest,
    ::testing::Values (
        TransportFailureCase { "silentServer", FakeReply::json ({}).withDelay (5000), 1024, 300, ServiceFailure::timedOut },
        TransportFailureCase { "stallMidBody", FakeReply::ofSize (1000).trickling (10, 5000), 4096, 300, ServiceFailure::timedOut },
        TransportFailureCase { "droppedBody", FakeReply::ofSize (1000).droppingAfter (100), 4096, 10000, ServiceFailure::truncated },
        TransportFailureCase { "oneByteOverCap", FakeReply::ofSize (4097), 4096, 10000, ServiceFailure::bodyTooLarge },
        TransportFailureCase { "oneByteOverCapChunked", FakeReply::ofSize (4097).inChunks(), 4096, 10000, ServiceFailure::bodyTooLarge },
        TransportFailureCase { "wayOverCapChunked", FakeReply::ofSize (1 << 20).inChunks(), 4096, 10000, ServiceFailure::bodyTooLarge },
        TransportFailureCase { "anyBodyOverZeroCap", FakeReply::ofSize (1), 0, 10000, ServiceFailure::bodyTooLarge },
        TransportFailureCase { "anyBodyOverZeroCapChunked", FakeReply::ofSize (1).inChunks(), 0, 10000, ServiceFailure::bodyTooLarge },
        TransportFailureCase { "lengthBeyondAnyInteger", FakeReply::text ("x").withHeader ("Content-Length", "184467440737095516160"), 0, 10000, ServiceFailure::bodyTooLarge }),
    [] (const ::testing::TestParamInfo<TransportFailureCase>& testCase) { return std::string (testCase.param.name); });

// A body over the cap still tells the status the server sent, beside the status 0 that every
// caller reads; no other reply carries one.
TEST_F (ServiceTransportTest, OverCapRepliesKeepTheStatusTheServerSent)
{
    struct Case
    {
        const char* name;
        FakeReply reply;
        int status;
        int overCapStatus;
    };
    const Case cases[] = {
        { "announced length over the cap", FakeReply::ofSize (4097, 404), 0, 404 },
        { "chunked body over the cap", FakeReply::ofSize (40000).inChunks(), 0, 200 },
        { "exactly the cap", FakeReply::ofSize (4096, 201), 201, 0 },
        { "cut short under the cap", FakeReply::ofSize (1000, 500).droppingAfter (10), 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service.on ("GET", "/result", c.reply);

        const auto reply = send (ServiceRequest::to ("GET", service.url ("/result")).withMaxBody (4096));

        EXPECT_EQ (reply.status, c.status);
        EXPECT_EQ (reply.overCapStatus, c.overCapStatus);
    }
}

// The connection bound and the idle bound are separate: a server that thinks longer than the
// connection bound before its first byte is answered, and only a silence beyond the idle bound
// fails the request.
struct BoundsCase
{
    const char* name;
    int connectTimeoutMs;
    int idleTimeoutMs;
    int firstByteDelayMs;
    ServiceFailure expected;
};

void PrintTo (const BoundsCase& boundsCase, std::ostream* stream)
{
    *stream << boundsCase.name;
}

class ServiceTransportBoundsTest : public ServiceTransportTest, public ::testing::WithParamInterface<BoundsCase>
{
};

TEST_P (ServiceTransportBoundsTest, FirstByteIsAwaitedForTheIdleBound)
{
    const auto& c = GetParam();
    service.on ("POST", "/jobs", FakeReply::json (object ({ { "status", "success" } })).withDelay (c.firstByteDelayMs));

    auto request = ServiceRequest::to ("POST", service.url ("/jobs")).withJson (object ({ { "n", 1 } }));
    if (c.connectTimeoutMs > 0)
        request.withConnectTimeout (c.connectTimeoutMs);
    if (c.idleTimeoutMs > 0)
        request.withIdleTimeout (c.idleTimeoutMs);

    const auto reply = send (request);

    EXPECT_EQ (failure, c.expected);
    EXPECT_EQ (reply.status, c.expected == ServiceFailure::none ? 200 : 0);
}

INSTANTIATE_TEST_SUITE_P (
    SlowFirstByte, ServiceTransportBoundsTest,
    ::testing::Values (
        BoundsCase { "beyondTheConnectionBound", 200, 2000, 700, ServiceFailure::none },
        BoundsCase { "beyondTheIdleBound", 2000, 300, 1500, ServiceFailure::timedOut },
        // The defaults: a service that thinks for more than the 10 s connection bound.
        BoundsCase { "beyondTenSecondsWithTheDefaults", 0, 0, 10500, ServiceFailure::none }),
    [] (const ::testing::TestParamInfo<BoundsCase>& testCase) { return std::string (testCase.param.name); });

TEST_F (ServiceTransportTest, BrokenRepliesGiveStatusZero)
{
    struct Case
    {
        const char* name;
        const char* response;
        ServiceFailure expected;
    };
    const Case cases[] = {
        { "closed before any reply", "", ServiceFailure::connection },
        { "closed inside the announced body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}", ServiceFailure::truncated },
        { "chunked body without its last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n", ServiceFailure::truncated },
        { "no HTTP at all", "{\"status\":\"success\"}\r\n\r\n", ServiceFailure::transport },
        { "announced body over the cap", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n{}", ServiceFailure::bodyTooLarge },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const test::RawReplyService raw (c.response);

        const auto reply = send (ServiceRequest::to ("GET", raw.url ("/info")).withMaxBody (4096));

        EXPECT_EQ (reply.status, 0);
        EXPECT_EQ (failure, c.expected);
    }
}

TEST_F (ServiceTransportTest, RefusedConnectionGivesStatusZero)
{
    FakeService closed;
    const auto url = closed.url ("/info");
    closed.stop();

    const auto reply = send (ServiceRequest::to ("GET", url));

    EXPECT_EQ (reply.status, 0);
    EXPECT_EQ (failure, ServiceFailure::connection);
}

TEST_F (ServiceTransportTest, RefusesWhatCouldLeakBeforeSendingAnything)
{
    struct Case
    {
        const char* name;
        ServiceRequest request;
        ServiceFailure expected;
    };
    const auto url = service.url ("/info");
    const auto plainUrl = "http://127.0.0.1:" + juce::String (service.port()) + "/info";

    const Case cases[] = {
        { "plain http", ServiceRequest::to ("GET", plainUrl), ServiceFailure::refusedUrl },
        { "other scheme", ServiceRequest::to ("GET", "ftp://127.0.0.1/info"), ServiceFailure::refusedUrl },
        { "line break in url", ServiceRequest::to ("GET", url + "\r\nX-Injected: 1"), ServiceFailure::refusedUrl },
        { "CRLF in value", ServiceRequest::to ("GET", url).withBearer ("token\r\nX-Injected: 1"), ServiceFailure::refusedHeader },
        { "LF in value", ServiceRequest::to ("GET", url).withHeader ("X-Teqo-Device-Token", "a\nb"), ServiceFailure::refusedHeader },
        { "CR in value", ServiceRequest::to ("GET", url).withHeader ("Idempotency-Key", "a\rb"), ServiceFailure::refusedHeader },
        { "colon in name", ServiceRequest::to ("GET", url).withHeader ("X-A: b", "c"), ServiceFailure::refusedHeader },
        { "empty name", ServiceRequest::to ("GET", url).withHeader ("", "c"), ServiceFailure::refusedHeader },
        { "bare LF in lines", ServiceRequest::to ("GET", url).withHeaderLines ("Authorization: Bearer a\nX-Injected: 1\r\n"), ServiceFailure::refusedHeader },
        { "line without name", ServiceRequest::to ("GET", url).withHeaderLines ("no colon here\r\n"), ServiceFailure::refusedHeader },
        { "unknown method", ServiceRequest::to ("TRACE", url), ServiceFailure::refusedMethod },
        { "empty bearer token", ServiceRequest::to ("GET", url).withBearer (""), ServiceFailure::refusedHeader },
        { "bearer token of 513 code points", ServiceRequest::to ("GET", url).withBearer (juce::String::repeatedString ("a", 513)),
          ServiceFailure::refusedHeader },
        { "TAB in bearer token", ServiceRequest::to ("GET", url).withBearer ("a\tb"), ServiceFailure::refusedHeader },
        { "DEL in bearer token", ServiceRequest::to ("GET", url).withBearer ("a" + juce::String::charToString (0x7f)),
          ServiceFailure::refusedHeader },
        { "hand-written bearer line", ServiceRequest::to ("GET", url).withHeaderLines ("authorization: bearer a\tb\r\n"),
          ServiceFailure::refusedHeader },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (send (c.request).status, 0);
        EXPECT_EQ (failure, c.expected);
    }

    EXPECT_EQ (service.requestCount(), 0u);
    EXPECT_EQ (service.connectionsAccepted(), 0);
}

TEST_F (ServiceTransportTest, UntrustedCertificateIsRefused)
{
    service.on ("GET", "/info", FakeReply::json ({}));
    const ScopedServiceEnvironment withoutTestAuthority (service.baseUrl(), service.baseUrl(), {});

    const auto reply = send (ServiceRequest::to ("GET", service.url ("/info")));

    EXPECT_EQ (reply.status, 0);
    EXPECT_EQ (failure, ServiceFailure::connection);
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (ServiceTransportTest, ConnectionsVerifiedUnderAnotherTrustAreNotReused)
{
    service.on ("GET", "/info", FakeReply::json ({}));
    ASSERT_EQ (send (ServiceRequest::to ("GET", service.url ("/info"))).status, 200);

    // The kept-alive connection and the TLS session were verified against the test authority.
    const ScopedServiceEnvironment withoutTestAuthority (service.baseUrl(), service.baseUrl(), {});
    const auto reply = send (ServiceRequest::to ("GET", service.url ("/info")));

    EXPECT_EQ (reply.status, 0);
    EXPECT_EQ (failure, ServiceFailure::connection);
    EXPECT_EQ (service.requestCount(), 1u);
}

TEST_F (ServiceTransportTest, CertificateForAnotherHostIsRefused)
{
    FakeService elsewhere (FakeService::Options { { "DNS:elsewhere.invalid" } });
    elsewhere.on ("GET", "/info", FakeReply::json ({}));

    const auto reply = send (ServiceRequest::to ("GET", elsewhere.url ("/info")));

    EXPECT_EQ (reply.status, 0);
    EXPECT_EQ (failure, ServiceFailure::connection);
    EXPECT_EQ (elsewhere.requestCount(), 0u);
}

TEST_F (ServiceTransportTest, UnreadableExtraAuthorityLeavesOnlyTheSystemTrust)
{
    service.on ("GET", "/info", FakeReply::json ({}));
    const ScopedServiceEnvironment missingFile (service.baseUrl(), service.baseUrl(), "/nonexistent/ca.pem");

    EXPECT_EQ (send (ServiceRequest::to ("GET", service.url ("/info"))).status, 0);
    EXPECT_EQ (failure, ServiceFailure::connection);
}

TEST_F (ServiceTransportTest, ReusesOneConnectionForSeveralRequests)
{
    service.on ("POST", "/info", FakeReply::json (object ({ { "status", "success" } })));

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (send (ServiceRequest::to ("POST", service.url ("/info")).withJson (object ({ { "n", i } }))).status, 200);

    EXPECT_EQ (service.requestCount(), 5u);
    EXPECT_EQ (service.connectionsAccepted(), 1);
}

TEST_F (ServiceTransportTest, FreshConnectionWhenReuseIsOff)
{
    service.on ("GET", "/info", FakeReply::json ({}));

    for (int i = 0; i < 3; ++i)
    {
        auto request = ServiceRequest::to ("GET", service.url ("/info"));
        request.reuseConnection = false;
        EXPECT_EQ (send (request).status, 200);
    }

    EXPECT_EQ (service.connectionsAccepted(), 3);
}

TEST_F (ServiceTransportTest, ConnectionIsReusedAcrossThreads)
{
    service.on ("GET", "/info", FakeReply::json ({}));

    for (int i = 0; i < 3; ++i)
    {
        std::thread worker ([this] { EXPECT_EQ (ServiceTransport::send (ServiceRequest::to ("GET", service.url ("/info"))).status, 200); });
        worker.join();
    }

    EXPECT_EQ (service.connectionsAccepted(), 1);
}

TEST_F (ServiceTransportTest, ConcurrentRequestsAllSucceed)
{
    service.on ("POST", "/info", [] (const test::RecordedRequest& request) { return FakeReply::text (request.body); });

    constexpr int threads = 4;
    constexpr int requestsPerThread = 5;
    std::atomic<int> succeeded { 0 };
    std::vector<std::thread> workers;

    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t]
        {
            for (int i = 0; i < requestsPerThread; ++i)
            {
                const auto body = juce::String (t) + ":" + juce::String (i);
                const auto reply = ServiceTransport::send (ServiceRequest::to ("POST", service.url ("/info")).withBody (body, "text/plain"));
                if (reply.status == 200 && reply.bodyText() == body)
                    ++succeeded;
            }
        });

    for (auto& worker : workers)
        worker.join();

    EXPECT_EQ (succeeded.load(), threads * requestsPerThread);
    EXPECT_LE (service.connectionsAccepted(), threads);
}

TEST_F (ServiceTransportTest, ConcurrentRequestsKeepReusingTheirConnections)
{
    service.on ("POST", "/info", FakeReply::json ({}));

    constexpr int threads = 8;
    constexpr int requestsPerThread = 25;
    std::atomic<int> succeeded { 0 };
    std::vector<std::thread> workers;

    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&]
        {
            for (int i = 0; i < requestsPerThread; ++i)
                if (ServiceTransport::send (ServiceRequest::to ("POST", service.url ("/info")).withJson (object ({ { "n", i } }))).status == 200)
                    ++succeeded;
        });

    for (auto& worker : workers)
        worker.join();

    EXPECT_EQ (succeeded.load(), threads * requestsPerThread);
    // At most one connection per request in flight, however many requests follow.
    EXPECT_LE (service.connectionsAccepted(), threads);
}

TEST_F (ServiceTransportTest, CancelFromAnotherThreadEndsSlowTransferPromptly)
{
    // 100 kB at 10 bytes per 50 ms would take minutes.
    service.on ("GET", "/result", FakeReply::ofSize (100000).trickling (10, 50));

    std::atomic<bool> cancel { false };
    std::thread canceller ([&]
    {
        service.waitForRequests (1);
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        cancel = true;
    });

    const auto start = Clock::now();
    const auto reply = send (ServiceRequest::to ("GET", service.url ("/result")).withMaxBody (1 << 20).withCancel ([&] { return cancel.load(); }));
    const auto elapsed = millisecondsSince (start);
    canceller.join();

    EXPECT_EQ (reply.status, 0);
    EXPECT_EQ (failure, ServiceFailure::cancelled);
    EXPECT_LT (elapsed, 1500);
}

TEST_F (ServiceTransportTest, AlreadyCancelledRequestSendsNothing)
{
    const auto reply = send (ServiceRequest::to ("GET", service.url ("/info")).withCancel ([] { return true; }));

    EXPECT_EQ (reply.status, 0);
    EXPECT_EQ (failure, ServiceFailure::cancelled);
    EXPECT_EQ (service.connectionsAccepted(), 0);
}

TEST (ServiceConfigTest, EnvironmentOverridesTheBuiltInHosts)
{
    {
        const ScopedServiceEnvironment none ({}, {}, {});
        EXPECT_EQ (serviceApiBaseUrl(), "https://api.teqo.app");
        EXPECT_EQ (serviceWebBaseUrl(), "https://teqo.app");
        EXPECT_EQ (serviceExtraCaFile(), "");
    }

    const ScopedServiceEnvironment custom ("https://api.example.test/", "https://example.test//", "/tmp/ca.pem");
    EXPECT_EQ (serviceApiBaseUrl(), "https://api.example.test");
    EXPECT_EQ (serviceApiUrl ("/login"), "https://api.example.test/login");
    EXPECT_EQ (serviceApiUrl ("info"), "https://api.example.test/info");
    EXPECT_EQ (serviceWebUrl ("/browser-sign-in"), "https://example.test/browser-sign-in");
    EXPECT_EQ (serviceExtraCaFile(), "/tmp/ca.pem");
}

TEST (ServiceConfigTest, ClientNamesItself)
{
    EXPECT_EQ (clientVersion(), "2.0.3");
    EXPECT_TRUE (clientOperatingSystem().isNotEmpty());
#if ! JUCE_MAC
    EXPECT_FALSE (clientOperatingSystem().startsWith ("Mac OSX"));
#endif
}

TEST (ServiceConfigTest, ServiceIdsMustHaveUuidForm)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        { "0f8fad5b-d9cb-469f-a165-70867728950e", true },
        { "0F8FAD5B-D9CB-469F-A165-70867728950E", true },
        { "00000000-0000-0000-0000-000000000000", true },
        { "0f8fad5bd9cb469fa16570867728950e", false },      // no hyphens
        { "0f8fad5b-d9cb-469f-a165-70867728950", false },   // 35 characters
        { "0f8fad5b-d9cb-469f-a165-70867728950e0", false }, // 37 characters
        { "0f8fad5bd-9cb-469f-a165-70867728950e", false },  // hyphen moved
        { "0f8fad5g-d9cb-469f-a165-70867728950e", false },  // not hexadecimal
        { "{f8fad5b-d9cb-469f-a165-70867728950e", false },
        { "0f8fad5b-d9cb-469f-a165-70867728950\n", false },
        { "../../../../../../../../../etc/passw", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isServiceUuid (c.text), c.valid) << c.text;

    EXPECT_FALSE (isServiceUuid (juce::String::fromUTF8 ("0f8fad5b-d9cb-469f-a165-70867728950\xc3\xa9")));
}

// The framework's JSON parser overflows on integers beyond 64 bits and on exponents beyond 32
// bits; such a reply is no JSON.
TEST (JobHttpReplyJson, NumbersTheParserWouldOverflowOnMakeTheBodyUnreadable)
{
    struct Case
    {
        const char* body;
        bool readable;
    };

    for (const auto& c : { Case { R"({"revision": 9223372036854775807})", true },
                           Case { R"({"revision": -9223372036854775807})", true },
                           Case { R"({"revision": 9223372036854775808})", false },
                           Case { R"({"revision": -99999999999999999999})", false },
                           Case { R"([1.99999999999999999999, 2e-000000000999999999, 3E+1, 4e999999999])", true },
                           Case { R"([2e-99999999999999999999])", false },
                           Case { R"([2E+1000000000])", false },
                           Case { R"({"id": "99999999999999999999999", "note": "say \"12345678901234567890\""})", true },
                           Case { R"({"a": [1,99999999999999999999]})", false } })
    {
        SCOPED_TRACE (c.body);
        JobHttpReply reply;
        reply.body.append (c.body, std::strlen (c.body));
        EXPECT_EQ (reply.json().isVoid(), ! c.readable);
    }
}
} // namespace
} // namespace teqo
