#include "account/DiroviZodaStatus.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <string>

namespace teqo
{
namespace
{
const std::string token64 (64, 'a');

struct StatusTokenCase
{
    const char* name;
    std::string bytes;
    bool valid;
};

class DiroviZodaTokenFile : public ::testing::TestWithParam<StatusTokenCase> {};

TEST_P (DiroviZodaTokenFile, HoldsExactly64LowerCaseHexadecimalCharacters)
{
    const auto& bytes = GetParam().bytes;
    EXPECT_EQ (diroviZodaDeviceTokenFromBytes (bytes.data(), bytes.size()).isNotEmpty(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P (
    Contents, DiroviZodaTokenFile,
    ::testing::Values (StatusTokenCase { "exact", token64, true },
                       StatusTokenCase { "withLineEnd", token64 + "\n", true },
                       StatusTokenCase { "surroundedBySpaces", "  " + token64 + "\r\n", true },
                       StatusTokenCase { "63Characters", std::string (63, 'a'), false },
                       StatusTokenCase { "65Characters", std::string (65, 'a'), false },
                       StatusTokenCase { "upperCase", std::string (64, 'A'), false },
                       StatusTokenCase { "letterAfterF", std::string (63, 'a') + "g", false },
                       StatusTokenCase { "nulInside", std::string (32, 'a') + std::string (1, '\0') + std::string (31, 'a'), false },
                       StatusTokenCase { "notAscii", token64 + "\xc3\xa9", false },
                       StatusTokenCase { "empty", "", false }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST (DiroviZodaCredentialFile, IsNamedByTheTrimmedLowerCaseUserName)
{
    const auto file = diroviZodaCredentialFile (" User@X ");
    EXPECT_EQ (file, diroviZodaCredentialFile ("user@x"));
    EXPECT_NE (file, diroviZodaCredentialFile ("user@y"));
    EXPECT_EQ (file.getParentDirectory().getFileName(), "processing-devices");
    EXPECT_EQ (file.getFileExtension(), ".token");
    // SHA-256 of "user@x".
    EXPECT_EQ (file.getFileNameWithoutExtension(), juce::SHA256 (juce::String ("user@x").toUTF8()).toHexString());
    EXPECT_EQ (diroviZodaLockName (file), "teqo-dirovi-zoda-" + file.getFileNameWithoutExtension());
}

juce::var status (const char* serverNow, const char* expiresAt)
{
    return juce::JSON::parse (juce::String (R"({"server_now": ")") + serverNow + R"(", "active_session": {"expires_at": ")" + expiresAt + R"("}})");
}

TEST (DiroviZodaRemaining, CountsTheServicesSpanLessTheLocalTimeSinceTheReply)
{
    const auto running = status ("2026-03-01T12:00:00Z", "2026-03-01T12:10:00Z");
    EXPECT_DOUBLE_EQ (diroviZodaRemaining (running, 1000.0, 121000.0), 480.0);
    EXPECT_DOUBLE_EQ (diroviZodaRemaining (running, 1000.0, 701000.0), 0.0);
    // A local clock that went back does not add time.
    EXPECT_DOUBLE_EQ (diroviZodaRemaining (running, 5000.0, 1000.0), 600.0);
    EXPECT_DOUBLE_EQ (diroviZodaRemaining (status ("2026-03-01T12:00:00Z", "2026-03-01T12:00:00Z"), 0.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ (diroviZodaRemaining (status ("2026-03-01T12:00:00Z", "2026-03-01T11:00:00Z"), 0.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ (diroviZodaRemaining (status ("noon", "2026-03-01T12:10:00Z"), 0.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ (diroviZodaRemaining (juce::JSON::parse (R"({"server_now": "2026-03-01T12:00:00Z"})"), 0.0, 0.0), 0.0);

    const auto season = juce::JSON::parse (R"({"server_now": "2026-03-01T12:00:00Z", "season": {"ends_at": "2026-03-01T13:00:00Z"}})");
    EXPECT_DOUBLE_EQ (diroviZodaRemaining (diroviZodaSeasonAsSession (season), 0.0, 0.0), 3600.0);
    EXPECT_TRUE (diroviZodaSeasonAsSession (running).isVoid());
}

TEST (DiroviZodaStatusReply, KeepsTheSeventeenKeysOfASchemaOneObjectWithStatus200)
{
    const auto reply = juce::JSON::parse (R"({"schema_version": 1, "balance": 5, "season": {"ends_at": "x"}, "secret": true, "rules": [1]})");
    EXPECT_EQ (juce::JSON::toString (normaliseDiroviZodaStatus (200, reply), true), R"({"schema_version": 1, "rules": [1], "balance": 5, "season": {"ends_at": "x"}})");
    EXPECT_TRUE (normaliseDiroviZodaStatus (201, reply).isVoid());
    EXPECT_TRUE (normaliseDiroviZodaStatus (200, juce::JSON::parse (R"({"schema_version": 2})")).isVoid());
    EXPECT_TRUE (normaliseDiroviZodaStatus (200, juce::JSON::parse (R"([1])")).isVoid());
    EXPECT_TRUE (normaliseDiroviZodaStatus (200, juce::JSON::parse (R"({"balance": 1})")).isVoid());
}

TEST (DiroviZodaStatusReply, MessageFollowsTheFirstMatchingRow)
{
    const auto errorReply = juce::JSON::parse (R"({"code": "not_a_known_code"})");
    const auto fallback = juce::String (diroviZodaMessage::unableToComplete);

    EXPECT_EQ (diroviZodaReplyMessage (true, false, 0, {}, false), "");
    EXPECT_EQ (diroviZodaReplyMessage (false, false, 404, errorReply, false), diroviZodaMessage::deviceNotSaved);
    EXPECT_EQ (diroviZodaReplyMessage (false, true, 405, errorReply, false), diroviZodaMessage::notAvailable);
    EXPECT_EQ (diroviZodaReplyMessage (false, true, 0, {}, true), diroviZodaMessage::enrollmentUnconfirmed);
    EXPECT_EQ (diroviZodaReplyMessage (false, true, 503, {}, false), diroviZodaMessage::refreshFailed);
    EXPECT_EQ (diroviZodaReplyMessage (false, true, 200, juce::JSON::parse (R"({"schema_version": 2})"), false), fallback);
    EXPECT_EQ (diroviZodaReplyMessage (false, true, 409, errorReply, false), fallback);
}

TEST (DiroviZodaStatusReply, BalanceCountsOnlyAJsonInteger)
{
    const auto balance = [] (const char* text) { return diroviZodaBalance (juce::JSON::parse (text)); };
    EXPECT_EQ (balance (R"({"balance": 42})"), std::optional<std::uint64_t> (42));
    EXPECT_EQ (balance (R"({"balance": -1})"), std::optional<std::uint64_t> (0));
    EXPECT_EQ (balance (R"({"balance": 12.5})"), std::nullopt);
    EXPECT_EQ (balance (R"({"balance": "12"})"), std::nullopt);
    EXPECT_EQ (balance (R"({})"), std::nullopt);
}

juce::var history (std::initializer_list<const char*> entries)
{
    juce::StringArray texts;
    for (const auto* entry : entries)
        texts.add (entry);
    return juce::JSON::parse ("[" + texts.joinIntoString (",") + "]");
}

constexpr auto reward1 = R"({"id": "11111111-1111-4111-8111-111111111111", "kind": "credits", "credits": 10})";
constexpr auto reward2 = R"({"id": "22222222-2222-4222-8222-222222222222", "kind": "unlimited", "credits": 0})";
constexpr auto reward3 = R"({"id": "33333333-3333-4333-8333-333333333333", "kind": "credits", "credits": 20})";
constexpr auto new50 = R"({"id": "44444444-4444-4444-8444-444444444444", "kind": "credits", "credits": 50})";
constexpr auto newOtherKind = R"({"id": "55555555-5555-4555-8555-555555555555", "kind": "session", "credits": 70})";
constexpr auto newNegative = R"({"id": "66666666-6666-4666-8666-666666666666", "kind": "credits", "credits": -5})";
constexpr auto nilId = R"({"id": "00000000-0000-0000-0000-000000000000", "kind": "credits", "credits": 90})";

TEST (CreditRewardFeedback, OnlyRewardsAfterTheFirstHistoryMakeOneNoticePerReply)
{
    CreditRewardFeedback feedback;
    int ids = 0;
    const auto newId = [&ids] { return "notice-" + juce::String (++ids); };

    feedback.foldHistory (history ({ reward1, reward2, reward3 }), newId);
    EXPECT_EQ (feedback.noticeCount(), 0);
    EXPECT_TRUE (feedback.isPrimed());

    feedback.foldHistory (history ({ reward1, new50, newOtherKind, newNegative, nilId }), newId);
    ASSERT_EQ (feedback.noticeCount(), 1);
    EXPECT_EQ (juce::JSON::toString (feedback.oldestNotice(), true), R"({"id": "notice-1", "amount": 50})");

    feedback.foldHistory (history ({ new50 }), newId);
    EXPECT_EQ (feedback.noticeCount(), 1) << "a repeated id adds nothing";

    feedback.foldHistory (history ({ R"({"id": "77777777-7777-4777-8777-777777777777", "kind": "credits", "credits": 5})" }), newId);
    ASSERT_EQ (feedback.noticeCount(), 2);

    feedback.acknowledge ("notice-2");
    EXPECT_EQ (feedback.noticeCount(), 2) << "the second notice's id removes nothing";
    feedback.acknowledge ("notice-1");
    EXPECT_EQ (feedback.oldestNotice()["id"].toString(), "notice-2");

    feedback.reset();
    EXPECT_FALSE (feedback.isPrimed());
    EXPECT_TRUE (feedback.oldestNotice().isVoid());
}

TEST (CreditRewardFeedback, AnEmptyHistoryPrimesAndNoArrayChangesNothing)
{
    CreditRewardFeedback feedback;
    feedback.foldHistory (juce::JSON::parse ("{}"), nullptr);
    EXPECT_FALSE (feedback.isPrimed());
    feedback.foldHistory (history ({}), nullptr);
    EXPECT_TRUE (feedback.isPrimed());
    feedback.foldHistory (history ({ new50 }), nullptr);
    EXPECT_EQ (feedback.oldestNotice()["id"].toString().length(), 32);
}
} // namespace
} // namespace teqo
