#include "account/PrivateVoiceRules.h"
#include "account/PrivateVoices.h"
#include "account/AccountSession.h"

#include "tests/account/CloneTestSupport.h"
#include "tests/support/TestText.h"

namespace teqo
{
namespace
{
using test::FakeReply;
using test::parsedJson;

constexpr auto readPath = "/user/private-voices/read";
constexpr auto changePath = "/user/private-voices/change";
constexpr auto privateVoiceRequestId = "3f2b8c1e-5d4a-4b6c-9e7f-1a2b3c4d5e6f";

// A change payload: the change's own members after its three common ones, then members of the
// payload itself.
juce::String changeOf (const juce::String& members, const juce::String& payloadMembers = {})
{
    return R"({"change": {"model_id": 5, "expected_revision": 0, "request_id": ")" + juce::String (privateVoiceRequestId) + R"(", )" + members + "}"
           + payloadMembers + "}";
}

struct PrivateVoiceBodyCase
{
    const char* name;
    bool change;
    juce::String payload;
    const char* expectedBody; // "none" when nothing is sent
};

void PrintTo (const PrivateVoiceBodyCase& c, std::ostream* os) { *os << c.name; }

class PrivateVoiceBodies : public ::testing::TestWithParam<PrivateVoiceBodyCase>
{
};

TEST_P (PrivateVoiceBodies, BuildOrRefuse)
{
    const auto& c = GetParam();
    const auto payload = parsedJson (c.payload);
    const auto body = c.change ? privateVoiceChangeBody (payload, "tok") : privateVoiceReadBody (payload, "tok");
    EXPECT_EQ (body.has_value() ? juce::JSON::toString (*body, true) : juce::String ("none"), juce::String (c.expectedBody));
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PrivateVoiceBodies,
    ::testing::Values (
        PrivateVoiceBodyCase { "readFirstPage", false, "{}", R"({"access_token": "tok"})" },
        PrivateVoiceBodyCase { "readAfterModel0", false, R"({"after_model_id": 0, "model_id": 7})", R"({"model_id": 7, "after_model_id": 0, "access_token": "tok"})" },
        PrivateVoiceBodyCase { "readModel0", false, R"({"model_id": 0})", "none" },
        PrivateVoiceBodyCase { "readBefore0", false, R"({"before": 0})", "none" },
        PrivateVoiceBodyCase { "readAfterNegative", false, R"({"after_model_id": -1})", "none" },
        PrivateVoiceBodyCase { "readUsageDot", false, R"({"before_usage": "a.b"})", "none" },
        PrivateVoiceBodyCase { "readUsage257", false, "{\"before_usage\": \"" + juce::String::repeatedString ("a", 257) + "\"}", "none" },
        PrivateVoiceBodyCase { "readModelText", false, R"({"model_id": "7"})", "none" },
        PrivateVoiceBodyCase { "archive", true, changeOf (R"("action": "archive", "extra": 1)"),
                   R"({"change": {"model_id": 5, "expected_revision": 0, "request_id": "3f2b8c1e-5d4a-4b6c-9e7f-1a2b3c4d5e6f", "action": "archive"}, "access_token": "tok"})" },
        PrivateVoiceBodyCase { "shareTrimmed", true, changeOf (R"("action": "share", "recipient": "  a@b.c ", "minutes": 120)", R"(, "user_password": "pw")"),
                   R"({"user_password": "pw", "change": {"model_id": 5, "expected_revision": 0, "request_id": "3f2b8c1e-5d4a-4b6c-9e7f-1a2b3c4d5e6f", "action": "share", "recipient": "a@b.c", "minutes": 120}, "access_token": "tok"})" },
        PrivateVoiceBodyCase { "shareMinutes121", true, changeOf (R"("action": "share", "recipient": "a@b.c", "minutes": 121)", R"(, "user_password": "pw")"), "none" },
        PrivateVoiceBodyCase { "shareNoPassword", true, changeOf (R"("action": "share", "recipient": "a@b.c", "minutes": 5)"), "none" },
        PrivateVoiceBodyCase { "shareNoAt", true, changeOf (R"("action": "share", "recipient": "ab.c", "minutes": 5)", R"(, "user_password": "pw")"), "none" },
        PrivateVoiceBodyCase { "shareTab", true, changeOf (R"("action": "share", "recipient": "a@\tb.c", "minutes": 5)", R"(, "user_password": "pw")"), "none" },
        PrivateVoiceBodyCase { "misplacedHyphen", true, R"({"change": {"model_id": 5, "expected_revision": 0, "request_id": "3f2b8c1e5-d4a-4b6c-9e7f-1a2b3c4d5e6f", "action": "archive"}})", "none" },
        PrivateVoiceBodyCase { "unknownAction", true, changeOf (R"("action": "delete")"), "none" },
        PrivateVoiceBodyCase { "revokeNeedsShareId", true, changeOf (R"("action": "revoke")"), "none" },
        PrivateVoiceBodyCase { "avatarSaveBadPhoto", true, changeOf (R"("action": "avatar_save", "photo": "data:image/png;base64,AAAA")"), "none" }),
    [] (const auto& named) { return std::string (named.param.name); });

struct PrivateVoiceReplyCase
{
    const char* name;
    juce::String reply;
    const char* expected; // "void", or a fragment the normalised reply must hold
};

void PrintTo (const PrivateVoiceReplyCase& c, std::ostream* os) { *os << c.name; }

class PrivateVoiceReplies : public ::testing::TestWithParam<PrivateVoiceReplyCase>
{
};

juce::String voices (int count)
{
    juce::StringArray entries;

    for (int i = 0; i < count; ++i)
        entries.add (R"({"model_id": )" + juce::String (i + 1) + "}");

    return "[" + entries.joinIntoString (", ") + "]";
}

TEST_P (PrivateVoiceReplies, NormaliseOrRefuseWhole)
{
    const auto& c = GetParam();
    const auto result = privateVoicePublic (parsedJson (c.reply));

    if (juce::String (c.expected) == "void")
        EXPECT_TRUE (result.isVoid()) << juce::JSON::toString (result, true);
    else
        EXPECT_TRUE (juce::JSON::toString (result, true).contains (c.expected)) << juce::JSON::toString (result, true);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PrivateVoiceReplies,
    ::testing::Values (
        PrivateVoiceReplyCase { "minimal", R"({"status": "success", "voices": []})", R"({"voices": [], "events": [], "avatars": [], "shares": [], "usage": [], "has_more": false})" },
        PrivateVoiceReplyCase { "notSuccess", R"({"status": "ok", "voices": []})", "void" },
        PrivateVoiceReplyCase { "voices100", R"({"status": "success", "voices": )" + voices (100) + "}", R"("model_id": 100})" },
        PrivateVoiceReplyCase { "voices101", R"({"status": "success", "voices": )" + voices (101) + "}", "void" },
        PrivateVoiceReplyCase { "events21", R"({"status": "success", "voices": [], "events": )" + voices (21) + "}", "void" },
        PrivateVoiceReplyCase { "nonObjectEntry", R"({"status": "success", "voices": [3]})", "void" },
        PrivateVoiceReplyCase { "name257", R"({"status": "success", "voices": [{"name": ")" + juce::String::repeatedString ("n", 257) + R"("}]})", "void" },
        PrivateVoiceReplyCase { "fractionAndObjectLeftOut", R"({"status": "success", "voices": [{"model_id": 1, "revision": 1.5, "owner": {"a": 1}}]})", R"("voices": [{"model_id": 1}])" },
        PrivateVoiceReplyCase { "usage3600", R"({"status": "success", "voices": [], "usage": [{"id": "u", "duration_seconds": 3600, "name": "x"}]})", R"("usage": [{"id": "u", "duration_seconds": 3600}])" },
        PrivateVoiceReplyCase { "usageOver3600", R"({"status": "success", "voices": [], "usage": [{"duration_seconds": 3600.5}]})", "void" },
        PrivateVoiceReplyCase { "usageZero", R"({"status": "success", "voices": [], "usage": [{"duration_seconds": 0}]})", "void" },
        PrivateVoiceReplyCase { "usageText", R"({"status": "success", "voices": [], "usage": [{"duration_seconds": "5"}]})", "void" },
        PrivateVoiceReplyCase { "eventMetadata", R"({"status": "success", "voices": [], "events": [{"id": "e", "metadata": {"archived": true, "x": 1, "share_id": 5}}]})", R"("metadata": {"archived": true})" },
        PrivateVoiceReplyCase { "badPhoto", R"({"status": "success", "voices": [{"photo": "data:image/png;base64,AAAA"}]})", "void" },
        PrivateVoiceReplyCase { "paging", R"({"status": "success", "voices": [], "next_model_id": 9, "has_more": true, "next_usage_before": "a_b-1", "usage_available": false})", R"("next_model_id": 9, "has_more": true, "usage_available": false, "next_usage_before": "a_b-1")" }),
    [] (const auto& named) { return std::string (named.param.name); });

//==============================================================================
// The requests at the fake service.

class PrivateVoicesTest : public ::testing::Test, public test::CloneBench
{
public:
    PrivateVoices& state() { return processor->account.accountState().privateVoices; }
};

TEST_F (PrivateVoicesTest, TwoReadsSendOneRequestAndTheReplyFillsTheList)
{
    service.on ("POST", readPath, FakeReply::json (parsedJson (R"({"status": "success", "voices": [{"model_id": 1, "name": "Mine"}]})")).withDelay (200));
    requestPrivateVoices (*editor, false, parsedJson ("{}"));
    requestPrivateVoices (*editor, false, parsedJson ("{}"));
    EXPECT_TRUE (state().busy);
    test::settleBackgroundWork();

    EXPECT_EQ (requestsTo ("POST", readPath), 1u);
    EXPECT_FALSE (state().busy);
    EXPECT_EQ (state().list["voices"][0]["name"].toString(), "Mine");
    EXPECT_EQ (service.lastRequest().json()["access_token"].toString(), "token-a");
}

TEST_F (PrivateVoicesTest, FailedChangesShowTheServerTextOrTheStatusText)
{
    const struct
    {
        FakeReply reply;
        const char* message;
    } cases[] = {
        { FakeReply::json (parsedJson ("{}"), 409), "This voice changed. Reload its details before saving." },
        { FakeReply::json (parsedJson (R"({"message": "Incorrect password. Please try again."})"), 401), "Incorrect password. Please try again." },
        { FakeReply::json (parsedJson (R"({"message": "Something else"})"), 401), "Sign in again to manage your voices." },
        { FakeReply::json (parsedJson ("{}"), 404), "Private voice management is not available on this server yet." },
        { FakeReply::json (parsedJson (R"({"status": "nope"})")), "Your voice request could not finish. Retry with the same action to check its outcome." },
    };

    resetPrivateVoices (processor->account.accountState(), "token-a");
    state().list = parsedJson (R"({"voices": [{"model_id": 5, "name": "kept"}]})");

    for (const auto& c : cases)
    {
        service.on ("POST", changePath, c.reply);
        requestPrivateVoices (*editor, true, parsedJson (changeOf (R"("action": "archive")")));
        test::settleBackgroundWork();
        EXPECT_EQ (state().message, c.message);
        EXPECT_EQ (state().list["voices"][0]["name"].toString(), "kept");
    }
}

TEST_F (PrivateVoicesTest, AnAcceptedChangeUpdatesTheListAndDropsThePersonalCatalogue)
{
    resetPrivateVoices (processor->account.accountState(), "token-a");
    state().list = parsedJson (R"({"voices": [{"model_id": 5, "name": "old"}, {"model_id": 6, "name": "other"}]})");
    processor->catalogue.voiceCatalogue().workspaceCatalogCache = parsedJson ("[1]");
    service.on ("POST", changePath, FakeReply::json (parsedJson (R"({"status": "success", "voices": [{"model_id": 5, "name": "new", "photo": ""}]})")));

    requestPrivateVoices (*editor, true, parsedJson (changeOf (R"("action": "restore")")));
    test::settleBackgroundWork();

    EXPECT_EQ (state().list["voices"][0]["name"].toString(), "new");
    EXPECT_EQ (state().list["voices"][1]["name"].toString(), "other");
    EXPECT_EQ (state().detail["voices"][0]["name"].toString(), "new");
    EXPECT_EQ (state().completedRequest, privateVoiceRequestId);
    EXPECT_TRUE (processor->catalogue.voiceCatalogue().workspaceCatalogCache.isVoid());
}

TEST_F (PrivateVoicesTest, AnotherAccountDropsTheReplyAndInvalidPayloadsSendNothing)
{
    service.on ("POST", readPath, FakeReply::json (parsedJson (R"({"status": "success", "voices": [{"model_id": 1}]})")).withDelay (200));
    requestPrivateVoices (*editor, false, parsedJson ("{}"));

    signIn ("token-b");
    resetPrivateVoices (processor->account.accountState(), "token-b");
    test::settleBackgroundWork();
    EXPECT_TRUE (state().list.isVoid());

    requestPrivateVoices (*editor, false, parsedJson (R"({"model_id": 0})"));
    requestPrivateVoices (*editor, true, parsedJson (changeOf (R"("action": "share", "recipient": "a@b.c", "minutes": 121)")));
    test::settleBackgroundWork();
    EXPECT_EQ (requestsTo ("POST", readPath) + requestsTo ("POST", changePath), 1u);
    EXPECT_FALSE (state().busy);
}
} // namespace
} // namespace teqo
