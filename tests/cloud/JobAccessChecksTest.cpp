#include "cloud/JobAccessChecks.h"
#include "tests/support/FakeService.h"
#include "tests/workspace/RecipeTestValues.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <thread>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::FakeService;
using test::value;

const juce::String deviceToken = juce::String::repeatedString ("0123456789abcdef", 4);
constexpr auto accessSessionId = "7f1c0e52-7a38-4e0c-9d8e-2a4bb0c3f6a1";

juce::MemoryBlock wavOfSamples (int samples, double sampleRate = 2000.0)
{
    juce::MemoryBlock bytes;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::MemoryOutputStream (bytes, false), sampleRate, 1, 16, {}, 0));
    juce::AudioBuffer<float> silence (1, samples);
    silence.clear();
    writer->writeFromAudioSampleBuffer (silence, 0, samples);
    writer.reset();
    return bytes;
}

// A dirovi zoda reply as JSON text (parameter tables hold no JSON objects: they outlive the
// framework's leak check).
std::string passText (bool enabled = true, bool owned = true, const std::string& id = std::string ("\"") + accessSessionId + "\"", int schema = 1)
{
    return "{\"schema_version\": " + std::to_string (schema) + ", \"enabled\": " + (enabled ? "true" : "false")
         + ", \"active_session\": {\"owned\": " + (owned ? "true" : "false") + ", \"id\": " + id + "}}";
}

juce::var pass (bool enabled = true, bool owned = true)
{
    return value (passText (enabled, owned));
}

//==============================================================================
struct ProofCase
{
    const char* name;
    std::string reply;
    juce::String token;
    bool proof;
};

void PrintTo (const ProofCase& c, std::ostream* os) { *os << c.name; }

// The fixture has a namespace of its own: teqo names the proof type the same.
namespace proofFixture
{
class DiroviZodaProof : public ::testing::TestWithParam<ProofCase> {};

TEST_P (DiroviZodaProof, IsMadeOnlyForAnOwnedRunningPass)
{
    const auto proof = diroviZodaProcessingProof (value (GetParam().reply), GetParam().token);

    if (! GetParam().proof)
    {
        EXPECT_TRUE (proof.isVoid());
        return;
    }

    EXPECT_EQ (juce::JSON::toString (proof, true),
               juce::JSON::toString (value (std::string ("{\"session_id\": \"") + accessSessionId + "\", \"device_token\": \""
                                            + deviceToken.toStdString() + "\"}"), true));
}

INSTANTIATE_TEST_SUITE_P (
    Replies,
    DiroviZodaProof,
    ::testing::Values (ProofCase { "owned", passText(), deviceToken, true },
                       ProofCase { "notEnabled", passText (false), deviceToken, false },
                       ProofCase { "notOwned", passText (true, false), deviceToken, false },
                       ProofCase { "nullSessionId", passText (true, true, "\"00000000-0000-0000-0000-000000000000\""), deviceToken, false },
                       ProofCase { "nullSessionIdWithoutHyphens", passText (true, true, "\"00000000000000000000000000000000\""), deviceToken, false },
                       ProofCase { "noDeviceToken", passText(), {}, false },
                       ProofCase { "schema2", passText (true, true, std::string ("\"") + accessSessionId + "\"", 2), deviceToken, false },
                       ProofCase { "enabledAsText", std::string (R"({"schema_version": 1, "enabled": "true", "active_session": {"owned": true, "id": ")") + accessSessionId + "\"}}", deviceToken, false },
                       ProofCase { "noReply", "null", deviceToken, false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace proofFixture

//==============================================================================
class JobAccessChecks : public ::testing::Test
{
protected:
    FakeService service;
    test::ScopedServiceEnvironment environment { service };
    JobHttpClient client;
    // Requests block, so they run where the job client runs them: off the message thread.
    JobRequestFunction send = [this] (const JobTarget& target, const juce::String& method, const juce::String& headers, int timeoutMs) {
        JobHttpReply reply;
        std::thread jobThread ([&] { reply = client.perform (target, method, headers, timeoutMs); });
        jobThread.join();
        return reply;
    };
    JobRequestFunction unreachable = [] (const JobTarget&, const juce::String&, const juce::String&, int) { return JobHttpReply {}; };

    std::size_t requestsTo (const std::string& path) const
    {
        std::size_t count = 0;
        for (const auto& request : service.requests())
            count += request.path == path ? 1u : 0u;
        return count;
    }

    juce::Result diroviZoda (juce::DynamicObject& metadata)
    {
        return checkDiroviZoda (send, "secret-access", deviceToken, metadata);
    }

    juce::Result access (const std::string& selection, const juce::MemoryBlock& wav = wavOfSamples (2000))
    {
        return checkProcessingAccess (send, "secret-access", value (selection), wav);
    }
};

juce::DynamicObject::Ptr metadataCarrying (const juce::var& diroviZoda)
{
    auto metadata = juce::DynamicObject::Ptr (new juce::DynamicObject());
    metadata->setProperty ("dirovi_zoda", diroviZoda);
    return metadata;
}

TEST_F (JobAccessChecks, AServiceWithoutThePassKeepsTheCarriedValue)
{
    for (const auto status : { 404, 405, 501 })
    {
        service.on ("GET", "/v1/dirovi-zoda", FakeReply::text ("", status));
        auto metadata = metadataCarrying ("carried");

        EXPECT_TRUE (diroviZoda (*metadata).wasOk()) << status;
        EXPECT_EQ (metadata->getProperty ("dirovi_zoda"), juce::var ("carried"));
    }
}

TEST_F (JobAccessChecks, AnOwnedPassPutsItsProofIntoTheMetadata)
{
    service.on ("GET", "/v1/dirovi-zoda", FakeReply::json (pass()));
    auto metadata = metadataCarrying ("carried");

    EXPECT_TRUE (diroviZoda (*metadata).wasOk());
    EXPECT_EQ (metadata->getProperty ("dirovi_zoda")["session_id"], juce::var (accessSessionId));
    EXPECT_EQ (metadata->getProperty ("dirovi_zoda")["device_token"], juce::var (deviceToken));

    const auto request = service.lastRequest();
    EXPECT_EQ (request.header ("Authorization"), "Bearer secret-access");
    EXPECT_EQ (request.header ("X-Teqo-Device-Token"), deviceToken.toStdString());
    EXPECT_FALSE (request.hasHeader ("X-Teqo-Processing-Device"));
}

TEST_F (JobAccessChecks, APassThatIsOffGoesOnWithoutProofButARefusalStops)
{
    service.on ("GET", "/v1/dirovi-zoda", FakeReply::json (pass (false)));
    auto metadata = metadataCarrying ({});
    EXPECT_TRUE (diroviZoda (*metadata).wasOk());
    EXPECT_TRUE (metadata->getProperty ("dirovi_zoda").isVoid());

    for (const auto& reply : { FakeReply::json (pass(), 403), FakeReply::text (passText (true, true, std::string ("\"") + accessSessionId + "\"", 2), 200, "application/json"), FakeReply::text ("not json") })
    {
        service.on ("GET", "/v1/dirovi-zoda", reply);
        EXPECT_EQ (diroviZoda (*metadata).getErrorMessage(), accessCheckText::diroviZoda);
    }

    EXPECT_EQ (checkDiroviZoda (unreachable, "secret-access", deviceToken, *metadata).getErrorMessage(), accessCheckText::diroviZoda);
}

//==============================================================================
constexpr auto hqSelection = R"({"clone": {"id": "x"}, "quality": "hq",
    "qualityQuote": {"mode": "clone", "additional_credits_per_second": 5, "rate_revision": 3}})";

juce::var hqAccess (const std::string& limitMember)
{
    return value (R"({"schema_version": 1, "processing_quality": {"schema_version": 1, "modes": {"clone": {"enabled": true, )"
                  + limitMember + R"("additional_credits_per_second": 5, "rate_revision": 3}}}})");
}

struct ProcessingLimitCase
{
    const char* name;
    std::string limitMember;
    int samplesAt2000Hz;
    bool passes;
};

void PrintTo (const ProcessingLimitCase& c, std::ostream* os) { *os << c.name; }

class HighQualityLimit : public JobAccessChecks, public ::testing::WithParamInterface<ProcessingLimitCase> {};

TEST_P (HighQualityLimit, AllowsOneMillisecondPastTheLimit)
{
    service.on ("GET", "/v1/processing-access", FakeReply::json (hqAccess (GetParam().limitMember)));
    const auto result = access (hqSelection, wavOfSamples (GetParam().samplesAt2000Hz));

    EXPECT_EQ (result.getErrorMessage(), GetParam().passes ? juce::String() : juce::String (accessCheckText::highQuality));
}

INSTANTIATE_TEST_SUITE_P (
    Clips,
    HighQualityLimit,
    ::testing::Values (ProcessingLimitCase { "within", R"("max_processing_seconds": 30, )", 60'001, true },    // 30.0005 s
                       ProcessingLimitCase { "over", R"("max_processing_seconds": 30, )", 60'004, false },     // 30.002 s
                       // The service's offer must name a limit of at least one second.
                       ProcessingLimitCase { "negativeLimit", R"("max_processing_seconds": -1, )", 2'000, false },
                       ProcessingLimitCase { "memberMissing", "", 2'000, false },
                       ProcessingLimitCase { "emptyClip", R"("max_processing_seconds": 30, )", 0, false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST_F (JobAccessChecks, UnreadableAudioFailsHighQuality)
{
    service.on ("GET", "/v1/processing-access", FakeReply::json (hqAccess (R"("max_processing_seconds": 30, )")));
    EXPECT_EQ (access (hqSelection, juce::MemoryBlock ("RIFF....", 8)).getErrorMessage(), accessCheckText::highQuality);
}

TEST_F (JobAccessChecks, AHighQualityRequestWithAServiceErrorGetsTheHighQualityText)
{
    service.on ("GET", "/v1/processing-access", FakeReply::json (hqAccess (R"("max_processing_seconds": 30, )"), 503));
    EXPECT_EQ (access (hqSelection).getErrorMessage(), accessCheckText::highQuality);
}

TEST_F (JobAccessChecks, APlainVoiceJobAsksNothing)
{
    EXPECT_TRUE (access (R"({"voice": "Ava", "quality": "standard"})").wasOk());
    EXPECT_EQ (requestsTo ("/v1/processing-access"), 0u);
}

constexpr auto cleanOnlyAccess = R"({"schema_version": 1, "source_cleanup": {"schema_version": 1,
    "modes": {"clean_only": {"denoise": true, "dereverb": true}},
    "clean_only_rate": {"credits_per_second": 1, "revision": 4}}})";

TEST_F (JobAccessChecks, TheRecordedVocalQuoteMustEqualTheServicesRate)
{
    service.on ("GET", "/v1/processing-access", FakeReply::json (value (cleanOnlyAccess)));

    EXPECT_TRUE (access (R"({"processingMode": "clean_only", "sourceCleanup": {"denoise": true, "dereverb": false},
        "recordedVocalQuote": {"credits_per_second": 1, "revision": 4}})").wasOk());
    EXPECT_EQ (access (R"({"processingMode": "clean_only", "sourceCleanup": {"denoise": true, "dereverb": false},
        "recordedVocalQuote": {"credits_per_second": 1, "revision": 5}})").getErrorMessage(), accessCheckText::price);
    EXPECT_EQ (requestsTo ("/v1/processing-access"), 2u);
    EXPECT_EQ (service.lastRequest().header ("Authorization"), "Bearer secret-access");
}

TEST_F (JobAccessChecks, AChoirNeedsTheBooleanChoirRight)
{
    service.on ("GET", "/v1/processing-access", FakeReply::json (value (R"({"schema_version": 1, "choir": true})")));
    EXPECT_TRUE (access (R"({"choir": {"voices": 4}})").wasOk());

    service.on ("GET", "/v1/processing-access", FakeReply::json (value (R"({"schema_version": 1, "choir": 1})")));
    EXPECT_EQ (access (R"({"choir": {"voices": 4}})").getErrorMessage(), accessCheckText::unavailable);

    service.on ("GET", "/v1/processing-access", FakeReply::json (value (R"({"schema_version": 2, "choir": true})")));
    EXPECT_EQ (access (R"({"choir": {"voices": 4}})").getErrorMessage(), accessCheckText::unavailable);
}

TEST_F (JobAccessChecks, NoUsableReplyGivesTheTextOfTheFirstCheckThatNeedsIt)
{
    const auto check = [this] (const char* selection) {
        return checkProcessingAccess (unreachable, "secret-access", value (selection), wavOfSamples (2000)).getErrorMessage();
    };

    EXPECT_EQ (check (hqSelection), accessCheckText::highQuality);
    EXPECT_EQ (check (R"({"processingMode": "clean_only", "recordedVocalQuote": {"credits_per_second": 1, "revision": 4}})"), accessCheckText::price);
    EXPECT_EQ (check (R"({"processingMode": "enhance", "recordedVocalQuote": {"credits_per_second": 1, "revision": 4}})"), accessCheckText::price);
    EXPECT_EQ (check (R"({"choir": {}})"), accessCheckText::unavailable);
    EXPECT_EQ (check (R"({"sourceCleanup": {"denoise": true}})"), accessCheckText::unavailable);
}
} // namespace
} // namespace teqo
