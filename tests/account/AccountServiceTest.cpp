#include "account/AccountService.h"
#include "tests/support/FakeService.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::FakeReply;

TEST (AccountServiceTest, RequestGoesToTheApiHostAsJsonAndReadsSuccess)
{
    test::FakeService service;
    const test::ScopedServiceEnvironment environment (service);
    service.on ("POST", "/login", FakeReply::text (R"({"status":"success","access_token":"t"})", 200, "application/json"));
    service.on ("POST", "/info", FakeReply::text (R"(["status","success"])", 200, "application/json"));

    auto body = juce::DynamicObject::Ptr (new juce::DynamicObject());
    body->setProperty ("username", "singer");
    const auto reply = test::sendFromWorker (accountService::request ("POST", accountService::loginPath, juce::var (body.get())));

    ASSERT_EQ (reply.status, 200);
    EXPECT_TRUE (accountService::isSuccess (accountService::replyObject (reply)));
    const auto received = service.requests().front();
    EXPECT_EQ (received.header ("Content-Type"), "application/json");
    EXPECT_EQ (received.json().getProperty ("username", {}).toString(), "singer");

    // A reply that is no object is no success, whatever it holds.
    const auto notObject = test::sendFromWorker (accountService::request ("POST", accountService::infoPath));
    EXPECT_TRUE (accountService::replyObject (notObject).isVoid());
    EXPECT_FALSE (accountService::isSuccess (accountService::replyObject (notObject)));
    EXPECT_TRUE (service.requests().back().body.empty());
}

TEST (AccountServiceTest, AccountRequestsUseTheInterfaceLimits)
{
    const auto request = accountService::request ("GET", accountService::audioRecoveryPath);
    EXPECT_EQ (request.connectTimeoutMs, 10000);
    EXPECT_EQ (request.idleTimeoutMs, ServiceRequest::defaultIdleTimeoutMs);
    EXPECT_EQ (request.maxBodyBytes, 1024u * 1024u);
    EXPECT_TRUE (request.url.endsWith ("/v1/account/audio-recovery"));
    EXPECT_TRUE (request.url.startsWith ("https://"));
}
} // namespace
} // namespace teqo
