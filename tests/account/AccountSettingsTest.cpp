#include "account/AccountSettings.h"

#include "account/AccountReplies.h"
#include "account/AccountSession.h"
#include "tests/account/AccountTestSupport.h"
#include "tests/support/TestText.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace teqo
{
namespace
{
using test::FakeReply;

using test::jsonLine;
using test::parsedJson;
using test::tokenA;

juce::String settingsPhotoText (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (juce::Colours::teal);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    return "data:image/png;base64," + juce::Base64::toBase64 (png.getData(), png.getDataSize());
}

juce::var saveRequest (const juce::var& artistName, const juce::var& photo, const juce::var& requestId)
{
    auto* request = new juce::DynamicObject();
    request->setProperty ("artistName", artistName);
    request->setProperty ("photo", photo);
    request->setProperty ("requestId", requestId);
    return juce::var (request);
}

FakeReply profileReply (const juce::String& artistName = "Ada", const juce::String& extra = {})
{
    return FakeReply::text ((R"({"status": "success", "artist_name": )" + juce::JSON::toString (artistName) + R"(, "photo": "")" + extra + "}")
                                .toStdString(),
                            200, "application/json");
}

class AccountSettingsTest : public ::testing::Test, public test::AccountBench
{
public:
    AccountSettingsTest()
    {
        editor->refreshOnLoggedInUi = false;
        acceptWorkspaceLogin (*editor, "ada", tokenA, "u-1");
        service.on ("POST", "/user/profile", profileReply());
        service.on ("POST", "/user/profile/save", profileReply());
    }

    AccountProfileCache& profile() { return state().profile; }
    AudioRecoveryCache& recovery() { return state().audioRecovery; }

    void readProfile()
    {
        requestAccountProfile (*editor, false, {});
        test::settleBackgroundWork();
    }

    void save (const juce::var& request)
    {
        requestAccountProfile (*editor, true, request);
        test::settleBackgroundWork();
    }

    void setRecovery (const juce::var& request)
    {
        requestAudioRecovery (*editor, true, request);
        test::settleBackgroundWork();
    }
};

//==============================================================================
TEST_F (AccountSettingsTest, AReadFillsTheProfileForThePage)
{
    service.on ("POST", "/user/profile",
                profileReply (" Ada ", R"(, "generated_username": true, "audio_recovery": {"enabled": true, "eligible": true, "revision": 3}})"));
    requestAccountProfile (*editor, false, {});
    EXPECT_TRUE (profile().busy);
    test::settleBackgroundWork();

    EXPECT_EQ (jsonLine (profile().data), R"({"generatedUsername": true, "artistName": "Ada", "photo": "", "affiliateAccess": false, )"
                                      R"("audioRecovery": {"enabled": true, "eligible": true, "available": false, "revision": 3}})");
    EXPECT_EQ (jsonLine (accountProfileState (state())),
               R"({"generatedUsername": true, "artistName": "Ada", "photo": "", "affiliateAccess": false, )"
               R"("audioRecovery": {"enabled": true, "eligible": true, "available": false, "revision": 3}, )"
               R"("loaded": true, "busy": false, "saving": false, "preview": false, "message": "", "savedRequest": ""})");
    EXPECT_EQ (editor->publishes, 2) << "when it starts and when it lands";

    const auto sent = service.lastRequest();
    EXPECT_EQ (sent.header ("Cache-Control"), "no-store");
    EXPECT_EQ (sent.header ("Content-Type"), "application/json");
    EXPECT_EQ (jsonLine (sent.json()), R"({"access_token": "token-a"})");
}

TEST_F (AccountSettingsTest, ASaveTheServiceCouldNotTakeIsRefusedUnsent)
{
    readProfile();
    const auto fine = settingsPhotoText (128, 128);
    const struct
    {
        const char* name;
        juce::var request;
    } cases[] = {
        { "request id of 97 characters", saveRequest ("Ada", "", juce::String::repeatedString ("a", 97)) },
        { "request id with a full stop", saveRequest ("Ada", "", "r.1") },
        { "empty request id", saveRequest ("Ada", "", "") },
        { "artist name with a tab", saveRequest ("A\tda", "", "r-1") },
        { "artist name not a text", saveRequest (3, "", "r-1") },
        { "photo of 128 x 127", saveRequest ("Ada", settingsPhotoText (128, 127), "r-1") },
        { "photo of another media type", saveRequest ("Ada", fine.replace ("image/png", "image/jpeg"), "r-1") },
    };

    for (const auto& c : cases)
    {
        const auto sent = service.requestCount();
        profile().message.clear();
        save (c.request);

        EXPECT_EQ (profile().message, accountSettingsMessage::profileRefused) << c.name;
        EXPECT_EQ (service.requestCount(), sent) << c.name;
    }

    // Before any profile was read nothing is saved either.
    resetAccountProfile (state(), "other");
    save (saveRequest ("Ada", fine, "r-1"));
    EXPECT_EQ (profile().message, accountSettingsMessage::profileRefused);
}

TEST_F (AccountSettingsTest, ASaveSendsTheTrimmedNameAndThePhotoAndNamesItsRequest)
{
    readProfile();
    const auto photo = settingsPhotoText (128, 128);
    save (saveRequest (" Ada Mae ", photo, "save_1-A"));

    const auto sent = service.lastRequest();
    EXPECT_EQ (sent.path, "/user/profile/save");
    EXPECT_EQ (sent.json()["artist_name"].toString(), "Ada Mae");
    EXPECT_EQ (sent.json()["photo"].toString(), photo);
    EXPECT_EQ (profile().savedRequest, "save_1-A");
    EXPECT_FALSE (profile().saving);

    save (saveRequest ("", "", "r-2"));
    EXPECT_EQ (jsonLine (service.lastRequest().json()), R"({"access_token": "token-a", "artist_name": "", "photo": ""})");
}

TEST_F (AccountSettingsTest, AFailedRequestSaysWhyByStatus)
{
    const struct
    {
        const char* name;
        FakeReply reply;
        bool save;
        const char* message;
    } cases[] = {
        { "not found", FakeReply::json ({}, 404), true, accountSettingsMessage::profileUnavailable },
        { "method not allowed", FakeReply::json ({}, 405), false, accountSettingsMessage::profileUnavailable },
        { "signed out by the service", FakeReply::json ({}, 401), true, accountSettingsMessage::profileSignInAgain },
        { "server error on a save", FakeReply::json ({}, 500), true, accountSettingsMessage::profileNotSaved },
        { "artist name with a tab", profileReply ("A\tda"), false, accountSettingsMessage::profileNotLoaded },
        { "artist name of 81 characters", profileReply (juce::String::repeatedString ("a", 81)), false, accountSettingsMessage::profileNotLoaded },
        { "status not success", FakeReply::json (parsedJson (R"({"status": "failed", "artist_name": "A", "photo": ""})")), false,
          accountSettingsMessage::profileNotLoaded },
    };

    readProfile();
    const auto loaded = profile().data;

    for (const auto& c : cases)
    {
        service.on ("POST", c.save ? "/user/profile/save" : "/user/profile", c.reply);
        c.save ? save (saveRequest ("Ada", "", "r-1")) : readProfile();

        EXPECT_EQ (profile().message, c.message) << c.name;
        EXPECT_FALSE (profile().busy) << c.name;
        EXPECT_EQ (jsonLine (profile().data), jsonLine (loaded)) << c.name;
    }
}

TEST_F (AccountSettingsTest, OfflineASaveSaysSoAndAReadWaits)
{
    processor->noteServiceConnection (false);

    readProfile();
    EXPECT_TRUE (profile().message.isEmpty());
    EXPECT_EQ (editor->publishes, 0);

    save (saveRequest ("Ada", "", "r-1"));
    EXPECT_EQ (profile().message, accountSettingsMessage::profileReconnect);
    EXPECT_EQ (editor->publishes, 1);
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (AccountSettingsTest, ASecondReadWhileBusyAndAReplyAfterSignOutChangeNothing)
{
    service.on ("POST", "/user/profile", profileReply().withDelay (200));
    requestAccountProfile (*editor, false, {});
    requestAccountProfile (*editor, false, {});
    doLogout (*editor);
    test::settleBackgroundWork();

    EXPECT_EQ (requestsTo ("POST", "/user/profile"), 1u);
    EXPECT_TRUE (profile().data.isVoid());
    EXPECT_FALSE (profile().busy);
}

//==============================================================================
struct RecoveryCase
{
    const char* name;
    const char* description;
    const char* expected;
};

void PrintTo (const RecoveryCase& row, std::ostream* out)
{
    *out << row.name;
}

class AudioRecoveryDescriptions : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P (AudioRecoveryDescriptions, NormaliseToWhatThePageShows)
{
    EXPECT_EQ (jsonLine (audioRecoveryPublic (parsedJson (GetParam().description))), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (
    Settings, AudioRecoveryDescriptions,
    ::testing::Values (
        RecoveryCase { "minimal", R"({"enabled": true, "eligible": false})",
                       R"({"enabled": true, "eligible": false, "available": false, "revision": 0})" },
        RecoveryCase { "everything", R"({"enabled": false, "eligible": true, "available": true, "revision": 9, "used_bytes": 0, )"
                                     R"("reserved_bytes": 9007199254740991, "limit_bytes": 5, "available_bytes": 4, "next_expiry": "2030-01-02T03:04:05Z"})",
                       R"({"enabled": false, "eligible": true, "available": true, "revision": 9, "used_bytes": 0, )"
                       R"("reserved_bytes": 9007199254740991, "limit_bytes": 5, "available_bytes": 4, "next_expiry": "2030-01-02T03:04:05Z"})" },
        RecoveryCase { "countsOutOfRangeOrNotWhole", R"({"enabled": true, "eligible": true, "used_bytes": -1, )"
                                                     R"("reserved_bytes": 9007199254740992, "limit_bytes": 1.5, "available_bytes": "4"})",
                       R"({"enabled": true, "eligible": true, "available": false, "revision": 0})" },
        RecoveryCase { "expiryOf41Characters", R"({"enabled": true, "eligible": true, "next_expiry": "2030-01-02T03:04:05.00000000000000000000Z"})",
                       R"({"enabled": true, "eligible": true, "available": false, "revision": 0})" },
        RecoveryCase { "expiryNotATime", R"({"enabled": true, "eligible": true, "next_expiry": "soon"})",
                       R"({"enabled": true, "eligible": true, "available": false, "revision": 0})" },
        RecoveryCase { "hugeRevision", R"({"enabled": true, "eligible": true, "revision": 1e300})",
                       R"({"enabled": true, "eligible": true, "available": false, "revision": 0})" },
        RecoveryCase { "noEligible", R"({"enabled": true})", "null" },
        RecoveryCase { "enabledAsNumber", R"({"enabled": 1, "eligible": true})", "null" },
        RecoveryCase { "notAnObject", R"([true, true])", "null" }),
    [] (const auto& row) { return std::string (row.param.name); });

TEST_F (AccountSettingsTest, AChangeIsSentWithTheRevisionAndItsAnswerKept)
{
    service.on ("PATCH", "/v1/account/audio-recovery",
                FakeReply::json (parsedJson (R"({"audio_recovery": {"enabled": true, "eligible": true, "revision": 5}})")));

    setRecovery (parsedJson (R"({"enabled": true, "expectedRevision": 4})"));

    const auto sent = service.lastRequest();
    EXPECT_EQ (sent.method, "PATCH");
    EXPECT_EQ (sent.header ("Authorization"), "Bearer token-a");
    EXPECT_EQ (jsonLine (sent.json()), R"({"enabled": true, "expected_revision": 4})");
    EXPECT_EQ (jsonLine (recovery().value), R"({"enabled": true, "eligible": true, "available": false, "revision": 5})");
    EXPECT_TRUE (recovery().message.isEmpty());
    EXPECT_EQ (jsonLine (audioRecoveryState (state(), tokenA)),
               R"({"enabled": true, "eligible": true, "available": false, "revision": 5, "busy": false, "message": ""})");
    EXPECT_EQ (jsonLine (audioRecoveryState (state(), "other")), R"({"busy": false, "message": ""})");

    {
        const std::scoped_lock lock (processor->cloudJobLock);
        EXPECT_TRUE ((bool) processor->audioRecoverySetting["enabled"]) << "resumes and recoveries read it";
        EXPECT_EQ (processor->audioRecoverySettingToken, tokenA);
    }

    // A failure keeps the value and says why through the error vocabulary.
    service.on ("PATCH", "/v1/account/audio-recovery", FakeReply::json (parsedJson (R"({"audio_recovery": {"enabled": false}})")));
    setRecovery (parsedJson (R"({"enabled": false, "expectedRevision": 5})"));
    EXPECT_EQ (recovery().message, accountMessage::recoveryNotUpdated);
    EXPECT_TRUE ((bool) recovery().value["enabled"]);

    service.on ("PATCH", "/v1/account/audio-recovery", FakeReply::json (parsedJson (R"({"code": "too_many_jobs"})"), 409));
    setRecovery (parsedJson (R"({"enabled": false})"));
    EXPECT_EQ (recovery().message, "Wait for your current job to finish before trying again.");
    EXPECT_EQ (service.lastRequest().json()["expected_revision"].toString(), "0");
}

TEST_F (AccountSettingsTest, ARecoveryRequestRunsOnlyWhenItShould)
{
    service.on ("GET", "/v1/account/audio-recovery",
                FakeReply::json (parsedJson (R"({"audio_recovery": {"enabled": false, "eligible": true}})")).withDelay (200));

    // "enabled" must be a boolean.
    setRecovery (parsedJson (R"({"enabled": 1})"));
    setRecovery (parsedJson (R"({"enabled": "true"})"));
    EXPECT_EQ (service.requestCount(), 0u);

    // One request per account at a time; another account's starts at once on an emptied cache.
    requestAudioRecovery (*editor, false, {});
    requestAudioRecovery (*editor, false, {});
    EXPECT_EQ (recovery().key, tokenA);
    editor->refreshOnLoggedInUi = false;
    acceptWorkspaceLogin (*editor, "bob", "token-b", "u-2");
    recovery().value = parsedJson (R"({"enabled": true})");
    requestAudioRecovery (*editor, false, {});
    EXPECT_EQ (recovery().key, "token-b");
    EXPECT_TRUE (recovery().value.isVoid());
    test::settleBackgroundWork();

    const auto reads = service.requests();
    ASSERT_EQ (reads.size(), 2u);
    EXPECT_NE (reads[0].header ("Authorization"), reads[1].header ("Authorization")) << "one read per account";
    EXPECT_FALSE ((bool) recovery().value["enabled"]);

    // After sign-out a late answer is dropped and the setting kept.
    requestAudioRecovery (*editor, false, {});
    doLogout (*editor);
    const auto kept = jsonLine (recovery().value);
    test::settleBackgroundWork();
    EXPECT_EQ (jsonLine (recovery().value), kept);
    EXPECT_TRUE (recovery().busy) << "only a current answer ends the request";

    // Offline nothing is asked.
    processor->noteServiceConnection (false);
    acceptWorkspaceLogin (*editor, "ada", tokenA, "u-1");
    processor->noteServiceConnection (false);
    const auto before = service.requestCount();
    requestAudioRecovery (*editor, false, {});
    test::settleBackgroundWork();
    EXPECT_EQ (service.requestCount(), before);
}
} // namespace
} // namespace teqo
