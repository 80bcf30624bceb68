#include "cloud/JobUpload.h"

#include "cloud/ResultFlac.h"
#include "service/ServiceConfig.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestText.h"
#include "tests/support/WorkerThread.h"

#include <gtest/gtest.h>

#include <string>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::FakeService;
using test::ScopedServiceEnvironment;
using test::bytesOf;

juce::MemoryBlock clipWav (int channels, int frames, double rate = 44100.0, int bits = 16)
{
    return test::encodeAudio ("wav", test::testSignal (channels, frames), rate, bits);
}

TEST (JobUpload, NegotiatesFlacOnlyWhenEveryValueMatches)
{
    FakeService service;
    ScopedServiceEnvironment environment { service };
    JobHttpClient client;
    const std::string valid = R"({"schema_version": 1, "upload": {"codec": "flac", "sample_rate": 44100, "bits_per_sample": 16}})";

    const struct
    {
        const char* name;
        FakeReply reply;
        bool flac;
    } cases[] = {
        { "every value right", FakeReply::text (valid, 200, "application/json"), true },
        { "extra members are ignored", FakeReply::text (R"({"schema_version": 1, "x": 2, "upload": {"codec": "flac", "sample_rate": 44100,
            "bits_per_sample": 16, "channels": [1, 2]}})"), true },
        { "upper-case codec", FakeReply::text (R"({"schema_version": 1, "upload": {"codec": "FLAC", "sample_rate": 44100, "bits_per_sample": 16}})"), false },
        { "schema version only inside upload", FakeReply::text (R"({"upload": {"schema_version": 1, "codec": "flac", "sample_rate": 44100,
            "bits_per_sample": 16}})"), false },
        { "schema version as text", FakeReply::text (R"({"schema_version": "1", "upload": {"codec": "flac", "sample_rate": 44100,
            "bits_per_sample": 16}})"), false },
        { "48000 Hz", FakeReply::text (R"({"schema_version": 1, "upload": {"codec": "flac", "sample_rate": 48000, "bits_per_sample": 16}})"), false },
        { "24 bits", FakeReply::text (R"({"schema_version": 1, "upload": {"codec": "flac", "sample_rate": 44100, "bits_per_sample": 24}})"), false },
        { "status 203", FakeReply::text (valid, 203), false },
        { "not JSON", FakeReply::text ("flac please"), false },
        { "not found", FakeReply::text ("{}", 404), false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        service.on ("GET", "/v1/jobs/audio-transport", row.reply);
        EXPECT_EQ (test::onWorkerThread ([&] { return negotiateFlacTransport (client); }), row.flac);

        const auto sent = service.lastRequest();
        EXPECT_FALSE (sent.hasHeader ("Authorization"));
        EXPECT_FALSE (sent.hasHeader ("X-Teqo-Processing-Device"));
    }

    service.stop();
    EXPECT_FALSE (test::onWorkerThread ([&] { return negotiateFlacTransport (client); })) << "no reply means WAV";
}

TEST (JobUpload, EncodesTheClipLosslessly)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const auto wav = clipWav (channels, 30000);
        juce::MemoryBlock flac;
        ASSERT_TRUE (encodeUploadFlac (wav, flac));

        const auto info = resultFlacStreamInfo (flac);
        ASSERT_TRUE (info.has_value());
        EXPECT_EQ (info->sampleRate, 44100);
        EXPECT_EQ (info->channels, channels);

        // Decoding gives the clip's own sample bytes back, and its MD5 signature holds.
        juce::MemoryBlock decoded;
        ASSERT_TRUE (decodeResultFlac (flac, decoded));
        EXPECT_EQ (bytesOf (decoded).substr (44), bytesOf (wav).substr (bytesOf (wav).size() - 30000u * 2u * static_cast<size_t> (channels)));
    }
}

TEST (JobUpload, RefusesClipsTheFlacUploadCannotCarry)
{
    const struct
    {
        const char* name;
        juce::MemoryBlock wav;
    } cases[] = {
        { "48000 Hz", clipWav (1, 1000, 48000.0) },
        { "24-bit", clipWav (1, 1000, 44100.0, 24) },
        { "floating point", clipWav (1, 1000, 44100.0, 32) },
        { "three channels", clipWav (3, 1000) },
        { "no samples", test::rawPcmWav (1, 44100.0, 16, 0, 0) },
        { "not a WAV", juce::MemoryBlock ("RIFF but not audio", 18) },
        { "one stereo sample over the cap", test::rawPcmWav (2, 44100.0, 16, 16777217, 0) },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        juce::MemoryBlock flac;
        EXPECT_FALSE (encodeUploadFlac (row.wav, flac));
    }
}

TEST (JobUpload, EncodesExactlyTheLargestClip)
{
    const auto wav = test::rawPcmWav (2, 44100.0, 16, 16777216, 16777216);
    juce::MemoryBlock flac;
    ASSERT_TRUE (encodeUploadFlac (wav, flac));
    EXPECT_EQ (resultFlacStreamInfo (flac)->totalSamples, 16777216);
}

TEST (JobUpload, NamesTheFlacPartAfterTheSource)
{
    EXPECT_EQ (flacUploadName ("take.wav"), "take.flac");
    EXPECT_EQ (flacUploadName ("take"), "take.flac");
    EXPECT_EQ (flacUploadName ("/Users/me/Takes/take 1.wav"), "take 1.flac");
    EXPECT_EQ (flacUploadName (""), "");
}

TEST (JobUpload, PostsFormsThatTheServiceReadsBack)
{
    FakeService service;
    ScopedServiceEnvironment environment { service };
    JobHttpClient client;
    service.on ("POST", "/v1/jobs", FakeReply::text (R"({"job": {"state": "queued"}})", 202));
    service.on ("POST", "/submit", FakeReply::text ("{}"));

    JobUploadAudio audio { "/tmp/Clip 7.wav", clipWav (2, 5000), {}, true };
    ASSERT_TRUE (encodeUploadFlac (audio.wav, audio.flac));
    const auto metadata = juce::String::fromUTF8 (R"({"operations":[],"clip":"Grüße"})");

    const struct
    {
        const char* name;
        const char* path;
        bool legacy;
        bool flacTransport;
        std::string fileName;
        std::string contentType;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "FLAC creation form", "/v1/jobs", false, true, "Clip 7.flac", "audio/flac", audio.flac },
        { "legacy form of a FLAC job", "/submit", true, true, "/tmp/Clip 7.wav", "application/x-octet-stream", audio.wav },
        { "WAV creation form", "/v1/jobs", false, false, "/tmp/Clip 7.wav", "application/x-octet-stream", audio.wav },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        audio.flacTransport = row.flacTransport;
        const auto form = jobUploadForm (serviceApiUrl (row.path), metadata, row.legacy, audio);

        ASSERT_EQ (form.form.size(), 2u);
        EXPECT_EQ (form.form[0].name, "toprocess");
        EXPECT_EQ (form.form[1].name, "metadata");

        ASSERT_NE (test::onWorkerThread ([&] { return client.perform (form, "POST", {}, 5000); }).status, 0);
        const auto sent = service.lastRequest();
        EXPECT_EQ (sent.path, row.path);
        ASSERT_EQ (sent.formParts.size(), 2u);

        for (const auto& part : sent.formParts)
        {
            if (part.name == "toprocess")
            {
                EXPECT_EQ (part.fileName, row.fileName);
                EXPECT_EQ (part.contentType, row.contentType);
                EXPECT_EQ (part.content, bytesOf (row.bytes));
            }
            else
            {
                EXPECT_EQ (part.name, "metadata");
                EXPECT_EQ (part.fileName, "/tmp/Clip 7.wav");
                EXPECT_EQ (part.contentType, "text/plain");
                EXPECT_EQ (part.content, metadata.toStdString());
            }
        }
    }
}
} // namespace
} // namespace teqo
