#include "account/ModelDisplayReplies.h"
#include "account/ReleasePreviews.h"
#include "tests/account/CataloguePageHarness.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::CataloguePageHarness;
using test::jsonLine;
using test::parsedJson;

juce::String previewReply (const juce::String& access, const juce::String& more = {})
{
    return R"({"status": "success", "access": )" + access
           + R"(, "documents": {"discover": {"d": 1}, "dirovi-zoda": {"z": 2}}, "features": ["f"])" + more + "}";
}

constexpr auto allAllowed = R"({"discover": true, "dirovi_zoda": true, "voices": true, "show_previews": true})";

struct ReleasePreviewCase
{
    const char* name;
    int status;
    juce::String reply;
    juce::String expected;  // empty: void
};

class ReleasePreviewReplies : public ::testing::TestWithParam<ReleasePreviewCase> {};

TEST_P (ReleasePreviewReplies, PassOnOnlyWhatTheFlagsAllow)
{
    const auto& c = GetParam();
    const auto result = releasePreviewResult (c.status, parsedJson (c.reply));
    EXPECT_EQ (result.isVoid() ? juce::String() : jsonLine (result), c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    ReleasePreviews, ReleasePreviewReplies,
    ::testing::Values (
        ReleasePreviewCase { "everythingAllowed", 200, previewReply (allAllowed),
                      R"({"access": {"discover": true, "dirovi_zoda": true, "voices": true, "show_previews": true}, "features": ["f"], )"
                      R"("documents": {"discover": {"d": 1}, "dirovi-zoda": {"z": 2}}})" },
        ReleasePreviewCase { "previewsHidden", 200,
                      previewReply (R"({"discover": true, "dirovi_zoda": true, "voices": true, "show_previews": false})"),
                      R"({"access": {"discover": true, "dirovi_zoda": true, "voices": true, "show_previews": false}, "documents": {}})" },
        ReleasePreviewCase { "noDiscover", 200, previewReply (R"({"discover": false, "dirovi_zoda": true, "voices": false, "show_previews": true})"),
                      R"({"access": {"discover": false, "dirovi_zoda": true, "voices": false, "show_previews": true}, )"
                      R"("documents": {"dirovi-zoda": {"z": 2}}})" },
        ReleasePreviewCase { "documentOfTheWrongType", 200,
                      R"({"status": "success", "access": )" + juce::String (allAllowed) + R"(, "documents": {"discover": "d"}, "features": {}})",
                      R"({"access": {"discover": true, "dirovi_zoda": true, "voices": true, "show_previews": true}, "documents": {}})" },
        ReleasePreviewCase { "flagAsNumber", 200, previewReply (R"({"discover": 1, "dirovi_zoda": true, "voices": true, "show_previews": true})"), "" },
        ReleasePreviewCase { "flagMissing", 200, previewReply (R"({"discover": true, "dirovi_zoda": true, "show_previews": true})"), "" },
        ReleasePreviewCase { "noAccess", 200, R"({"status": "success"})", "" },
        ReleasePreviewCase { "notSuccess", 200, R"({"status": "Success", "access": )" + juce::String (allAllowed) + "}", "" },
        ReleasePreviewCase { "serverError", 500, previewReply (allAllowed), "" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

class ReleasePreviewRequests : public ::testing::Test
{
protected:
    void ask (const juce::var& showPreviews, const juce::String& requestId = "req-1")
    {
        requestReleasePreviews (CataloguePageHarness::token, showPreviews,
                                deliverReleasePreviews (h.editor, requestId, "doc-1", CataloguePageHarness::token));
    }

    CataloguePageHarness h;
};

TEST_F (ReleasePreviewRequests, SendTheTokenAndAChoiceOnlyWhenGiven)
{
    h.service.on ("POST", "/user/previews", test::FakeReply::text (previewReply (allAllowed).toStdString(), 200, "application/json"));

    ask ({});
    ASSERT_TRUE (test::backgroundWorkSettled());
    EXPECT_EQ (h.service.lastRequest().body, R"({"access_token": "token-a"})");
    EXPECT_EQ (h.service.lastRequest().header ("Content-Type"), "application/json");

    ask (false, "req-2");
    ASSERT_TRUE (test::backgroundWorkSettled());
    EXPECT_EQ (h.service.lastRequest().body, R"({"access_token": "token-a", "show_previews": false})");

    const auto replies = h.modelDisplayReplies();
    ASSERT_EQ (replies.size(), 2u);
    EXPECT_EQ (replies[1]["requestId"].toString(), "req-2");
    EXPECT_EQ (jsonLine (replies[1]["page"]["documents"]), R"({"discover": {"d": 1}, "dirovi-zoda": {"z": 2}})");
}

TEST_F (ReleasePreviewRequests, ABadFlagGivesThePageANullPageWithTheError)
{
    h.service.on ("POST", "/user/previews",
                  test::FakeReply::text (previewReply (R"({"discover": 1, "dirovi_zoda": true, "voices": true, "show_previews": true})").toStdString(),
                                         200, "application/json"));
    ask ({});
    ASSERT_TRUE (test::backgroundWorkSettled());

    const auto replies = h.modelDisplayReplies();
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_TRUE (replies[0]["page"].isVoid());
    EXPECT_EQ (replies[0]["error"].toString(), "Your voice library could not load. Try again when you are connected.");
}

TEST_F (ReleasePreviewRequests, AReplyAfterSignOutIsDropped)
{
    h.service.on ("POST", "/user/previews",
                  test::FakeReply::text (previewReply (allAllowed).toStdString(), 200, "application/json").withDelay (200));
    ask ({});
    ASSERT_TRUE (h.service.waitForRequests (1));
    h.editor.signIn ({});

    ASSERT_TRUE (test::backgroundWorkSettled());
    EXPECT_TRUE (h.modelDisplayReplies().empty());
}

TEST (ReleasePreviewRequestChecks, ATextChoiceOrNoTokenAnswersVoidWithoutARequest)
{
    for (const auto& [token, choice] : { std::pair<juce::String, juce::var> { "token", "yes" }, { "token", 1 }, { "", juce::var() } })
    {
        auto answers = 0;
        requestReleasePreviews (token, choice, [&answers] (const juce::var& result)
        {
            ++answers;
            EXPECT_TRUE (result.isVoid());
        }, [] (const juce::String&, const juce::String&, WorkspaceModelDisplay::Completion) { FAIL() << "no request"; });
        EXPECT_EQ (answers, 1);
    }
}
} // namespace
} // namespace teqo
