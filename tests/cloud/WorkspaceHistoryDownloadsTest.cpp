#include "cloud/ResultWav.h"
#include "cloud/WorkspaceHistoryDownloads.h"
#include "utilities/NamedProcessLock.h"

#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeService.h"
#include "tests/support/LockHoldingProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestText.h"
#include "tests/support/WorkerThread.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::bytesOf;
using Downloads = WorkspaceHistoryDownloads;

constexpr auto historyJobId = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
const std::string historyJobPath = std::string ("/v1/jobs/") + historyJobId;

juce::var availableJob (const juce::String& id = historyJobId)
{
    auto job = juce::JSON::parse (R"({"state": "succeeded", "recovery": {"enabled": true}, "result_expires_at": "2999-01-01T00:00:00Z"})");
    job.getDynamicObject()->setProperty ("id", id);
    return job;
}

juce::var lookupReply (const juce::var& job)
{
    juce::DynamicObject::Ptr reply (new juce::DynamicObject());
    reply->setProperty ("job", job);
    return juce::var (reply.get());
}

juce::MemoryBlock sampleWav()
{
    return test::encodeAudio ("wav", test::testSignal (2, 4410), 44100.0, 16);
}

TEST (HistoryDownloads, OnlyAvailableResultsCanBeDownloaded)
{
    const auto now = juce::Time::currentTimeMillis();
    const auto with = [] (const char* key, const juce::var& value)
    {
        auto job = availableJob();
        job.getDynamicObject()->setProperty (key, value);
        return job;
    };

    EXPECT_TRUE (Downloads::available (availableJob(), now));
    EXPECT_FALSE (Downloads::available (with ("state", "failed"), now));
    EXPECT_FALSE (Downloads::available (with ("preview", true), now));
    EXPECT_FALSE (Downloads::available (with ("recovery", juce::JSON::parse (R"({"enabled": false})")), now));
    EXPECT_FALSE (Downloads::available (with ("result_expires_at", ""), now));
    EXPECT_FALSE (Downloads::available (with ("result_expires_at", "soon"), now)) << "an unreadable time has expired";
    EXPECT_FALSE (Downloads::available (with ("result_expires_at", "2001-01-01T00:00:00Z"), now));
    EXPECT_FALSE (Downloads::available (with ("id", "../x"), now));
}

TEST (HistoryDownloads, FilesAreNamedByAccountHashAndLowerCaseJobId)
{
    const juce::File root ("/tmp/root");
    const auto file = Downloads::file (root, "user-1", juce::String (historyJobId).toUpperCase());

    EXPECT_EQ (file.getFileName(), "TEQO " + juce::String (historyJobId) + ".wav");
    EXPECT_EQ (file.getParentDirectory().getFileName(), juce::SHA256 (juce::String ("user-1").toUTF8()).toHexString());
    EXPECT_EQ (Downloads::file (root, "", historyJobId), juce::File());
    EXPECT_EQ (Downloads::file (root, "user-1", "../../etc/passwd"), juce::File());
}

TEST (HistoryDownloads, RetryTimesFollowStatusAndTheLastRetryAfterHeader)
{
    test::FakeService service;
    const test::ScopedServiceEnvironment environment { service };

    struct RetryCase
    {
        std::string name;
        int status;
        std::vector<std::string> retryAfter;
        std::int64_t seconds; // 0: no retry time
    };

    const std::vector<RetryCase> cases {
        { "429 without a header", 429, {}, 60 },
        { "503 without a header", 503, {}, 5 },
        { "a value of 0", 503, { "0" }, 1 },
        { "a value of 999999", 429, { "999999" }, 86400 },
        { "spaces, a sign and trailing text", 503, { "  +7abc" }, 7 },
        { "a negative value", 500, { "-5" }, 1 },
        { "the last header wins", 429, { "3", "9" }, 9 },
        { "404 has none", 404, { "30" }, 0 },
        { "200 has none", 200, { "30" }, 0 },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        auto reply = FakeReply::text ("", row.status);

        for (const auto& value : row.retryAfter)
            reply.withHeader ("Retry-After", value);

        service.on ("GET", historyJobPath, reply);

        const auto received = test::onWorkerThread ([&]
        {
            return Downloads::request (juce::URL (service.url (historyJobPath)), "GET", "Authorization: Bearer t\r\n", 15000);
        });
        ASSERT_EQ (received.status, row.status);

        const auto before = juce::Time::currentTimeMillis();
        const auto retryAt = Downloads::retryTime (received, before);

        EXPECT_EQ (retryAt, row.seconds == 0 ? 0 : before + row.seconds * 1000);
    }
}

TEST (HistoryDownloads, BodiesOverTheirCapGive422)
{
    test::FakeService service;
    const test::ScopedServiceEnvironment environment { service };

    struct CapCase
    {
        std::string name;
        std::string path;
        std::size_t bytes;
        int status;
    };

    const std::vector<CapCase> cases {
        { "a lookup of 1 MiB", historyJobPath, 1048576, 200 },
        { "a lookup one byte over", historyJobPath, 1048577, 422 },
        { "a result of 128 MiB is read in full", historyJobPath + "/result", 134217728, 200 },
        { "a result one byte over", historyJobPath + "/result", 134217729, 422 },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        service.on ("GET", row.path, FakeReply::ofSize (row.bytes));

        const auto reply = test::onWorkerThread ([&] { return Downloads::request (juce::URL (service.url (row.path)), "GET", "", 30000); });

        EXPECT_EQ (reply.status, row.status);
        EXPECT_EQ (reply.body.getSize(), row.status == 200 ? row.bytes : 0u);
    }
}

TEST (HistoryDownloads, OnlyOneOrTwoChannelWavsAtAUsableRateAreAccepted)
{
    auto withNaN = test::testSignal (1, 100);
    withNaN.setSample (0, 50, std::numeric_limits<float>::quiet_NaN());
    auto truncated = sampleWav();
    truncated.setSize (truncated.getSize() - 10);

    struct WavCase
    {
        std::string name;
        juce::MemoryBlock bytes;
        bool accepted;
    };

    const std::vector<WavCase> cases {
        { "16-bit stereo", sampleWav(), true },
        { "8-bit mono", test::rawPcmWav (1, 44100.0, 8, 1000, 1000), true },
        { "24-bit stereo", test::encodeAudio ("wav", test::testSignal (2, 1000), 48000.0, 24), true },
        { "3 channels", test::rawPcmWav (3, 44100.0, 16, 1000, 1000), false },
        { "4000 Hz", test::rawPcmWav (1, 4000.0, 16, 1000, 1000), false },
        { "a NaN sample", test::encodeAudio ("wav", withNaN, 44100.0, 32), false },
        { "cut short", truncated, false },
        { "not a WAV", juce::MemoryBlock (std::string (100, 'x').data(), 100), false },
        // 26214400 frames are 100 MiB of 16-bit stereo but 200 MiB as floats.
        { "100 MiB of 16-bit stereo", test::rawPcmWav (2, 44100.0, 16, 26214400, 26214400), false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        EXPECT_EQ (decodeRecoveredResult (row.bytes, audio, rate, Downloads::maxResultBytes), row.accepted);

        const auto target = test::temporaryHome().getChildFile ("saved/result.wav");
        EXPECT_EQ (Downloads::save (row.bytes, target), row.accepted);
        EXPECT_EQ (target.existsAsFile(), row.accepted);

        if (row.accepted)
        {
            juce::MemoryBlock written;
            target.loadFileAsData (written);
            EXPECT_EQ (written, row.bytes) << "the bytes are saved as received";
            target.deleteFile();
        }

        // Nothing else is left, hidden temporary files included.
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
    }
}

class HistoryDownload : public ::testing::Test
{
protected:
    test::FakeService service;
    test::ScopedServiceEnvironment environment { service };
    juce::File target = test::temporaryHome().getChildFile ("Cloud clips/account/TEQO " + juce::String (historyJobId) + ".wav");

    Downloads::Work work (Downloads::RequestFunction http = Downloads::request)
    {
        return { 7, std::make_shared<std::atomic<bool>> (false), "token", target, historyJobId, std::move (http), true };
    }

    std::optional<Downloads::Outcome> run (const Downloads::Work& job)
    {
        return test::onWorkerThread ([&] { return Downloads::download (job); });
    }
};

TEST_F (HistoryDownload, SavesTheResultOfAJobTheServiceStillKeeps)
{
    service.on ("GET", historyJobPath, FakeReply::json (lookupReply (availableJob())));
    service.on ("GET", historyJobPath + "/result", FakeReply::text (bytesOf (sampleWav()), 200, "audio/wav"));

    const auto outcome = run (work());
    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ (outcome->status, 200);
    EXPECT_TRUE (outcome->attempted);
    EXPECT_TRUE (outcome->saved);
    EXPECT_EQ (outcome->message, "");
    EXPECT_EQ (outcome->generation, 7u);

    juce::MemoryBlock written;
    target.loadFileAsData (written);
    EXPECT_EQ (written, sampleWav());
    EXPECT_EQ (service.lastRequest().header ("Authorization"), "Bearer token");
}

TEST_F (HistoryDownload, FailuresEndWithTheirStatusAndMessage)
{
    struct FailureCase
    {
        std::string name;
        FakeReply lookup;
        FakeReply result;
        int status;
        std::string message;
    };

    auto otherJob = availableJob ("0f8fad5b-d9cb-469f-a165-70867728950e");
    auto expired = availableJob();
    expired.getDynamicObject()->setProperty ("result_expires_at", "2001-01-01T00:00:00Z");

    const std::vector<FailureCase> cases {
        { "the lookup names another job", FakeReply::json (lookupReply (otherJob)), FakeReply::text (""), 410,
          "This result is no longer available in cloud storage." },
        { "the result expired meanwhile", FakeReply::json (lookupReply (expired)), FakeReply::text (""), 410,
          "This result is no longer available in cloud storage." },
        { "the job is unknown", FakeReply::text ("", 404), FakeReply::text (""), 404,
          "This result is no longer available in cloud storage." },
        { "the account is refused", FakeReply::text ("", 401), FakeReply::text (""), 401, "Sign in again to download this result." },
        { "too many downloads", FakeReply::json (lookupReply (availableJob())), FakeReply::text ("", 429), 429,
          "Download limit reached. Try again later." },
        { "the service fails", FakeReply::text ("", 502), FakeReply::text (""), 502, "Could not download this result. Try again." },
        { "a body that is no WAV", FakeReply::json (lookupReply (availableJob())), FakeReply::text ("not audio"), 422,
          "Could not save a valid WAV. Check your disk space and try again." },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        service.on ("GET", historyJobPath, row.lookup);
        service.on ("GET", historyJobPath + "/result", row.result);

        const auto outcome = run (work());
        ASSERT_TRUE (outcome.has_value());
        EXPECT_EQ (outcome->status, row.status);
        EXPECT_EQ (outcome->message.toStdString(), row.message);
        EXPECT_TRUE (outcome->attempted);
        EXPECT_FALSE (outcome->saved);
        EXPECT_FALSE (target.exists());
    }
}

TEST_F (HistoryDownload, AFileAlreadyThereEndsAt200WithoutARequest)
{
    ASSERT_TRUE (target.create());

    const auto outcome = run (work());
    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ (outcome->status, 200);
    EXPECT_FALSE (outcome->attempted);
    EXPECT_FALSE (outcome->saved);
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST_F (HistoryDownload, AnotherWindowWritingTheFileGivesTheWindowMessage)
{
    const auto expectWindowMessage = [this]
    {
        const auto outcome = run (work());
        ASSERT_TRUE (outcome.has_value());
        EXPECT_EQ (outcome->status, 0);
        EXPECT_FALSE (outcome->attempted);
        EXPECT_EQ (outcome->message, "This result is downloading in another TEQO window. Try again shortly.");
        EXPECT_EQ (service.requestCount(), 0u);
    };

    {
        SCOPED_TRACE ("another process");
        test::LockHoldingProcess other (Downloads::lockName (target));
        ASSERT_TRUE (other.waitUntilHeld());
        expectWindowMessage();
    }

    {
        SCOPED_TRACE ("another processor of this process");
        const ScopedNamedProcessLock held (Downloads::lockName (target), 0);
        ASSERT_TRUE (held.isLocked());
        expectWindowMessage();
    }
}

TEST_F (HistoryDownload, ADownloadStoppedBySignOutHandsBackNothing)
{
    auto job = work();
    const auto cancelled = job.cancelled;
    int requests = 0;

    job.http = [&] (const juce::URL& url, const juce::String& method, const juce::String& headers, int timeoutMs)
    {
        ++requests;
        cancelled->store (true); // the account signs out while the lookup runs
        return Downloads::request (url, method, headers, timeoutMs);
    };

    service.on ("GET", historyJobPath, FakeReply::json (lookupReply (availableJob())));

    EXPECT_FALSE (run (job).has_value());
    EXPECT_EQ (requests, 1) << "the result is never fetched";
    EXPECT_FALSE (target.exists());
}
} // namespace
} // namespace teqo
