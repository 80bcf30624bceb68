#include "account/AccountRequests.h"

#include "account/BackgroundTasks.h"
#include "service/ServiceConfig.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

namespace teqo
{
namespace
{
using test::FakeReply;

enum class Request
{
    login,
    info,
    payLink
};

// What one request's callbacks said, as one line of text.
struct RequestOutcome
{
    std::mutex lock;
    std::string text;
    int calls = 0;
    std::atomic<bool> done { false };

    void set (std::string value)
    {
        {
            const std::scoped_lock hold (lock);
            text += value;
            ++calls;
        }
        done = true;
    }
};

std::string joined (const juce::StringArray& names)
{
    return names.joinIntoString (",").toStdString();
}

// Sends the request to the fake service and returns what its callbacks said: "error: <message>"
// or the success values.
std::string send (Request kind)
{
    const BackgroundTaskOwner owner;
    auto outcome = std::make_shared<RequestOutcome>();
    auto onError = [outcome] (const juce::String& message) { outcome->set ("error: " + message.toStdString()); };

    switch (kind)
    {
        case Request::login:
            doLogin ("ada", "pw", [outcome] (const juce::String& token, const juce::String& userId, const juce::StringArray& models)
            {
                outcome->set (token.toStdString() + " " + userId.toStdString() + " [" + joined (models) + "]");
            }, onError);
            break;

        case Request::info:
        {
            // Premium and policy come first, from the same thread as the balance.
            auto before = std::make_shared<std::string>();
            getInfo ("ada", "token-a", [outcome, before] (std::uint64_t balance, const juce::StringArray& models)
            {
                outcome->set (*before + std::to_string (balance) + " [" + joined (models) + "]");
            }, onError,
            [before] (bool premium) { *before += premium ? "premium " : "plain "; },
            [before] (const juce::var& policy) { *before += juce::JSON::toString (policy, true).toStdString() + " "; });
            break;
        }

        case Request::payLink:
            getPayLink ("ada", "token-a", "Reaper (VST3)", [outcome] (const juce::String& link) { outcome->set (link.toStdString()); }, onError);
            break;
    }

    EXPECT_TRUE (test::runMessageLoopUntil ([outcome] { return outcome->done.load(); }, 15000));
    const std::scoped_lock hold (outcome->lock);
    EXPECT_EQ (outcome->calls, 1);
    return outcome->text;
}

// A JSON object of exactly `size` bytes: the fields, then padding inside one more text.
std::string objectOfSize (const std::string& fields, std::size_t size)
{
    const auto frame = "{" + fields + R"(, "pad": "")" + "}";
    return "{" + fields + R"(, "pad": ")" + std::string (size - frame.size(), ' ') + "\"}";
}

const std::string infoFields = R"("status": "success", "balance": 7, "available_models": ["Alto"])";
const std::string failedRequestText = "error: failed to make request";
const std::string unableToComplete = "error: Unable to complete this request. Please try again.";
const std::string couldNotSignIn = "error: Could not sign in. Please try again.";

struct AccountReplyCase
{
    const char* name;
    Request kind;
    FakeReply reply;
    std::string expected;
};

FakeReply jsonReply (const std::string& text, int status = 200)
{
    return FakeReply::text (text, status, "application/json");
}

std::string loginWithToken (const juce::String& token)
{
    return (R"({"status": "success", "access_token": )" + juce::JSON::toString (token) + R"(, "available_models": ["Alto"]})").toStdString();
}

void PrintTo (const AccountReplyCase& row, std::ostream* out)
{
    *out << row.name;
}

class AccountReplies : public ::testing::TestWithParam<AccountReplyCase>
{
protected:
    test::FakeService service;
    const test::ScopedServiceEnvironment environment { service };
};

TEST_P (AccountReplies, GiveTheCallersWhatTheServiceAnswered)
{
    const auto& row = GetParam();
    const std::string path = row.kind == Request::login ? "/login" : row.kind == Request::info ? "/info" : "/user/paylink";
    service.on ("POST", path, row.reply);
    service.on ("GET", "/elsewhere", jsonReply (R"({"status": "success"})"));

    EXPECT_EQ (send (row.kind), row.expected);

    for (const auto& request : service.requests())
        EXPECT_EQ (request.path, path) << "a redirect is never followed";
}

INSTANTIATE_TEST_SUITE_P (
    Edges, AccountReplies,
    ::testing::Values (
        AccountReplyCase { "infoSessionEndedWith401", Request::info, jsonReply (R"({"status": "failed", "message": "invalid access token"})", 401),
                    "error: Your session expired. Please sign in again." },
        AccountReplyCase { "infoUnknownRefusalIsAFailedRequest", Request::info, jsonReply (R"({"status": "failed", "message": "try later"})", 400), failedRequestText },
        AccountReplyCase { "infoRefusalWithMoreWordsAfterTheSessionText", Request::info,
                    jsonReply (R"({"status": "failed", "message": "invalid access token for this device"})"),
                    "error: Unable to complete this request. Please try again." },
        AccountReplyCase { "status500", Request::info, jsonReply (R"({"status": "success", "balance": 1, "available_models": []})", 500), failedRequestText },
        AccountReplyCase { "status408", Request::login, jsonReply (loginWithToken ("t"), 408), failedRequestText },
        AccountReplyCase { "status429", Request::payLink, jsonReply (R"({"status": "success", "paylink": "https://pay"})", 429), failedRequestText },
        AccountReplyCase { "redirectNotFollowed", Request::info, FakeReply::redirect ("/elsewhere"), failedRequestText },
        AccountReplyCase { "notAnObject", Request::info, jsonReply (R"(["status", "success"])"), failedRequestText },
        AccountReplyCase { "exactlyTheCap", Request::info, jsonReply (objectOfSize (infoFields, 1048576)), "plain null 7 [Alto]" },
        AccountReplyCase { "oneByteOverTheCap", Request::info, jsonReply (objectOfSize (infoFields, 1048577)), failedRequestText },
        AccountReplyCase { "numericUidIsUnknown", Request::login,
                    jsonReply (R"({"status": "success", "access_token": "tok", "uid": 42, "available_models": ["Alto"]})"), "tok unknown [Alto]" },
        AccountReplyCase { "textUid", Request::login,
                    jsonReply (R"({"status": "success", "access_token": "tok", "uid": "u-1", "available_models": ["Alto", 3, "Bass"]})"),
                    "tok u-1 [Alto,Bass]" },
        AccountReplyCase { "noModelsRefused", Request::login, jsonReply (R"({"status": "success", "access_token": "tok", "available_models": []})"),
                    unableToComplete },
        AccountReplyCase { "onlyNumberModels", Request::login, jsonReply (R"({"status": "success", "access_token": "tok", "available_models": [1, 2]})"),
                    "tok unknown []" },
        AccountReplyCase { "statusNotText", Request::login, jsonReply (R"({"status": 1, "access_token": "tok", "available_models": ["A"]})"), unableToComplete },
        AccountReplyCase { "wrongPassword", Request::login, jsonReply (R"({"status": "failed", "message": "invalid username or password"})"),
                    "error: Invalid username or password" },
        AccountReplyCase { "unknownRefusalText", Request::login, jsonReply (R"({"status": "failed", "message": "nope"})"), couldNotSignIn },
        AccountReplyCase { "token513CodePoints", Request::login, jsonReply (loginWithToken (juce::String::repeatedString ("a", 513))), couldNotSignIn },
        AccountReplyCase { "tokenWithCarriageReturn", Request::login, jsonReply (loginWithToken ("ab\rcd")), couldNotSignIn },
        AccountReplyCase { "tokenWithLineFeed", Request::login, jsonReply (loginWithToken ("ab\ncd")), couldNotSignIn },
        AccountReplyCase { "tokenWithTab", Request::login, jsonReply (loginWithToken ("ab\tcd")), couldNotSignIn },
        AccountReplyCase { "tokenWithDelete", Request::login, jsonReply (loginWithToken (juce::String ("ab") + juce::String::charToString (0x7f))), couldNotSignIn },
        // The framework's JSON reader refuses a NUL inside a text: the reply is unreadable.
        AccountReplyCase { "tokenWithNul", Request::login,
                    jsonReply (R"({"status": "success", "access_token": "ab\u0000cd", "available_models": ["Alto"]})"), failedRequestText },
        AccountReplyCase { "token512CodePoints", Request::login, jsonReply (loginWithToken (juce::String::repeatedString ("a", 512))),
                    juce::String::repeatedString ("a", 512).toStdString() + " unknown [Alto]" },
        AccountReplyCase { "balanceWithFraction", Request::info, jsonReply (R"({"status": "success", "balance": 12.5, "available_models": []})"), failedRequestText },
        AccountReplyCase { "balanceWithExponent", Request::info, jsonReply (R"({"status": "success", "balance": 1e3, "available_models": []})"), failedRequestText },
        AccountReplyCase { "balanceOver31Bits", Request::info, jsonReply (R"({"status": "success", "balance": 3000000000, "available_models": []})"), failedRequestText },
        AccountReplyCase { "balanceAtMinus2To31", Request::info, jsonReply (R"({"status": "success", "balance": -2147483648, "available_models": []})"), failedRequestText },
        AccountReplyCase { "balanceAsText", Request::info, jsonReply (R"({"status": "success", "balance": "5", "available_models": []})"), failedRequestText },
        AccountReplyCase { "negativeBalanceIsNone", Request::info, jsonReply (R"({"status": "success", "balance": -1, "available_models": []})"), "plain null 0 []" },
        AccountReplyCase { "limitsStandInForPolicy", Request::info,
                    jsonReply (R"({"status": "success", "balance": 5, "premium": true, "available_models": ["A", 2, "B"], "processing_limits": {"x": 1}})"),
                    R"(premium {"x": 1} 5 [A,B])" },
        AccountReplyCase { "policyWinsOverLimits", Request::info,
                    jsonReply (R"({"status": "success", "balance": 5, "available_models": [], "processing_policy": 3, "processing_limits": 4})"),
                    "plain 3 5 []" },
        AccountReplyCase { "payLink", Request::payLink, jsonReply (R"({"status": "success", "paylink": "https://pay/x"})"), "https://pay/x" },
        AccountReplyCase { "emptyPayLink", Request::payLink, jsonReply (R"({"status": "success", "paylink": ""})"),
                    "error: Unable to open checkout. Please try again." },
        AccountReplyCase { "payLinkNumericStatus", Request::payLink, jsonReply (R"({"status": 1, "paylink": "https://pay/x"})"), unableToComplete }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (AccountRequestBodies, CarryTheirKeysInOrderAsJson)
{
    test::FakeService service;
    const test::ScopedServiceEnvironment environment { service };
    service.on ("POST", "/login", jsonReply (loginWithToken ("t")));
    service.on ("POST", "/info", jsonReply (R"({"status": "success", "balance": 1, "available_models": []})"));
    service.on ("POST", "/user/paylink", jsonReply (R"({"status": "success", "paylink": "https://pay"})"));

    send (Request::login);
    send (Request::info);
    send (Request::payLink);

    const auto requests = service.requests();
    ASSERT_EQ (requests.size(), 3u);

    const auto os = juce::JSON::toString (clientOperatingSystem());
    const juce::String client = R"("plugin_version": "2.0.3", "os": )" + os;
    const juce::String expected[] = {
        R"({"username": "ada", "password": "pw", )" + client + "}",
        R"({"username": "ada", "access_token": "token-a", )" + client + "}",
        R"({"username": "ada", "access_token": "token-a", )" + client + R"json(, "in_webview": true, "daw": "Reaper (VST3)"})json",
    };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (requests[i].method, "POST");
        EXPECT_EQ (requests[i].header ("Content-Type"), "application/json");
        EXPECT_EQ (juce::JSON::toString (requests[i].json(), true), expected[i]);
    }
}
} // namespace
} // namespace teqo
