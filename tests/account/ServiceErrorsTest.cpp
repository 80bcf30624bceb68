#include "account/ServiceErrors.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

namespace teqo
{
namespace
{
using test::parsedUtf8Json;

const juce::String fallbackMessage { "Unable to complete this request. Please try again later." };
const juce::String supportMessage { "Please contact support@teqo.app for help signing in." };

juce::var replyWith (const juce::String& key, const juce::var& value)
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty (juce::Identifier (key), value);
    return juce::var (object.get());
}

struct MessageRow
{
    const char* from;
    const char* to;
};

const MessageRow serviceCodes[] = {
    { "harmony_failed", "Harmony creation failed. Please try again." },
    { "harmony_timeout", "Harmony creation timed out. Please try again." },
    { "voice_conversion_failed", "Voice transformation failed. Please try again." },
    { "voice_conversion_timeout", "Voice transformation timed out. Please try again." },
    { "processing_timeout", "Processing timed out. Please try again." },
    { "processing_failed", "Unable to process this audio. Please try again." },
    { "cancelled", "Job cancelled" },
    { "invalid_access_token", "Your session expired. Please sign in again." },
    { "insufficient_balance", "You need more credits to process this audio." },
    { "processing_price_changed", "The processing price changed. Review the new price before trying again." },
    { "processing_quality_unavailable", "High Quality is currently unavailable for these settings." },
    { "clone_required", "Your account does not have access to Clone." },
    { "clone_unavailable", "Clone is currently unavailable." },
    { "reference_expired", "This reference is no longer available. Upload it again before processing." },
    { "clone_consent_required", "Confirm your recording rights and the voice owner's consent before uploading a reference." },
    { "invalid_reference", "Choose a clean singing clip between 7 and 20 seconds." },
    { "premium_required", "This microphone requires the Microphone Pack." },
    { "dirovi_zoda_unavailable", "Dirovi Zoda is unavailable. Refresh and try again. Your earned sessions stay saved." },
    { "dirovi_zoda_active", "An unlimited session is already active on this account." },
    { "dirovi_zoda_expired", "Your unlimited session ended. Refresh Dirovi Zoda before processing with credits." },
    { "dirovi_zoda_device_mismatch", "This unlimited session belongs to another processing device." },
    { "dirovi_zoda_reward_missing", "This reward is unavailable. Refresh Dirovi Zoda." },
    { "too_many_jobs", "Wait for your current job to finish before trying again." },
    { "device_queue_full", "This device\xe2\x80\x99s processing queue is full. Wait for a job to finish or cancel a queued job." },
};

const MessageRow serverTexts[] = {
    { "HarmonyEngine error", "Harmony creation failed. Please try again." },
    { "serverside execution error", "Unable to process this audio. Please try again." },
    { "failed to make request", "Could not connect to TEQO. Check your connection and try again." },
    { "invalid access token, please relogin", "Your session expired. Please sign in again." },
    { "invalid access token", "Your session expired. Please sign in again." },
    { "Session expired", "Your session expired. Please sign in again." },
    { "invalid username or access token", "Your session expired. Please sign in again." },
    { "invalid username or password", "Invalid username or password" },
    { "username cannot contain the '@' symbol", "Choose a username, not an email address." },
    { "invalid user", "Please sign in again." },
    { "Invalid voice", "This voice is unavailable. Please choose another voice." },
    { "Insufficient balance, please deposit more credits.", "You need more credits to process this audio." },
    { "This option can only be used by premium users", "This microphone requires the Microphone Pack." },
    { "This account has been deleted and is no longer accessible", "This account has been deleted and is no longer accessible" },
    { "Login disabled for account, contact support@teqo.app", "Please contact support@teqo.app for help signing in." },
    { "Account disabled, contact support@teqo.app", "Please contact support@teqo.app for help signing in." },
};

const char* const ownMessages[] = {
    "Unable to complete this request. Please try again.",
    "Unable to process this audio. Please try again.",
    "Could not connect to TEQO. Check your connection and try again.",
    "High Quality access, limits or pricing changed. Review the quality setting.",
    "High Quality access or pricing changed. Review the quality setting.",
    "This processing mode is unavailable on this server. Refresh access before trying again.",
    "Use at least 3 characters for your username.",
    "Choose a username, not an email address.",
    "Invalid promo code",
    "You can only redeem one promo code per day",
    "Email verification is required for using promo codes",
    "This promo code has already been used",
    "Promo code redemption failed",
    "Your session expired. Please sign in again.",
    "Please sign in again.",
    "Harmony creation failed. Please try again.",
    "Harmony creation timed out. Please try again.",
    "Voice transformation failed. Please try again.",
    "Voice transformation timed out. Please try again.",
    "Processing timed out. Please try again.",
    "Job cancelled",
    "This voice is currently unavailable. Please choose another voice.",
    "This voice is unavailable. Please choose another voice.",
    "This voice has no microphone options.",
    "This microphone is unavailable for the selected voice.",
    "You need more credits to process this audio.",
    "This microphone requires the Microphone Pack.",
    "Too many active jobs. Wait for a job to finish.",
    "Invalid WAV audio",
    "Audio is too long",
    "Job not found",
    "Job result expired",
    "Job audio expired. Upload it again.",
    "Unable to start processing. Please try again.",
    "Unable to check processing. Please try again.",
    "Unable to read the saved voice/harmony selection. Please select the voice again.",
    "Unable to open checkout. Please try again.",
    "Could not verify Dirovi Zoda. Refresh before processing.",
    "Unlimited processing is unavailable. Refresh Dirovi Zoda before trying again.",
    "Refresh Dirovi Zoda before processing.",
    "Choir is currently unavailable. Please try again later.",
    "A choir voice is unavailable. Choose the choir again.",
    "Choose compatible voices for this choir.",
    "Choose a microphone supported by every choir voice.",
    "A microphone is unavailable for this choir.",
    "Choose the choir microphone again.",
    "Use a recording up to 90 seconds long.",
    "A mixed choir needs both men's and women's voices.",
    "Please contact support@teqo.app for help signing in.",
};

TEST (ServiceErrorsTest, EveryServiceCodeGivesItsMessageUnderEitherKey)
{
    for (const auto& row : serviceCodes)
    {
        const auto expected = juce::String::fromUTF8 (row.to);
        EXPECT_EQ (publicErrorMessage (replyWith ("code", row.from), fallbackMessage), expected) << row.from;
        EXPECT_EQ (publicErrorMessage (replyWith ("error_code", row.from), fallbackMessage), expected) << row.from;
    }
}

TEST (ServiceErrorsTest, EveryKnownServerTextGivesItsMessageInAnyLetterCase)
{
    for (const auto& row : serverTexts)
    {
        const juce::String text (row.from);
        for (const auto& variant : { text, text.toUpperCase(), text.toLowerCase() })
        {
            EXPECT_EQ (publicMessage (variant, fallbackMessage), row.to) << variant;
            EXPECT_EQ (publicErrorMessage (replyWith ("message", variant), fallbackMessage), row.to) << variant;
            EXPECT_EQ (publicErrorMessage (replyWith ("error_message", variant), fallbackMessage), row.to) << variant;
        }
    }
}

TEST (ServiceErrorsTest, OwnMessagesPassUnchangedOnlyInTheirExactCase)
{
    for (const auto* own : ownMessages)
    {
        const juce::String text (own);
        EXPECT_EQ (publicMessage (text, fallbackMessage), text);
        if (text.toLowerCase() != text)
        {
            EXPECT_EQ (publicMessage (text.toLowerCase(), fallbackMessage), fallbackMessage) << text;
        }
    }
}

TEST (ServiceErrorsTest, EveryMessageSurvivesASecondPass)
{
    for (const auto& row : serverTexts)
    {
        const auto once = publicMessage (row.from, fallbackMessage);
        EXPECT_EQ (publicMessage (once, fallbackMessage), once) << row.from;
    }
    for (const auto* own : ownMessages)
        EXPECT_EQ (publicMessage (publicMessage (own, fallbackMessage), fallbackMessage), juce::String (own));
}

TEST (ServiceErrorsTest, CodeMessagesThatAreNotOwnMessagesDoNotPassAsText)
{
    EXPECT_EQ (publicMessage ("Clone is currently unavailable.", fallbackMessage), fallbackMessage);
    EXPECT_EQ (publicMessage ("Wait for your current job to finish before trying again.", fallbackMessage), fallbackMessage);
}

TEST (ServiceErrorsTest, RepliesOutsideTheTablesGiveTheFallback)
{
    struct Case
    {
        const char* name;
        juce::var reply;
        juce::String expected;
    };
    const Case cases[] = {
        { "error_code only", parsedUtf8Json (R"({"error_code":"too_many_jobs"})"), "Wait for your current job to finish before trying again." },
        { "empty code hides error_code", parsedUtf8Json (R"({"code":"","error_code":"insufficient_balance"})"), fallbackMessage },
        { "null code hides error_code", parsedUtf8Json (R"({"code":null,"error_code":"insufficient_balance"})"), fallbackMessage },
        { "code letter case counts", parsedUtf8Json (R"({"code":"Cancelled"})"), fallbackMessage },
        { "code beats message", parsedUtf8Json (R"({"code":"cancelled","message":"invalid user"})"), "Job cancelled" },
        { "unknown code, known text", parsedUtf8Json (R"({"code":"nope","message":"INVALID ACCESS TOKEN"})"), "Your session expired. Please sign in again." },
        { "empty message hides error_message", parsedUtf8Json (R"({"message":"","error_message":"Session expired"})"), fallbackMessage },
        { "unknown server text", parsedUtf8Json (R"({"message":"Internal error at db.cluster-7: timeout"})"), fallbackMessage },
        { "numeric code", parsedUtf8Json (R"({"code":429})"), fallbackMessage },
        { "boolean code", parsedUtf8Json (R"({"code":true,"message":"Job not found"})"), "Job not found" },
        { "numeric message", parsedUtf8Json (R"({"message":404})"), fallbackMessage },
        { "object message", parsedUtf8Json (R"({"message":{"text":"invalid user"}})"), fallbackMessage },
        { "array message", parsedUtf8Json (R"({"message":["invalid user"]})"), fallbackMessage },
        { "empty object", parsedUtf8Json ("{}"), fallbackMessage },
        { "void", juce::var(), fallbackMessage },
        { "text", juce::var ("invalid user"), fallbackMessage },
        { "array", parsedUtf8Json (R"(["cancelled"])"), fallbackMessage },
        { "number", juce::var (401), fallbackMessage },
    };

    for (const auto& c : cases)
        EXPECT_EQ (publicErrorMessage (c.reply, fallbackMessage), c.expected) << c.name;
}

TEST (ServiceErrorsTest, TextsMatchOnlyWhole)
{
    const char* const near[] = {
        " invalid access token", "invalid access token.", "invalid access", "invalid access token ",
        "Job cancelled.", "JOB CANCELLED", "job cancelled", "", "Login disabled for account, contact someone@else.org",
    };
    for (const auto* text : near)
        EXPECT_EQ (publicMessage (text, fallbackMessage), fallbackMessage) << text;

    EXPECT_EQ (publicMessage ("Job cancelled", fallbackMessage), "Job cancelled");
    EXPECT_EQ (publicMessage ("InVaLiD uSeRnAmE oR pAsSwOrD", fallbackMessage), "Invalid username or password");
}

TEST (ServiceErrorsTest, FallbackIsReturnedUnchangedEvenWhenEmpty)
{
    EXPECT_EQ (publicMessage ("something unknown", {}), juce::String());
    EXPECT_EQ (publicErrorMessage ({}, {}), juce::String());
    EXPECT_EQ (publicMessage ({}, "Your own words."), "Your own words.");
}

TEST (ServiceErrorsTest, SupportAddressCompletesTheSupportMessage)
{
    EXPECT_EQ (publicMessage ("account disabled, contact SUPPORT@TEQO.APP", fallbackMessage), supportMessage);
    EXPECT_EQ (publicMessage (supportMessage, fallbackMessage), supportMessage);
}
} // namespace
} // namespace teqo
