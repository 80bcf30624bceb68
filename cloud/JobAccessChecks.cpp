#include "cloud/JobAccessChecks.h"

#include "service/ServiceConfig.h"
#include "utilities/CheckedNumbers.h"
#include "workspace/CleanupSettings.h"
#include "workspace/ProcessingQuality.h"
#include "workspace/QualityAccess.h"
#include "workspace/RecipePrices.h"
#include "workspace/RecipeValues.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace teqo
{
namespace
{
constexpr int checkTimeoutMs = 10000;
// A clip may run this much past a high-quality limit: the WAV's length in whole samples
// rarely lands exactly on the limit.
constexpr double limitToleranceSeconds = 0.001;

int schemaVersion (const juce::var& reply)
{
    return checkedInt (reply["schema_version"]).value_or (0);
}

JobHttpReply sendCheck (const JobRequestFunction& send, const juce::String& path, const juce::String& headerLines)
{
    return send (JobTarget { serviceApiUrl (path), {} }, "GET", headerLines, checkTimeoutMs);
}

juce::String bearerLine (const juce::String& accessToken)
{
    return "Authorization: Bearer " + accessToken + "\r\n";
}

// The clip's length in seconds, or a negative number when the WAV cannot be read.
double wavDurationSeconds (const juce::MemoryBlock& wav)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (wav, false), true));

    if (reader == nullptr || reader->sampleRate <= 0.0)
        return -1.0;

    return (double) reader->lengthInSamples / reader->sampleRate;
}

bool highQualityPasses (int status, const juce::var& reply, const juce::var& selection, const juce::MemoryBlock& wav)
{
    if (status != 200 || ! processingQualityAllowed (reply, selection))
        return false;

    const auto limit = processingQualityLimit (reply, selection, -1);
    const auto duration = wavDurationSeconds (wav);

    if (limit == 0 || ! std::isfinite (duration) || duration <= 0.0)
        return false;

    return limit < 0 || duration <= limit + limitToleranceSeconds;
}

bool pricePasses (const juce::var& sourceCleanup, const juce::var& selection)
{
    const auto quote = recordedVocalQuote (selection["recordedVocalQuote"]);
    return quote.isObject() && multiLineJson (quote) == multiLineJson (recordedVocalRate (sourceCleanup, selection));
}

bool availabilityPasses (int status, const juce::var& reply, const juce::var& sourceCleanup, const juce::var& selection)
{
    if (status != 200 || schemaVersion (reply) != 1)
        return false;

    if (sourceCleanupProcess (selection) == "choir" && ! recipe::isTrue (reply["choir"]))
        return false;

    return recordedVocalProcessingAllowed (sourceCleanup, selection);
}
} // namespace

juce::String multiLineJson (const juce::var& value)
{
    return juce::JSON::toString (value, false, 15);
}

juce::var diroviZodaProcessingProof (const juce::var& reply, const juce::String& deviceToken)
{
    const auto session = reply["active_session"];

    if (schemaVersion (reply) != 1 || ! recipe::isTrue (reply["enabled"]) || ! recipe::isTrue (session["owned"]))
        return {};

    const auto sessionId = session["id"];

    if (juce::Uuid (sessionId.toString()).isNull() || deviceToken.isEmpty())
        return {};

    auto proof = juce::DynamicObject::Ptr (new juce::DynamicObject());
    proof->setProperty ("session_id", sessionId);
    proof->setProperty ("device_token", deviceToken);
    return juce::var (proof.get());
}

juce::Result checkDiroviZoda (const JobRequestFunction& send,
                              const juce::String& accessToken,
                              const juce::String& deviceToken,
                              juce::DynamicObject& jobMetadata)
{
    const auto reply = sendCheck (send, "/v1/dirovi-zoda",
                                  bearerLine (accessToken) + serviceHeader::deviceToken + ": " + deviceToken + "\r\n");

    if (reply.status == 404 || reply.status == 405 || reply.status == 501)
        return juce::Result::ok();

    const auto body = reply.json();

    if (reply.status != 200 || schemaVersion (body) != 1)
        return juce::Result::fail (accessCheckText::diroviZoda);

    if (auto proof = diroviZodaProcessingProof (body, deviceToken); proof.isObject())
        jobMetadata.setProperty ("dirovi_zoda", proof);

    return juce::Result::ok();
}

bool processingAccessNeeded (const juce::var& selection)
{
    return processingQuality (selection) == "hq"
        || sourceCleanupProcess (selection) == "choir"
        || cleanOnly (selection)
        || vocalEnhance (selection)
        || sourceCleanupActive (selection["sourceCleanup"]);
}

juce::Result checkProcessingAccess (const JobRequestFunction& send,
                                    const juce::String& accessToken,
                                    const juce::var& selection,
                                    const juce::MemoryBlock& wav)
{
    if (! processingAccessNeeded (selection))
        return juce::Result::ok();

    const auto reply = sendCheck (send, "/v1/processing-access", bearerLine (accessToken));
    const auto body = reply.json();
    const auto sourceCleanup = body["source_cleanup"];

    if (processingQuality (selection) == "hq" && ! highQualityPasses (reply.status, body, selection, wav))
        return juce::Result::fail (accessCheckText::highQuality);

    if ((cleanOnly (selection) || vocalEnhance (selection)) && ! pricePasses (sourceCleanup, selection))
        return juce::Result::fail (accessCheckText::price);

    if (! availabilityPasses (reply.status, body, sourceCleanup, selection))
        return juce::Result::fail (accessCheckText::unavailable);

    return juce::Result::ok();
}
} // namespace teqo
