#include "cloud/JobRequestPreparation.h"

#include "cloud/JobAccessChecks.h"
#include "cloud/JobEventReports.h"
#include "cloud/JobMetadata.h"
#include "cloud/ProcessingDevice.h"
#include "service/ServiceConfig.h"
#include "utilities/BoundedParsing.h"
#include "utilities/CheckedNumbers.h"
#include "workspace/CleanupSettings.h"
#include "workspace/ModelReference.h"
#include "workspace/ProcessingQuality.h"

#include <juce_cryptography/juce_cryptography.h>

namespace teqo
{
namespace
{
constexpr int maxClipNameCharacters = 256;

juce::String sha256Hex (const void* data, size_t size)
{
    return juce::SHA256 (data, size).toHexString();
}

juce::String sha256Hex (const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    return sha256Hex (utf8.getAddress(), utf8.sizeInBytes() - 1);
}

juce::var newObject()
{
    return juce::var (new juce::DynamicObject());
}

// The client context up to "choir_preset"; "request_id" follows once the identity is known.
juce::var clientContext (const JobRequestProcessor::ClipContext& clip,
                         const std::optional<VocalPreviewAttribution>& preview,
                         const juce::var& selection,
                         const juce::var& jobMetadata,
                         const juce::MemoryBlock& wav,
                         const juce::String& settingsText)
{
    auto context = newObject();
    auto* object = context.getDynamicObject();
    object->setProperty ("clip_id", clip.clipId);
    object->setProperty ("clip_name", clip.clipRecord["name"].toString().substring (0, maxClipNameCharacters));
    object->setProperty ("clip_duration", clip.clipRecord.hasProperty ("duration") ? clip.clipRecord["duration"] : juce::var (0.0));
    object->setProperty ("source_revision", sha256Hex (wav.getData(), wav.getSize()));
    object->setProperty ("settings_revision", sha256Hex (settingsText));

    auto activity = newObject();
    activity.getDynamicObject()->setProperty ("v", 1);
    activity.getDynamicObject()->setProperty ("surface", clip.standaloneProgram ? "standalone" : "plugin");

    if (const auto installation = creatorInstallationId (creatorInstallationFolder()); installation.isNotEmpty())
        activity.getDynamicObject()->setProperty ("installation_id", installation);

    object->setProperty ("product_activity", activity);

    if (const auto reference = modelReference (selection["modelReference"]); reference.isObject())
        object->setProperty ("model_reference", reference);

    if (preview.has_value() && preview->previewId.isNotEmpty() && vocalPreviewApplies (jobMetadata["operations"], *preview))
        object->setProperty ("preview_id", preview->previewId);

    if (const auto choir = selection["choir"]; choir.isObject())
    {
        object->setProperty ("choir_octaves", choir.hasProperty ("octaves") ? choir["octaves"] : juce::var ("auto"));
        object->setProperty ("choir_preset", choir.hasProperty ("preset") ? choir["preset"] : juce::var ("custom"));
    }

    return context;
}

JobTarget uploadTarget (JobRequestServices& services, const juce::String& path, const juce::MemoryBlock& audio,
                        bool flac, const juce::String& metadataText)
{
    return JobTarget { serviceApiUrl (path), services.uploadForm (audio, flac, metadataText) };
}

bool isPriceChangeRefusal (const JobHttpReply& reply)
{
    return reply.status == 409 && reply.json()["code"].toString() == "processing_price_changed";
}
} // namespace

juce::String jobSettingsText (const juce::var& selection)
{
    auto settings = parseJson (multiLineJson (selection));

    if (auto* object = settings.getDynamicObject())
        for (const auto* secret : { "access_token", "dirovi_zoda", "_dirovi_zoda_device_token" })
            object->removeProperty (secret);

    return multiLineJson (settings);
}

juce::String jobRequestFingerprint (const juce::MemoryBlock& wav, const juce::String& settingsText)
{
    juce::MemoryBlock bytes (wav);
    const auto utf8 = settingsText.toUTF8();
    bytes.append (utf8.getAddress(), utf8.sizeInBytes() - 1);
    return sha256Hex (bytes.getData(), bytes.getSize());
}

bool vocalPreviewApplies (const juce::var& operations, const VocalPreviewAttribution& preview)
{
    const auto* list = operations.getArray();

    if (list == nullptr || list->size() != 1)
        return false;

    const auto& operation = list->getReference (0);

    return operation["type"].toString() == "voice_conversion"
        && operation["voice"].toString() == preview.voice
        && operation["microphone"].toString() == preview.microphone
        && checkedInt (operation["transpose"]) == preview.transpose;
}

bool jobIsAsyncOnly (const juce::var& selection, const juce::var& jobMetadata)
{
    return processingQuality (selection) == "hq"
        || cleanOnly (selection)
        || vocalEnhance (selection)
        || sourceCleanupActive (selection["sourceCleanup"])
        || selection["clone"].isObject()
        || jobMetadata["dirovi_zoda"].isObject()
        || selection["choir"].isObject()
        || selection["group"].isObject()
        || selection["harmonyStack"].isObject()
        || selection["cleanup"].isObject();
}

JobHttpReply requestNewJobAudio (const NewJobRequest& request, JobRequestProcessor& processor, JobRequestServices& services)
{
    auto selection = parseJson (request.settingsJson);
    const auto accessToken = selection["access_token"].toString();
    const auto deviceToken = selection["_dirovi_zoda_device_token"].toString();

    // The device token goes to the dirovi zoda check only; nothing below may see it.
    if (auto* object = selection.getDynamicObject())
        object->removeProperty ("_dirovi_zoda_device_token");

    auto metadata = asyncMetadataFromLegacySelection (selection);

    if (! metadata.isObject())
        return services.errorReply (jobRequestText::unreadableSelection);

    const auto settingsText = jobSettingsText (selection);
    const auto fingerprint = jobRequestFingerprint (request.wav, settingsText);

    if (const auto clip = processor.clipContext())
        metadata.getDynamicObject()->setProperty (
            "client_context",
            clientContext (*clip, processor.vocalPreviewAttribution(), selection, metadata, request.wav, settingsText));

    // A request for the same audio and settings as the saved job continues that job under the
    // same idempotency key instead of paying for a second one.
    JobHandle handle;
    auto flacTransport = false;
    auto repeated = false;

    if (const auto saved = processor.savedJob())
    {
        handle.fingerprint = fingerprint;

        if (saved->handle.fingerprint == fingerprint)
        {
            handle.jobId = saved->handle.jobId;
            handle.requestId = saved->handle.requestId;
            flacTransport = saved->flacTransport;
            repeated = handle.requestId.isNotEmpty();
        }
    }

    if (! repeated)
        flacTransport = services.negotiateFlacTransport (accessToken);

    if (handle.requestId.isEmpty())
        handle.requestId = juce::Uuid().toString();

    if (auto* context = metadata["client_context"].getDynamicObject())
        context->setProperty ("request_id", handle.requestId);

    juce::MemoryBlock flac;

    if (flacTransport && ! services.encodeFlac (request.wav, flac))
        return services.errorReply (jobRequestText::unpreparedRecording);

    processor.storeFlacTransport (flacTransport);

    if (handle.jobId.isEmpty())
    {
        const auto send = services.checkRequests();

        if (deviceToken.isNotEmpty())
            if (const auto result = checkDiroviZoda (send, accessToken, deviceToken, *metadata.getDynamicObject()); result.failed())
                return services.errorReply (result.getErrorMessage());

        if (! repeated)
            if (const auto result = checkProcessingAccess (send, accessToken, selection, request.wav); result.failed())
                return services.errorReply (result.getErrorMessage());
    }

    const auto create = uploadTarget (services, "/v1/jobs", flacTransport ? flac : request.wav, flacTransport, multiLineJson (metadata));
    const auto legacy = uploadTarget (services, "/submit", request.wav, false, multiLineJson (selection));

    auto reply = services.runJobClient (handle, accessToken, flacTransport, create, legacy, jobIsAsyncOnly (selection, metadata));

    if (selection["clone"].isObject() && isPriceChangeRefusal (reply))
        processor.postCloneAccessRefresh (accessToken);

    return reply;
}

JobHttpReply requestResumedJobAudio (const JobHandle& savedJob, const juce::String& accessToken,
                                     bool processorFlacTransport, JobRequestServices& services)
{
    return services.runJobClient (savedJob, accessToken, processorFlacTransport, {}, {}, true);
}
} // namespace teqo
