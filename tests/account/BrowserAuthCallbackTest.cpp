#include "account/BrowserAuthCallback.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestBrowser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <future>
#include <mutex>
#include <optional>
#include <regex>

namespace teqo
{
namespace
{
using namespace std::chrono_literals;

constexpr const char* webHost = "https://teqo.test";

// A listener for one attempt, the callbacks it made, and a browser that talks to it.
class LoopbackListener : public ::testing::Test
{
protected:
    const test::ScopedServiceEnvironment environment { "https://api.teqo.test", webHost, "" };
    const juce::String state = browserAuth::newToken();
    const juce::String code = browserAuth::newToken();
    std::unique_ptr<BrowserAuthCallback> listener;

    void start (BrowserAuthCallback::Options options = {})
    {
        if (options.limits.requestBudgetMs == BrowserAuthCallback::Limits().requestBudgetMs)
            options.limits.requestBudgetMs = 500;

        listener = std::make_unique<BrowserAuthCallback> (
            state,
            [this] (const juce::String& receivedCode, bool canceled)
            {
                const std::lock_guard guard (lock);
                callbacks.emplace_back (receivedCode, canceled);
                changed.notify_all();
            },
            std::move (options));
        ASSERT_TRUE (listener->begin());
    }

    int port() const { return test::loopbackPort (listener->getRedirectUri()); }

    // The request with its placeholders filled: {path}, {host}, {state}, {code}, {nul}, {x80}.
    std::string fill (std::string request) const
    {
        const auto path = listener->getRedirectUri().fromFirstOccurrenceOf (juce::String (port()), false, false).toStdString();
        const std::pair<std::string, std::string> values[] {
            { "{path}", path }, { "{host}", "127.0.0.1:" + std::to_string (port()) }, { "{port}", std::to_string (port()) },
            { "{state}", state.toStdString() },
            { "{code}", code.toStdString() }, { "{nul}", std::string (1, '\0') }, { "{x80}", std::string (1, '\x80') }
        };

        for (const auto& [name, value] : values)
            for (auto at = request.find (name); at != std::string::npos; at = request.find (name, at + value.size()))
                request.replace (at, name.size(), value);

        return request;
    }

    // Pads the header part with one more header line so that the request has exactly `length`
    // characters.
    static std::string paddedTo (std::string request, std::size_t length)
    {
        const std::string prefix = "X-Pad: ";
        const auto missing = length - request.size() - prefix.size() - 2;
        request.insert (request.size() - 2, prefix + std::string (missing, 'p') + "\r\n");
        return request;
    }

    std::future<test::BrowserReply> visit (const std::string& request)
    {
        return std::async (std::launch::async, [request, where = port()] { return test::sendToLoopback (where, request); });
    }

    std::string validRequest() const { return fill ("GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\n\r\n"); }

    bool waitForCallbacks (std::size_t count)
    {
        std::unique_lock guard (lock);
        return changed.wait_for (guard, 10s, [&] { return callbacks.size() >= count; });
    }

    std::vector<std::pair<juce::String, bool>> received()
    {
        const std::lock_guard guard (lock);
        return callbacks;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<juce::String, bool>> callbacks;
};

TEST_F (LoopbackListener, RedirectUriNamesLoopbackAPortOfTheSystemAndAPathToken)
{
    start();
    const std::regex form ("http://127\\.0\\.0\\.1:([0-9]+)/teqo-auth/[A-Za-z0-9_-]{43}");
    std::smatch parts;
    const auto uri = listener->getRedirectUri().toStdString();

    ASSERT_TRUE (std::regex_match (uri, parts, form)) << uri;
    EXPECT_GE (std::stoi (parts[1]), 1024);
}

TEST_F (LoopbackListener, RefusesToBeginWithoutAPathToken)
{
    BrowserAuthCallback::Options options;
    options.makeToken = [] { return juce::String(); };
    BrowserAuthCallback withoutRandomness (state, [] (const juce::String&, bool) {}, options);
    EXPECT_FALSE (withoutRandomness.begin());
}

// A raw request with placeholders, padded to a length when one is given.
struct RawRequest
{
    const char* name;
    std::string request;
    std::size_t paddedLength = 0;
};

class RawRequests : public LoopbackListener, public ::testing::WithParamInterface<RawRequest>
{
protected:
    std::string request() const
    {
        const auto filled = fill (GetParam().request);
        return GetParam().paddedLength > 0 ? paddedTo (filled, GetParam().paddedLength) : filled;
    }
};

// Requests that must each get the 400 page, after which the listener still takes the callback.
class RefusedRequests : public RawRequests {};

TEST_P (RefusedRequests, GetTheErrorPageAndLeaveTheListenerWaitingForTheCallback)
{
    start();
    const auto refused = visit (request()).get();
    EXPECT_EQ (refused.status, 400) << refused.head;
    EXPECT_NE (refused.body.find ("Sign-in wasn't completed"), std::string::npos);
    EXPECT_TRUE (received().empty());

    auto accepted = visit (validRequest());
    ASSERT_TRUE (waitForCallbacks (1));
    listener->setOutcome (BrowserAuthCallback::signedIn);
    EXPECT_EQ (accepted.get().status, 303);
    EXPECT_EQ (received(), (std::vector<std::pair<juce::String, bool>> { { code, false } }));
}

INSTANTIATE_TEST_SUITE_P (
    Requests, RefusedRequests,
    ::testing::Values (
        RawRequest { "thirdParameter", "GET {path}?state={state}&code={code}&x=1 HTTP/1.1\r\nHost: {host}\r\n\r\n" },
        RawRequest { "repeatedKey", "GET {path}?state={state}&state={state} HTTP/1.1\r\nHost: {host}\r\n\r\n" },
        RawRequest { "otherKey", "GET {path}?state={state}&token={code} HTTP/1.1\r\nHost: {host}\r\n\r\n" },
        RawRequest { "missingState", "GET {path}?code={code} HTTP/1.1\r\nHost: {host}\r\n\r\n" },
        RawRequest { "otherState", "GET {path}?state={code}&code={code} HTTP/1.1\r\nHost: {host}\r\n\r\n" },
        RawRequest { "otherError", "GET {path}?state={state}&error=server_error HTTP/1.1\r\nHost: {host}\r\n\r\n" },
        RawRequest { "errorBesideCode", "GET {path}?code={code}&error=access_denied HTTP/1.1\r\nHost: {host}\r\n\r\n" },
        RawRequest { "favicon", "GET /favicon.ico HTTP/1.1\r\nHost: {host}\r\n\r\n" },
        RawRequest { "noQuery", "GET {path} HTTP/1.1\r\nHost: {host}\r\n\r\n" },
        RawRequest { "shortCode", "GET {path}?state={state}&code=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA HTTP/1.1\r\nHost: {host}\r\n\r\n" },
        RawRequest { "longCode", "GET {path}?state={state}&code={code}A HTTP/1.1\r\nHost: {host}\r\n\r\n" },
        RawRequest { "localhostHost", "GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n" },
        RawRequest { "twoHosts", "GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\nHost: {host}\r\n\r\n" },
        RawRequest { "noHost", "GET {path}?state={state}&code={code} HTTP/1.1\r\nAccept: */*\r\n\r\n" },
        RawRequest { "nullOrigin", "GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\nOrigin: null\r\n\r\n" },
        RawRequest { "foreignOrigin", "GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\nOrigin: https://teqo.test.example\r\n\r\n" },
        RawRequest { "plainHttpOrigin", "GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\nOrigin: http://teqo.test\r\n\r\n" },
        RawRequest { "contentLength5", "GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\nContent-Length: 5\r\n\r\n" },
        RawRequest { "transferEncoding", "GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\nTransfer-Encoding: identity\r\n\r\n" },
        RawRequest { "bodyAfterBlankLine", "GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\n\r\nhello" },
        RawRequest { "lowerCaseGet", "get {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\n\r\n" },
        RawRequest { "post", "POST {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\n\r\n" },
        RawRequest { "http10", "GET {path}?state={state}&code={code} HTTP/1.0\r\nHost: {host}\r\n\r\n" },
        RawRequest { "doubleSpace", "GET  {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\n\r\n" },
        RawRequest { "noBlankLine", "GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\n" },
        RawRequest { "nulByte", "GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\nX-A: {nul}\r\n\r\n" },
        RawRequest { "byte0x80", "GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\nX-A: {x80}\r\n\r\n" },
        RawRequest { "characters8193", "GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\n\r\n", 8193 }),
    [] (const auto& row) { return std::string (row.param.name); });

// Requests that the listener takes as the callback.
class AcceptedRequests : public RawRequests {};

TEST_P (AcceptedRequests, HandTheCodeOnOnce)
{
    start();
    auto reply = visit (request());
    ASSERT_TRUE (waitForCallbacks (1));
    listener->setOutcome (BrowserAuthCallback::signedIn);
    EXPECT_EQ (reply.get().status, 303);
    EXPECT_EQ (received(), (std::vector<std::pair<juce::String, bool>> { { code, false } }));
}

INSTANTIATE_TEST_SUITE_P (
    Requests, AcceptedRequests,
    ::testing::Values (
        RawRequest { "stateFirst", "GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\n\r\n" },
        RawRequest { "codeFirst", "GET {path}?code={code}&state={state} HTTP/1.1\r\nHost: {host}\r\n\r\n" },
        RawRequest { "serviceOrigin", "GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\nOrigin: https://teqo.test\r\n\r\n" },
        RawRequest { "wwwOrigin", "GET {path}?state={state}&code={code} HTTP/1.1\r\nhost: {host}\r\norigin: https://www.teqo.test\r\n\r\n" },
        RawRequest { "contentLength0", "GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\nContent-Length: 0\r\n\r\n" },
        RawRequest { "bareLineEnds", "GET {path}?state={state}&code={code} HTTP/1.1\nHost:{host}\nAccept: */*\r\n\r\n" },
        RawRequest { "characters8192", "GET {path}?state={state}&code={code} HTTP/1.1\r\nHost: {host}\r\n\r\n", 8192 }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST_F (LoopbackListener, TheProvidersRefusalIsACancellationWhateverTheVerdict)
{
    start();
    auto reply = visit (fill ("GET {path}?error=access_denied&state={state} HTTP/1.1\r\nHost: {host}\r\n\r\n"));
    ASSERT_TRUE (waitForCallbacks (1));
    listener->setOutcome (BrowserAuthCallback::signedIn);
    const auto answer = reply.get();

    EXPECT_EQ (answer.status, 200);
    EXPECT_NE (answer.body.find ("Sign-in canceled"), std::string::npos);
    EXPECT_EQ (received(), (std::vector<std::pair<juce::String, bool>> { { {}, true } }));
}

// How each verdict is answered.
struct VerdictCase
{
    const char* name;
    std::optional<BrowserAuthCallback::Outcome> verdict;  // none: the wait runs out
    int status;
    std::string text;
};

class Verdicts : public LoopbackListener, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P (Verdicts, AreAnsweredWithTheirPageAndASafeHead)
{
    BrowserAuthCallback::Options options;
    options.limits.verdictWaitMs = 300;
    options.wordmarkPng = juce::MemoryBlock ("PNG!", 4);
    start (options);

    auto reply = visit (validRequest());
    ASSERT_TRUE (waitForCallbacks (1));
    // Held back until the verdict.
    EXPECT_NE (reply.wait_for (0s), std::future_status::ready);

    if (GetParam().verdict)
        listener->setOutcome (*GetParam().verdict);

    const auto answer = reply.get();
    EXPECT_EQ (answer.status, GetParam().status) << answer.head;
    EXPECT_NE (answer.body.find (GetParam().text), std::string::npos) << answer.body;
    EXPECT_EQ (answer.header ("Content-Length"), std::to_string (answer.body.size()));
    EXPECT_EQ (answer.header ("Cache-Control"), "no-store");
    EXPECT_EQ (answer.header ("Referrer-Policy"), "no-referrer");
    EXPECT_EQ (answer.header ("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ (answer.header ("Connection"), "close");
    EXPECT_EQ (answer.header ("Location"), answer.status == 303 ? "https://teqo.test/browser-sign-in-complete" : "");

    // The page's one script runs under the nonce of the policy.
    const std::regex policy ("default-src 'none'; img-src data:; script-src 'nonce-([A-Za-z0-9_-]{43})'; style-src 'unsafe-inline'; "
                             "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    std::smatch nonce;
    const auto policyText = answer.header ("Content-Security-Policy");
    ASSERT_TRUE (std::regex_match (policyText, nonce, policy)) << policyText;

    if (answer.status == 303 && GetParam().verdict == BrowserAuthCallback::signedIn)
        EXPECT_NE (answer.body.find ("<a href=\"https://teqo.test/browser-sign-in-complete\">Return to TEQO</a>"), std::string::npos);
    else
        EXPECT_NE (answer.body.find ("<script nonce=\"" + nonce[1].str() + "\">history.replaceState(null,'',location.pathname);</script>"),
                   std::string::npos);
}

INSTANTIATE_TEST_SUITE_P (
    Outcomes, Verdicts,
    ::testing::Values (VerdictCase { "signedIn", BrowserAuthCallback::signedIn, 303, "Return to TEQO" },
                       VerdictCase { "createAccount", BrowserAuthCallback::createAccount, 303, "accept the terms and create your account" },
                       VerdictCase { "confirmAccount", BrowserAuthCallback::confirmAccount, 303, "Head back to TEQO to confirm your account." },
                       VerdictCase { "ended", BrowserAuthCallback::ended, 200, "Sign-in wasn't completed" },
                       VerdictCase { "noVerdictInTime", std::nullopt, 200, "Sign-in wasn't completed" }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST_F (LoopbackListener, AnAccountVerdictNeverReplacesAFinalOne)
{
    start();
    listener->setOutcome (BrowserAuthCallback::ended);
    listener->setOutcome (BrowserAuthCallback::createAccount);
    listener->setOutcome (BrowserAuthCallback::signedIn);
    EXPECT_EQ (listener->getOutcome(), BrowserAuthCallback::ended);
}

// Destroying the listener while the browser waits for its verdict answers the browser first.
struct DestructionCase
{
    const char* name;
    std::optional<BrowserAuthCallback::Outcome> storedFirst;
    int status;
};

class DestroyedWhileWaiting : public LoopbackListener, public ::testing::WithParamInterface<DestructionCase> {};

TEST_P (DestroyedWhileWaiting, AnswersByTheVerdictStoredBeforeItReturns)
{
    start();
    auto reply = visit (validRequest());
    ASSERT_TRUE (waitForCallbacks (1));

    if (GetParam().storedFirst)
        listener->setOutcome (*GetParam().storedFirst);

    listener.reset();
    EXPECT_EQ (reply.get().status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P (Verdicts, DestroyedWhileWaiting,
                          ::testing::Values (DestructionCase { "noVerdict", std::nullopt, 200 },
                                             DestructionCase { "signedIn", BrowserAuthCallback::signedIn, 303 }),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST_F (LoopbackListener, WithoutRandomnessForTheNonceThePageCarriesNoScript)
{
    BrowserAuthCallback::Options options;
    auto calls = std::make_shared<std::atomic<int>> (0);
    options.makeToken = [calls] { return calls->fetch_add (1) == 0 ? browserAuth::newToken() : juce::String(); };
    start (options);

    auto reply = visit (fill ("GET {path}?state={state}&error=access_denied HTTP/1.1\r\nHost: {host}\r\n\r\n"));
    ASSERT_TRUE (waitForCallbacks (1));
    listener->setOutcome (BrowserAuthCallback::ended);
    const auto answer = reply.get();
    EXPECT_NE (answer.header ("Content-Security-Policy").find ("script-src 'nonce-';"), std::string::npos);
    EXPECT_EQ (answer.body.find ("<script"), std::string::npos);
    EXPECT_NE (answer.body.find ("Sign-in canceled"), std::string::npos);
}

TEST_F (LoopbackListener, ABrowserThatHangsUpBeforeTheAnswerLeavesTheProcessRunning)
{
    // The default disposition, as in a host that leaves SIGPIPE alone: a write to the closed
    // connection would end this process.
    const auto previous = std::signal (SIGPIPE, SIG_DFL);

    BrowserAuthCallback::Options options;
    // A page of many pieces, so that the answer is still being written when the reset arrives.
    juce::MemoryBlock wordmark (64 * 1024);
    wordmark.fillWith (0x5a);
    options.wordmarkPng = wordmark;
    start (options);

    test::sendAndHangUp (port(), validRequest());
    ASSERT_TRUE (waitForCallbacks (1));
    listener->setOutcome (BrowserAuthCallback::ended);
    listener.reset();

    std::signal (SIGPIPE, previous);
    SUCCEED();
}
} // namespace
} // namespace teqo
