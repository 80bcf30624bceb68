#include "cloud/JobAccessChecks.h"
#include "cloud/JobRequestPreparation.h"
#include "service/ServiceConfig.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestText.h"
#include "tests/workspace/RecipeTestSupport.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <thread>

namespace teqo
{
namespace
{
using test::choirMember;
using test::FakeReply;
using test::FakeService;
using test::propertyNamesOf;
using test::parsedJson;

constexpr auto cloneMember = R"("clone": {"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "My voice", "duration": 7.5}, "clone_rate_revision": 4)";
const juce::String preparationDeviceToken = juce::String::repeatedString ("0123456789abcdef", 4);

constexpr auto hqMembers = R"("quality": "hq", "qualityQuote": {"mode": "clone", "additional_credits_per_second": 5, "rate_revision": 3})";

juce::String selectionText (const std::string& members = {}, const std::string& secrets = R"("access_token": "secret-access")")
{
    return "{\"voice\": \"Alto\", \"username\": \"u\", " + juce::String (secrets) + (members.empty() ? "" : ", " + members) + "}";
}

// A selection without a voice: recipes such as a choir or a clone name their own singers.
juce::String recipeText (const std::string& members, const std::string& secrets = R"("access_token": "secret-access")")
{
    return "{\"username\": \"u\", " + juce::String (secrets) + ", " + members + "}";
}

// The processor as the job thread sees it, scripted and recording.
struct FakeProcessor final : JobRequestProcessor
{
    bool gone = false;
    ClipContext clip { "c0ffee00c0ffee00c0ffee00c0ffee00", parsedJson (R"({"name": "take.wav", "duration": 4.25})"), false };
    VocalPreviewAttribution preview;
    SavedJobIdentity saved;
    juce::Array<bool> storedFlac;
    juce::StringArray cloneRefreshes;

    std::optional<ClipContext> clipContext() override { return gone ? std::nullopt : std::optional (clip); }
    std::optional<VocalPreviewAttribution> vocalPreviewAttribution() override { return gone ? std::nullopt : std::optional (preview); }
    std::optional<SavedJobIdentity> savedJob() override { return gone ? std::nullopt : std::optional (saved); }
    void storeFlacTransport (bool flac) override { if (! gone) storedFlac.add (flac); }
    void postCloneAccessRefresh (const juce::String& token) override { cloneRefreshes.add (token); }
};

// The job client's pieces over real requests to the fake service: the transport question,
// a job that is created (POST /v1/jobs) or continued (GET /v1/jobs/<id>).
struct FakeJobServices final : JobRequestServices
{
    JobHttpClient client;
    bool flacEncodes = true;
    juce::StringArray errors;
    JobHandle ranHandle;
    bool ranFlac = false;
    bool ranAsyncOnly = false;
    JobTarget ranCreate, ranLegacy;
    int runs = 0;

    JobHttpReply send (const juce::String& url, const juce::String& method, const juce::String& headers, std::vector<ServiceFormPart> form = {})
    {
        return client.perform (JobTarget { url, std::move (form) }, method, headers, 10000);
    }

    bool negotiateFlacTransport (const juce::String& token) override
    {
        const auto reply = send (serviceApiUrl ("/v1/jobs/audio-transport"), "GET", "Authorization: Bearer " + token + "\r\n");
        return reply.status == 200 && reply.json()["upload"]["codec"].toString() == "flac";
    }

    bool encodeFlac (const juce::MemoryBlock&, juce::MemoryBlock& flac) override
    {
        flac = juce::MemoryBlock ("fLaC", 4);
        return flacEncodes;
    }

    std::vector<ServiceFormPart> uploadForm (const juce::MemoryBlock& audio, bool flac, const juce::String& metadataText) override
    {
        std::vector<ServiceFormPart> form;
        form.push_back ({ "toprocess", flac ? "audio.flac" : "audio.wav", flac ? "audio/flac" : "application/x-octet-stream", audio });
        const auto utf8 = metadataText.toStdString();
        form.push_back ({ "metadata", {}, "text/plain", juce::MemoryBlock (utf8.data(), utf8.size()) });
        return form;
    }

    JobHttpReply runJobClient (const JobHandle& handle, const juce::String& token, bool flac,
                               const JobTarget& create, const JobTarget& legacy, bool asyncOnly) override
    {
        ++runs;
        ranHandle = handle;
        ranFlac = flac;
        ranAsyncOnly = asyncOnly;
        ranCreate = create;
        ranLegacy = legacy;
        const auto bearer = "Authorization: Bearer " + token + "\r\n";

        if (handle.jobId.isNotEmpty())
            return send (serviceApiUrl ("/v1/jobs/" + handle.jobId), "GET", bearer);

        return client.perform (create, "POST", bearer + "Idempotency-Key: " + handle.requestId + "\r\n", 10000);
    }

    JobHttpReply errorReply (const juce::String& message) override
    {
        errors.add (message);
        JobHttpReply reply;
        reply.status = 500;
        return reply;
    }

    JobRequestFunction checkRequests() override
    {
        return [this] (const JobTarget& target, const juce::String& method, const juce::String& headers, int timeoutMs) {
            return client.perform (target, method, headers, timeoutMs);
        };
    }
};

// Runs a blocking request where the job client runs it: off the message thread.
JobHttpReply onJobThread (const std::function<JobHttpReply()>& work)
{
    JobHttpReply reply;
    std::thread jobThread ([&] { reply = work(); });
    jobThread.join();
    return reply;
}

juce::MemoryBlock clipWav()
{
    return juce::MemoryBlock ("RIFF-clip-audio-bytes", 21);
}

class JobRequestPreparation : public ::testing::Test
{
protected:
    FakeService service;
    test::ScopedServiceEnvironment environment { service };
    FakeProcessor processor;
    FakeJobServices services;

    void SetUp() override
    {
        service.on ("POST", "/v1/jobs", FakeReply::json (parsedJson (R"({"job": {"id": "job-1", "state": "queued"}})"), 202));
        service.on ("GET", "/v1/jobs/audio-transport", FakeReply::json (parsedJson (R"({"schema_version": 1, "upload": {"codec": "flac", "sample_rate": 44100, "bits_per_sample": 16}})")));
    }

    JobHttpReply request (const juce::String& selection)
    {
        auto reply = onJobThread ([&] { return requestNewJobAudio (NewJobRequest { clipWav(), selection }, processor, services); });
        lastErrors = services.errors.joinIntoString ("|");
        return reply;
    }

    juce::String lastErrors;

    std::size_t requestsTo (const std::string& method, const std::string& path) const
    {
        std::size_t count = 0;
        for (const auto& recorded : service.requests())
            count += recorded.method == method && recorded.path == path ? 1u : 0u;
        return count;
    }

    // The job metadata of the latest job creation as the service received it.
    juce::var createdMetadata() const
    {
        for (const auto& [name, content] : service.lastRequest().formFields)
            if (name == "metadata")
                return parsedJson (juce::String (content));
        return {};
    }
};

//==============================================================================
TEST_F (JobRequestPreparation, TheFingerprintAndSettingsRevisionIgnoreTheSecrets)
{
    request (selectionText ({}, R"("access_token": "one", "dirovi_zoda": {"session_id": "a"}, "_dirovi_zoda_device_token": "x")"));
    const auto first = services.ranHandle.fingerprint;
    const auto firstRevision = createdMetadata()["client_context"]["settings_revision"].toString();

    request (selectionText ({}, R"("access_token": "two", "dirovi_zoda": {"session_id": "b"})"));
    EXPECT_EQ (services.ranHandle.fingerprint, first);
    EXPECT_EQ (createdMetadata()["client_context"]["settings_revision"].toString(), firstRevision);

    // The fingerprint is the SHA-256 of the WAV bytes followed by the settings text.
    const auto settingsText = jobSettingsText (parsedJson (selectionText()));
    EXPECT_FALSE (settingsText.contains ("access_token"));
    auto bytes = clipWav();
    bytes.append (settingsText.toRawUTF8(), settingsText.getNumBytesAsUTF8());
    EXPECT_EQ (first, juce::SHA256 (bytes).toHexString());
    EXPECT_EQ (firstRevision, juce::SHA256 (settingsText.toUTF8()).toHexString());

    request (selectionText (R"("key": "2")", R"("access_token": "one")"));
    EXPECT_NE (services.ranHandle.fingerprint, first);
    EXPECT_EQ (requestsTo ("POST", "/v1/jobs"), 3u);
}

TEST_F (JobRequestPreparation, SecretsReachOnlyTheFormsThatCarryThem)
{
    request (selectionText ({}, R"("access_token": "secret-access", "_dirovi_zoda_device_token": ")" + preparationDeviceToken.toStdString() + "\""));

    const auto legacyText = services.ranLegacy.form.back().data.toString();
    const auto createText = services.ranCreate.form.back().data.toString();
    EXPECT_TRUE (legacyText.contains ("secret-access"));
    EXPECT_FALSE (legacyText.contains (preparationDeviceToken));
    EXPECT_FALSE (createText.contains (preparationDeviceToken));
    EXPECT_EQ (services.ranLegacy.url, serviceApiUrl ("/submit"));
    EXPECT_EQ (services.ranCreate.url, serviceApiUrl ("/v1/jobs"));
}

TEST_F (JobRequestPreparation, ARepeatedRequestWithAJobIdContinuesThatJobWithoutAnyOtherRequest)
{
    service.on ("GET", "/v1/jobs/job-7", FakeReply::json (parsedJson (R"({"job": {"id": "job-7", "state": "running"}})")));
    const auto selection = recipeText (std::string (cloneMember) + ", " + hqMembers, R"("access_token": "secret-access", "_dirovi_zoda_device_token": ")" + preparationDeviceToken.toStdString() + "\"");
    processor.saved = { { "job-7", "saved-key", jobRequestFingerprint (clipWav(), jobSettingsText (parsedJson (selection))) }, true };

    request (selection);
    ASSERT_TRUE (lastErrors.isEmpty()) << lastErrors;

    EXPECT_EQ (service.requestCount(), 1u);
    EXPECT_EQ (requestsTo ("GET", "/v1/jobs/job-7"), 1u);
    EXPECT_EQ (requestsTo ("POST", "/v1/jobs"), 0u);
    EXPECT_EQ (services.ranHandle.requestId, "saved-key");
    EXPECT_TRUE (services.ranFlac);
}

TEST_F (JobRequestPreparation, ARepeatedRequestWithoutJobIdKeepsItsKeyAndSkipsOnlyTheAccessCheck)
{
    service.on ("GET", "/v1/dirovi-zoda", FakeReply::text ("", 404));
    const auto selection = selectionText (R"("processingMode": "enhance", "recordedVocalQuote": {"credits_per_second": 3, "revision": 7})", R"("access_token": "secret-access", "_dirovi_zoda_device_token": ")" + preparationDeviceToken.toStdString() + "\"");
    processor.saved = { { {}, "saved-key", jobRequestFingerprint (clipWav(), jobSettingsText (parsedJson (selection))) }, false };

    request (selection);

    ASSERT_TRUE (lastErrors.isEmpty()) << lastErrors;
    EXPECT_EQ (requestsTo ("GET", "/v1/jobs/audio-transport"), 0u);
    EXPECT_EQ (requestsTo ("GET", "/v1/dirovi-zoda"), 1u);
    EXPECT_EQ (requestsTo ("GET", "/v1/processing-access"), 0u);
    EXPECT_EQ (service.lastRequest().header ("Idempotency-Key"), "saved-key");
    EXPECT_EQ (createdMetadata()["client_context"]["request_id"].toString(), "saved-key");
    EXPECT_EQ (processor.storedFlac, juce::Array<bool> (false));
}

TEST_F (JobRequestPreparation, ASavedFingerprintWithoutKeyIsANewRequest)
{
    processor.saved = { { {}, {}, jobRequestFingerprint (clipWav(), jobSettingsText (parsedJson (selectionText()))) }, false };

    request (selectionText());

    EXPECT_EQ (requestsTo ("GET", "/v1/jobs/audio-transport"), 1u);
    const auto key = services.ranHandle.requestId;
    EXPECT_EQ (key.length(), 32);
    EXPECT_TRUE (key.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (service.lastRequest().header ("Idempotency-Key"), key.toStdString());
    EXPECT_TRUE (services.ranFlac);
    EXPECT_EQ (processor.storedFlac, juce::Array<bool> (true));
}

//==============================================================================
TEST_F (JobRequestPreparation, APriceChangeRefusalOfACloneRefreshesTheCloneAccessOnce)
{
    service.on ("POST", "/v1/jobs", FakeReply::json (parsedJson (R"({"code": "processing_price_changed"})"), 409));

    const auto reply = request (selectionText (cloneMember));
    EXPECT_EQ (reply.status, 409);
    EXPECT_EQ (processor.cloneRefreshes, juce::StringArray ("secret-access"));

    request (selectionText());
    EXPECT_EQ (processor.cloneRefreshes.size(), 1) << "not a clone job";

    service.on ("POST", "/v1/jobs", FakeReply::json (parsedJson (R"({"code": "other"})"), 409));
    request (selectionText (cloneMember));
    EXPECT_EQ (processor.cloneRefreshes.size(), 1) << "another code";
}

TEST_F (JobRequestPreparation, TheClientContextKeepsItsOrderAndLimits)
{
    processor.clip.clipRecord = parsedJson ("{\"name\": \"" + juce::String::repeatedString ("n", 300) + "\", \"duration\": 4.25}");
    processor.clip.standaloneProgram = true;
    processor.preview = { "preview-9", "Alto", {}, 0 };
    service.on ("GET", "/v1/processing-access", FakeReply::json (parsedJson (R"({"schema_version": 1, "choir": true})")));

    request (recipeText (std::string (R"("modelReference": {"id": 5, "revision": 2, "microphone_id": null}, )") + choirMember));
    const auto context = createdMetadata()["client_context"];

    ASSERT_TRUE (lastErrors.isEmpty()) << lastErrors;
    EXPECT_EQ (propertyNamesOf (context).joinIntoString (","),
               "clip_id,clip_name,clip_duration,source_revision,settings_revision,product_activity,model_reference,"
               "choir_octaves,choir_preset,request_id");
    EXPECT_EQ (context["clip_name"].toString(), juce::String::repeatedString ("n", 256));
    EXPECT_EQ ((double) context["clip_duration"], 4.25);
    EXPECT_EQ (context["source_revision"].toString(), juce::SHA256 (clipWav()).toHexString());
    EXPECT_EQ (propertyNamesOf (context["product_activity"]).joinIntoString (","), "v,surface,installation_id");
    EXPECT_EQ (context["product_activity"]["surface"].toString(), "standalone");
    EXPECT_TRUE (isServiceUuid (context["product_activity"]["installation_id"].toString()));
    EXPECT_EQ (context["choir_octaves"].toString(), "auto");
    EXPECT_EQ (context["choir_preset"].toString(), "custom");
    EXPECT_EQ (context["request_id"].toString(), services.ranHandle.requestId);
}

TEST_F (JobRequestPreparation, APreviewIdGoesOnlyWithTheSingleMatchingVoiceConversion)
{
    processor.preview = { "preview-9", "Alto", {}, 2 };

    request (selectionText (R"("key": "2")"));
    EXPECT_EQ (createdMetadata()["client_context"]["preview_id"].toString(), "preview-9");
    EXPECT_EQ (createdMetadata()["client_context"]["product_activity"]["surface"].toString(), "plugin");

    request (selectionText (R"("key": "3")"));
    EXPECT_FALSE (createdMetadata()["client_context"].hasProperty ("preview_id"));

    // A harmony and a voice conversion: two operations never carry the preview.
    request (juce::String (R"j({"voice": "Alto - (Cmaj +3)", "key": "2", "access_token": "t"})j"));
    EXPECT_FALSE (createdMetadata()["client_context"].hasProperty ("preview_id"));
}

TEST_F (JobRequestPreparation, WithoutTheProcessorTheSelectionsOwnContextGetsOnlyTheRequestId)
{
    processor.gone = true;

    request (selectionText (R"("client_context": {"from": "selection"})"));

    const auto context = createdMetadata()["client_context"];
    EXPECT_EQ (propertyNamesOf (context).joinIntoString (","), "from,request_id");
    EXPECT_TRUE (services.ranHandle.fingerprint.isEmpty());
    EXPECT_TRUE (processor.storedFlac.isEmpty());
}

//==============================================================================
struct PreparationFailureCase
{
    const char* name;
    std::function<void (FakeService&, FakeJobServices&)> script;
    juce::String selection;
    juce::String text;
};

void PrintTo (const PreparationFailureCase& c, std::ostream* os) { *os << c.name; }

class JobRequestFailures : public JobRequestPreparation, public ::testing::WithParamInterface<PreparationFailureCase> {};

TEST_P (JobRequestFailures, EndBeforeAnyUploadWithTheirText)
{
    GetParam().script (service, services);

    const auto reply = request (GetParam().selection);

    EXPECT_EQ (reply.status, 500);
    EXPECT_EQ (services.errors.joinIntoString ("|"), GetParam().text);
    EXPECT_EQ (services.runs, 0);
    EXPECT_EQ (requestsTo ("POST", "/v1/jobs"), 0u);
}

const auto withDeviceToken = std::string (R"("access_token": "t", "_dirovi_zoda_device_token": ")") + preparationDeviceToken.toStdString() + "\"";

INSTANTIATE_TEST_SUITE_P (
    Cases,
    JobRequestFailures,
    ::testing::Values (
        PreparationFailureCase { "notJson", [] (auto&, auto&) {}, "not json", jobRequestText::unreadableSelection },
        PreparationFailureCase { "noVoice", [] (auto&, auto&) {}, R"({"access_token": "t"})", jobRequestText::unreadableSelection },
        PreparationFailureCase { "flacNotEncoded", [] (auto&, auto& s) { s.flacEncodes = false; }, selectionText(), jobRequestText::unpreparedRecording },
        PreparationFailureCase { "diroviZodaRefused", [] (auto& f, auto&) { f.on ("GET", "/v1/dirovi-zoda", FakeReply::text ("", 403)); },
                      selectionText ({}, withDeviceToken), accessCheckText::diroviZoda },
        PreparationFailureCase { "highQualityRefused", [] (auto& f, auto&) { f.on ("GET", "/v1/processing-access", FakeReply::text ("", 503)); },
                      recipeText (std::string (cloneMember) + ", " + hqMembers), accessCheckText::highQuality },
        PreparationFailureCase { "priceChanged", [] (auto& f, auto&) { f.on ("GET", "/v1/processing-access", FakeReply::json (parsedJson (R"({"schema_version": 1})"))); },
                      recipeText (R"("processingMode": "clean_only", "sourceCleanup": {"dereverb": true}, "recordedVocalQuote": {"credits_per_second": 1, "revision": 1})"), accessCheckText::price },
        PreparationFailureCase { "unavailable", [] (auto& f, auto&) { f.on ("GET", "/v1/processing-access", FakeReply::json (parsedJson (R"({"schema_version": 1, "choir": false})"))); },
                      recipeText (choirMember), accessCheckText::unavailable }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST_F (JobRequestPreparation, AnOwnedPassGoesWithTheJobAsItsProof)
{
    service.on ("GET", "/v1/dirovi-zoda", FakeReply::json (parsedJson (
        R"({"schema_version": 1, "enabled": true, "active_session": {"owned": true, "id": "7f1c0e52-7a38-4e0c-9d8e-2a4bb0c3f6a1"}})")));

    request (selectionText ({}, withDeviceToken));

    EXPECT_EQ (createdMetadata()["dirovi_zoda"]["device_token"].toString(), preparationDeviceToken);
    EXPECT_TRUE (services.ranAsyncOnly) << "a pass makes the job asynchronous only";
}

//==============================================================================
TEST (JobAsyncOnly, OnlyAPlainVoiceJobMayUseTheLegacySubmit)
{
    const auto asyncOnly = [] (const char* selection, const char* metadata = "{}") {
        return jobIsAsyncOnly (parsedJson (selection), parsedJson (metadata));
    };

    EXPECT_FALSE (asyncOnly (R"({"voice": "Alto"})"));
    EXPECT_FALSE (asyncOnly (R"({"voice": "Alto", "quality": "standard", "sourceCleanup": {"denoise": false}})"));
    EXPECT_TRUE (asyncOnly (R"({"quality": "hq"})"));
    EXPECT_TRUE (asyncOnly (R"({"processingMode": "clean_only"})"));
    EXPECT_TRUE (asyncOnly (R"({"processingMode": "enhance"})"));
    EXPECT_TRUE (asyncOnly (R"({"sourceCleanup": {"dereverb": true}})"));
    EXPECT_TRUE (asyncOnly (R"({"clone": {}})"));
    EXPECT_TRUE (asyncOnly (R"({})", R"({"dirovi_zoda": {}})"));
    for (const auto* part : { R"({"choir": {}})", R"({"group": {}})", R"({"harmonyStack": {}})", R"({"cleanup": {}})" })
        EXPECT_TRUE (asyncOnly (part)) << part;
}

TEST_F (JobRequestPreparation, AResumedJobGoesStraightToTheJobClient)
{
    service.on ("GET", "/v1/jobs/job-7", FakeReply::json (parsedJson (R"({"job": {"id": "job-7", "state": "running"}})")));

    onJobThread ([&] { return requestResumedJobAudio ({ "job-7", "key-7", "print" }, "secret-access", true, services); });

    EXPECT_EQ (service.requestCount(), 1u);
    EXPECT_EQ (services.ranHandle.requestId, "key-7");
    EXPECT_TRUE (services.ranFlac);
    EXPECT_TRUE (services.ranAsyncOnly);
    EXPECT_TRUE (services.ranCreate.url.isEmpty() && services.ranLegacy.url.isEmpty());
}
} // namespace
} // namespace teqo
