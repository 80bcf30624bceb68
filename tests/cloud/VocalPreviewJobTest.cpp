#include "cloud/VocalPreviewJob.h"

#include "tests/cloud/VocalPreviewFakes.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeService.h"
#include "tests/support/WorkerThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::FakeService;
using test::ScopedServiceEnvironment;

using test::vocalPreviewId;
using test::vocalPreviewPath;
constexpr double sourceRate = 48000.0;

juce::AudioBuffer<float> previewTone (int channels, int frames, float amplitude)
{
    return test::makeBuffer (channels, frames, [amplitude] (int, int frame) { return amplitude * (float) std::sin (0.05 * frame); });
}

FakeReply wavReply (const juce::AudioBuffer<float>& audio, double rate, int bits = 16)
{
    const auto bytes = test::encodeAudio ("wav", audio, rate, bits);
    return FakeReply::text (bytes.toString().isEmpty() ? std::string() : std::string ((const char*) bytes.getData(), bytes.getSize()),
                            200, "audio/wav");
}

class VocalPreviewExchange : public ::testing::Test
{
protected:
    FakeService service;
    ScopedServiceEnvironment serviceEnvironment { service };

    // The job's clocks: the monotonic one moves only when the job waits.
    std::atomic<double> monotonic { 1000.0 };
    const double wallClock = 1.8e12;
    std::atomic<bool> exitRequested { false };
    std::function<void()> afterEachWaitStep;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>> (false);
    juce::String deviceToken;

    juce::String expiresIn (double milliseconds) const
    {
        return juce::Time ((juce::int64) (wallClock + milliseconds)).toISO8601 (true);
    }

    // A creation or status reply for the preview in the given state.
    juce::var preview (const juce::String& state, const juce::var& message = {}, const juce::String& id = vocalPreviewId) const
    {
        auto* inner = new juce::DynamicObject();
        inner->setProperty ("id", id);
        inner->setProperty ("state", state);
        inner->setProperty ("expires_at", expiresIn (3600000.0));

        if (! message.isVoid())
            inner->setProperty ("message", message);

        auto* outer = new juce::DynamicObject();
        outer->setProperty ("preview", juce::var (inner));
        outer->setProperty ("allowance", 4);
        return juce::var (outer);
    }

    VocalPreviewUpload upload() const
    {
        VocalPreviewUpload request;
        request.accessToken = "token-1";
        request.userName = "singer";
        request.metadata = juce::JSON::parse (R"({"voice": "v-1", "operations": ["voice_conversion"]})");
        request.sourceSampleRate = sourceRate;
        request.dry = previewTone (1, 96000, 0.1f);
        request.stop = stop;
        return request;
    }

    VocalPreviewEnvironment environment()
    {
        auto ties = test::quickVocalPreviewEnvironment (monotonic, [this]
        {
            if (afterEachWaitStep)
                afterEachWaitStep();
        });
        ties.wallClockMs = [this] { return wallClock; };
        ties.shouldExit = [this] { return exitRequested.load(); };
        ties.deviceToken = [this] { return deviceToken; };
        return ties;
    }

    std::optional<VocalPreviewOutcome> run()
    {
        auto ties = environment();
        const auto request = upload();
        return test::onWorkerThread ([&] { return runVocalPreviewExchange (request, ties); });
    }

    int count (const std::string& method, const std::string& path) const
    {
        int found = 0;

        for (const auto& request : service.requests())
            found += request.method == method && request.path == path ? 1 : 0;

        return found;
    }

    bool cancelSent() const { return count ("POST", vocalPreviewPath + "/cancel") > 0; }
};

TEST_F (VocalPreviewExchange, PostsOneOutcomePerSituation)
{
    const auto goodAudio = wavReply (previewTone (1, 44100, 0.2f), 44100.0);
    const struct
    {
        const char* name;
        FakeReply creation;
        FakeReply status;
        FakeReply audio;
        const char* message;
        bool cancel;
    } cases[] {
        { "creation refused with a known service text", FakeReply::json (juce::JSON::parse (R"({"message": "Insufficient balance, please deposit more credits."})"), 402),
          FakeReply::json ({}), goodAudio, "You need more credits to process this audio.", false },
        { "creation refused with an unknown service text", FakeReply::json (juce::JSON::parse (R"({"message": "quota row 17 locked"})"), 429),
          FakeReply::json ({}), goodAudio, vocalPreviewMessage::fallback, false },
        { "creation refused without JSON", FakeReply::text ("down", 503), FakeReply::json ({}), goodAudio, vocalPreviewMessage::couldNotStart, false },
        { "creation redirected", FakeReply::redirect ("https://127.0.0.1:1/elsewhere"), FakeReply::json ({}), goodAudio,
          vocalPreviewMessage::couldNotStart, false },
        { "creation without a valid id", FakeReply::json (preview ("queued", {}, "../../v1/jobs")), FakeReply::json ({}), goodAudio,
          vocalPreviewMessage::couldNotStart, false },
        { "preview failed without a text", FakeReply::json (preview ("failed")), FakeReply::json ({}), goodAudio, vocalPreviewMessage::failed, false },
        { "preview cancelled with a known text", FakeReply::json (preview ("queued")), FakeReply::json (preview ("cancelled", "Invalid voice")),
          goodAudio, "This voice is unavailable. Please choose another voice.", false },
        { "status refused without a text", FakeReply::json (preview ("queued")), FakeReply::json ({}, 503), goodAudio,
          vocalPreviewMessage::couldNotCheck, true },
        { "status refused with a known text", FakeReply::json (preview ("queued")),
          FakeReply::json (juce::JSON::parse (R"({"message": "invalid access token"})"), 401), goodAudio,
          "Your session expired. Please sign in again.", true },
        { "audio missing", FakeReply::json (preview ("queued")), FakeReply::json (preview ("succeeded")), FakeReply::json ({}, 404),
          vocalPreviewMessage::unreadable, false },
        { "audio that is no WAV", FakeReply::json (preview ("queued")), FakeReply::json (preview ("succeeded")), FakeReply::text ("RIFF"),
          vocalPreviewMessage::unreadable, false },
        { "success", FakeReply::json (preview ("queued")), FakeReply::json (preview ("succeeded")), goodAudio, "", false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        FakeService rowService;
        ScopedServiceEnvironment rowEnvironment (rowService);
        rowService.on ("POST", "/v1/vocal-previews", row.creation);
        rowService.on ("GET", vocalPreviewPath + "/status", row.status);
        rowService.on ("GET", vocalPreviewPath + "/audio", row.audio);
        rowService.on ("POST", vocalPreviewPath + "/cancel", FakeReply::json ({}));

        const auto outcome = run();

        ASSERT_TRUE (outcome.has_value());
        EXPECT_EQ (outcome->message, juce::String (row.message));
        const auto success = juce::String (row.message).isEmpty();
        EXPECT_EQ (outcome->wet.getNumSamples() > 0, success);
        EXPECT_EQ (outcome->expiresAtMs > 0.0, success);

        int cancels = 0;
        for (const auto& request : rowService.requests())
            cancels += request.path == vocalPreviewPath + "/cancel" ? 1 : 0;
        EXPECT_EQ (cancels, row.cancel ? 1 : 0);
    }
}

TEST_F (VocalPreviewExchange, SuccessCarriesTheLastReplyTheExpiryAndAudioAtTheSourceRate)
{
    service.on ("POST", "/v1/vocal-previews", FakeReply::json (preview ("queued")));
    service.on ("GET", vocalPreviewPath + "/status", FakeReply::json (preview ("succeeded")));
    service.on ("GET", vocalPreviewPath + "/audio", wavReply (previewTone (2, 22050, 0.2f), 44100.0));

    const auto outcome = run();

    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ (outcome->reply["preview"]["state"].toString(), "succeeded");
    EXPECT_EQ ((int) outcome->reply["allowance"], 4);
    EXPECT_EQ (outcome->expiresAtMs, (double) (juce::int64) (wallClock + 3600000.0));
    EXPECT_EQ (outcome->wet.getNumChannels(), 2);
    EXPECT_EQ (outcome->wet.getNumSamples(), 24000);
    EXPECT_EQ (count ("GET", vocalPreviewPath + "/status"), 1);
    EXPECT_EQ (monotonic.load(), 1000.0 + 1000.0); // one second of waiting, in 20 ms steps
}

TEST_F (VocalPreviewExchange, ACreationAlreadySucceededGoesStraightToTheAudio)
{
    service.on ("POST", "/v1/vocal-previews", FakeReply::json (preview ("succeeded")));
    service.on ("GET", vocalPreviewPath + "/audio", wavReply (previewTone (1, 4410, 0.2f), 44100.0));

    const auto outcome = run();

    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ (outcome->message, "");
    const auto requests = service.requests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].path, "/v1/vocal-previews");
    EXPECT_EQ (requests[1].path, vocalPreviewPath + "/audio");
}

TEST_F (VocalPreviewExchange, SendsBothPartsAndTheHeadersOfEveryRequest)
{
    deviceToken = juce::String::repeatedString ("0123456789abcdef", 4);
    service.on ("POST", "/v1/vocal-previews", FakeReply::json (preview ("failed")));

    ASSERT_TRUE (run().has_value());

    const auto creation = service.lastRequest();
    EXPECT_EQ (creation.header ("Authorization"), "Bearer token-1");
    EXPECT_EQ (creation.header ("X-Teqo-Processing-Device"), deviceToken.toStdString());
    ASSERT_EQ (creation.formParts.size(), 2u);
    const auto part = [&creation] (const std::string& name)
    {
        for (const auto& candidate : creation.formParts)
            if (candidate.name == name)
                return candidate;

        return test::RecordedRequest::FormPart {};
    };

    const auto audio = part ("toprocess");
    EXPECT_EQ (audio.name, "toprocess");
    EXPECT_EQ (audio.fileName, "preview.wav");
    EXPECT_EQ (audio.contentType, "audio/wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (audio.content.data(), audio.content.size(), false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->lengthInSamples, 88200); // 2 s of the 48 kHz region

    const auto metadata = part ("metadata");
    EXPECT_EQ (metadata.name, "metadata");
    EXPECT_EQ (metadata.fileName, "metadata.json");
    EXPECT_EQ (metadata.contentType, "application/json");
    const auto sent = juce::JSON::parse (juce::String::fromUTF8 (metadata.content.data(), (int) metadata.content.size()));
    EXPECT_EQ (sent["voice"].toString(), "v-1");
    EXPECT_EQ (sent["operations"][0].toString(), "voice_conversion");
    EXPECT_EQ (sent["username"].toString(), "singer");
    EXPECT_EQ (sent["access_token"].toString(), "token-1");
}

TEST_F (VocalPreviewExchange, WithoutADeviceTokenTheHeaderIsLeftOut)
{
    service.on ("POST", "/v1/vocal-previews", FakeReply::json (preview ("failed")));

    ASSERT_TRUE (run().has_value());
    EXPECT_FALSE (service.lastRequest().hasHeader ("X-Teqo-Processing-Device"));
}

TEST_F (VocalPreviewExchange, PollsOncePerSecondAndCancelsAfterElevenMinutes)
{
    service.on ("POST", "/v1/vocal-previews", FakeReply::json (preview ("queued")));
    service.on ("GET", vocalPreviewPath + "/status", FakeReply::json (preview ("processing")));
    service.on ("POST", vocalPreviewPath + "/cancel", FakeReply::json ({}));

    const auto outcome = run();

    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ (outcome->message, vocalPreviewMessage::cancelled);
    EXPECT_EQ (count ("GET", vocalPreviewPath + "/status"), 660);
    EXPECT_EQ (count ("POST", vocalPreviewPath + "/cancel"), 1);
    EXPECT_EQ (count ("GET", vocalPreviewPath + "/audio"), 0);
}

TEST_F (VocalPreviewExchange, StoppingDecidesWhatIsSentAndPosted)
{
    service.on ("POST", vocalPreviewPath + "/cancel", FakeReply::json ({}));

    {
        SCOPED_TRACE ("stop before the upload: nothing is sent or posted");
        stop->store (true);
        EXPECT_FALSE (run().has_value());
        EXPECT_EQ (service.requestCount(), 0u);
        stop->store (false);
    }
    {
        SCOPED_TRACE ("stop while waiting: the service is told and the outcome says so");
        service.on ("POST", "/v1/vocal-previews", FakeReply::json (preview ("queued")));
        afterEachWaitStep = [this] { stop->store (true); };
        const auto outcome = run();
        ASSERT_TRUE (outcome.has_value());
        EXPECT_EQ (outcome->message, vocalPreviewMessage::cancelled);
        EXPECT_EQ (count ("POST", vocalPreviewPath + "/cancel"), 1);
        EXPECT_EQ (count ("GET", vocalPreviewPath + "/status"), 0);
        stop->store (false);
        afterEachWaitStep = nullptr;
    }
    {
        SCOPED_TRACE ("the pool ends the job while waiting: nothing is posted or cancelled");
        afterEachWaitStep = [this] { exitRequested = true; };
        EXPECT_FALSE (run().has_value());
        EXPECT_EQ (count ("POST", vocalPreviewPath + "/cancel"), 1);
        exitRequested = false;
        afterEachWaitStep = nullptr;
    }
    {
        SCOPED_TRACE ("stop during the download: the success is not posted");
        service.on ("POST", "/v1/vocal-previews", FakeReply::json (preview ("succeeded")));
        service.on ("GET", vocalPreviewPath + "/audio", [this] (const test::RecordedRequest&)
        {
            stop->store (true);
            return wavReply (previewTone (1, 4410, 0.2f), 44100.0);
        });
        EXPECT_FALSE (run().has_value());
        EXPECT_EQ (count ("POST", vocalPreviewPath + "/cancel"), 1);
    }
}

TEST_F (VocalPreviewExchange, AcceptsOnlyReadableUnexpiredAudioOfBoundedShape)
{
    auto withNaN = previewTone (1, 8000, 0.2f);
    withNaN.setSample (0, 4000, std::numeric_limits<float>::quiet_NaN());
    auto withInfinity = previewTone (1, 8000, 0.2f);
    withInfinity.setSample (0, 10, std::numeric_limits<float>::infinity());

    const struct
    {
        const char* name;
        FakeReply audio;
        juce::var expiresAt;
        bool accepted;
    } cases[] {
        { "exactly 4 s", wavReply (previewTone (1, 32000, 0.2f), 8000.0), expiresIn (1000.0), true },
        { "stereo at 192 kHz", wavReply (previewTone (2, 1000, 0.2f), 192000.0), expiresIn (1000.0), true },
        { "one sample past 4 s", wavReply (previewTone (1, 32001, 0.2f), 8000.0), expiresIn (1000.0), false },
        { "three channels", wavReply (previewTone (3, 1000, 0.2f), 44100.0), expiresIn (1000.0), false },
        { "7999 Hz", wavReply (previewTone (1, 1000, 0.2f), 7999.0), expiresIn (1000.0), false },
        { "192001 Hz", wavReply (previewTone (1, 1000, 0.2f), 192001.0), expiresIn (1000.0), false },
        { "no samples", wavReply (previewTone (1, 0, 0.2f), 44100.0), expiresIn (1000.0), false },
        { "finite 32-bit float", wavReply (previewTone (1, 8000, 0.2f), 8000.0, 32), expiresIn (1000.0), true },
        { "a NaN sample", wavReply (withNaN, 8000.0, 32), expiresIn (1000.0), false },
        { "an infinite sample", wavReply (withInfinity, 8000.0, 32), expiresIn (1000.0), false },
        { "no expiry", wavReply (previewTone (1, 1000, 0.2f), 44100.0), juce::var(), false },
        { "an unreadable expiry", wavReply (previewTone (1, 1000, 0.2f), 44100.0), "tomorrow", false },
        { "an expiry already past", wavReply (previewTone (1, 1000, 0.2f), 44100.0), expiresIn (-1000.0), false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        auto created = preview ("succeeded");
        test::setKey (created["preview"], "expires_at", row.expiresAt);

        service.on ("POST", "/v1/vocal-previews", FakeReply::json (created));
        service.on ("GET", vocalPreviewPath + "/audio", row.audio);

        const auto outcome = run();

        ASSERT_TRUE (outcome.has_value());
        EXPECT_EQ (outcome->message, row.accepted ? juce::String() : juce::String (vocalPreviewMessage::unreadable));
        EXPECT_EQ (outcome->wet.getNumSamples() > 0, row.accepted);
    }
}

TEST (VocalPreviewLevel, MatchesTheDryRmsWithoutPassingAPeakOfNinetyFivePercent)
{
    const struct
    {
        const char* name;
        float wetAmplitude;
        float dryAmplitude;
        float expectedPeak;
    } cases[] {
        { "quieter dry: matched RMS", 0.8f, 0.2f, 0.2f },
        { "louder dry: capped at 0.95", 0.1f, 2.0f, 0.95f },
        { "RMS of 1e-8 or less: untouched", 1.0e-8f, 0.5f, 1.0e-8f },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        // A square wave: its RMS equals its peak, so the expected gain is plain.
        auto wet = test::makeBuffer (2, 1000, [&row] (int, int frame) { return frame % 2 == 0 ? row.wetAmplitude : -row.wetAmplitude; });
        const auto dry = test::makeBuffer (1, 500, [&row] (int, int frame) { return frame % 2 == 0 ? row.dryAmplitude : -row.dryAmplitude; });

        fitVocalPreviewLevel (wet, dry);

        EXPECT_NEAR (wet.getMagnitude (0, 0, 1000), row.expectedPeak, row.expectedPeak * 1.0e-5f);
        EXPECT_NEAR (wet.getMagnitude (1, 0, 1000), row.expectedPeak, row.expectedPeak * 1.0e-5f);
    }
}
} // namespace
} // namespace teqo
