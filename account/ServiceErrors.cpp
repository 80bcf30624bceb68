#include "account/ServiceErrors.h"

#include "service/ServiceConfig.h"

#include <array>
#include <utility>

namespace teqo
{
namespace
{
using Pair = std::pair<const char*, const char*>;

constexpr std::array<Pair, 24> serviceErrorCodes { {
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
} };

// Marks the entries completed with the support address at run time.
constexpr const char* supportMessageMarker = "\x01support";

constexpr std::array<Pair, 16> copy { {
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
    { "Login disabled for account, contact \x01support", supportMessageMarker },
    { "Account disabled, contact \x01support", supportMessageMarker },
} };

constexpr std::array<const char*, 49> ownMessages { {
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
    supportMessageMarker,
} };

juce::String supportMessage()
{
    return "Please contact " + serviceSupportEmail() + " for help signing in.";
}

// The table text with the support address filled in.
juce::String expand (const char* text)
{
    if (juce::String (text) == supportMessageMarker)
        return supportMessage();
    return juce::String::fromUTF8 (text).replace ("\x01support", serviceSupportEmail());
}

// "primary" when the object has it (whatever its value), else "secondary", as text; the empty
// text for a reply that is no object.
juce::String readField (const juce::var& reply, const juce::Identifier& primary, const juce::Identifier& secondary)
{
    const auto* object = reply.getDynamicObject();
    if (object == nullptr)
        return {};
    if (object->hasProperty (primary))
        return object->getProperty (primary).toString();
    return object->getProperty (secondary).toString();
}
} // namespace

juce::String publicErrorMessage (const juce::var& reply, const juce::String& fallback)
{
    const auto code = readField (reply, "code", "error_code");
    if (code.isNotEmpty())
        for (const auto& [known, message] : serviceErrorCodes)
            if (code == known)
                return juce::String::fromUTF8 (message);

    return publicMessage (readField (reply, "message", "error_message"), fallback);
}

juce::String publicMessage (const juce::String& text, const juce::String& fallback)
{
    if (text.isEmpty())
        return fallback;

    const auto upper = text.toUpperCase();
    for (const auto& [serverText, message] : copy)
        if (upper == expand (serverText).toUpperCase())
            return expand (message);

    for (const auto* own : ownMessages)
        if (text == expand (own))
            return text;

    return fallback;
}
} // namespace teqo
