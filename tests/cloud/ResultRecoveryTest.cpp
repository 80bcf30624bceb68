#include "cloud/JobHttp.h"
#include "cloud/ResultRecovery.h"
#include "processor/results/ResultRecoveryBody.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeJobs.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <mutex>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::FakeService;
using test::RecordedRequest;

using test::fakeJobId;
using test::fakeJobPath;
constexpr auto recoveredClipId = "6f9619ff8b86d011b42d00c04fc964ff";

// A clock whose pauses take (almost) no real time: each one moves the clock on by its length.
struct FastForwardClock
{
    std::atomic<double> now { 1000.0 };
    std::atomic<double> paused { 0.0 };

    RecoveryClock clock()
    {
        return { [this] { return now.load(); },
                 [this] (int milliseconds)
                 {
                     juce::Thread::sleep (1);
                     now = now + milliseconds;
                     paused = paused + milliseconds;
                 } };
    }
};

// Runs one recovery body on its own thread and keeps what it hands over.
struct RecoveryRun final : juce::Thread
{
    RecoveryRun (ProcessedResultRecoveryRequest r, RecoveryClock c)
        : juce::Thread ("Recover processed file"), request (std::move (r)), clock (std::move (c))
    {
    }

    ~RecoveryRun() override
    {
        signalThreadShouldExit();
        notify();
        http.requestExit();
        stopThread (-1);
    }

    void run() override
    {
        const auto perform = makeJobRequestFunction (http, true, [] { return juce::String(); }, {});
        const auto exchange = [&perform] (const juce::String& url, const juce::String& method, const juce::String& headers, int timeout)
        { return perform ({ url, {} }, method, headers, timeout); };

        recoverCompletedFile (*this, std::move (request), exchange,
                              [this] (auto, std::shared_ptr<RecoveredProcessedFile> file, const juce::String& text)
                              {
                                  const std::lock_guard guard (lock);
                                  recovered = std::move (file);
                                  message = text;
                                  completed = true;
                              },
                              clock);
    }

    bool finish()
    {
        startThread();
        return waitForThreadToExit (20000);
    }

    ProcessedResultRecoveryRequest request;
    RecoveryClock clock;
    JobHttpClient http;
    std::mutex lock;
    std::shared_ptr<RecoveredProcessedFile> recovered;
    juce::String message;
    std::atomic<bool> completed { false };
};

juce::var jobWithContext (const juce::String& state, const juce::String& context, const juce::String& id = fakeJobId)
{
    return juce::JSON::parse (R"({"job": {"id": ")" + id + R"(", "state": ")" + state + R"(", "revision": 3, "client_context": )"
                              + context + "}}");
}

juce::String matchingContext()
{
    return juce::String (R"({"clip_id": ")") + recoveredClipId + R"(", "source_revision": "src-1", "settings_revision": "set-1"})";
}

struct ResultRecoveryTest : ::testing::Test
{
    FakeService service;
    test::ScopedServiceEnvironment environment { service };
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    juce::File source = folder.getChildFile ("take.wav");
    FastForwardClock fakeClock;

    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (source.replaceWithText ("source audio"));
        service.on ("GET", fakeJobPath, FakeReply::json (jobWithContext ("succeeded", matchingContext())));
        service.on ("GET", fakeJobPath + "/result",
                    test::audioResultReply (test::encodeAudio ("wav", test::testSignal (1, 441), 44100.0, 16)));
    }

    void TearDown() override
    {
        ::unlink (folder.getChildFile ("fifo").getFullPathName().toRawUTF8());
        folder.deleteRecursively();
    }

    juce::var record (const juce::String& sourcePath, const juce::String& hash)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("jobId", fakeJobId);
        object->setProperty ("clipId", recoveredClipId);
        object->setProperty ("account", "ada");
        object->setProperty ("sourcePath", sourcePath);
        object->setProperty ("resultPath", folder.getChildFile ("lost.wav").getFullPathName());
        object->setProperty ("sourceHash", hash);
        object->setProperty ("sourceRevision", "src-1");
        object->setProperty ("settingsRevision", "set-1");
        return juce::var (object);
    }

    ProcessedResultRecoveryRequest request()
    {
        ProcessedResultRecoveryRequest made;
        made.record = record (source.getFullPathName(), juce::SHA256 (source).toHexString());
        made.accessToken = "token";
        made.sourceAudio = test::testSignal (1, 441);
        made.sourceSamples = 441;
        made.renderOutputChannels = 2;
        made.sampleRate = 44100.0;
        made.outputFolder = folder.getChildFile ("Processed");
        return made;
    }

    std::unique_ptr<RecoveryRun> run (ProcessedResultRecoveryRequest made)
    {
        auto recovery = std::make_unique<RecoveryRun> (std::move (made), fakeClock.clock());
        EXPECT_TRUE (recovery->finish());
        return recovery;
    }

    std::size_t resultDownloads() const
    {
        std::size_t count = 0;
        for (const auto& r : service.requests())
            count += r.path == fakeJobPath + "/result" ? 1 : 0;
        return count;
    }
};

TEST_F (ResultRecoveryTest, ARecoveredResultIsWrittenAndKeptOnlyWhenAdopted)
{
    juce::File written;

    for (const auto adopt : { false, true })
    {
        auto recovery = run (request());
        ASSERT_TRUE (recovery->completed);
        ASSERT_NE (recovery->recovered, nullptr);
        written = recovery->recovered->file;

        EXPECT_EQ (recovery->recovered->audio.getNumSamples(), 441);
        EXPECT_TRUE (written.getFileName().startsWith ("Recovered-"));
        EXPECT_EQ (written.getFileNameWithoutExtension().length(), 10 + 32);
        EXPECT_EQ (written.getParentDirectory(), folder.getChildFile ("Processed"));
        EXPECT_TRUE (written.existsAsFile());
        EXPECT_EQ (service.lastRequest().header ("Authorization"), "Bearer token");

        recovery->recovered->keepFile = adopt;
        recovery.reset();
        EXPECT_EQ (written.existsAsFile(), adopt);
    }
}

TEST_F (ResultRecoveryTest, RepliesThatEndTheRecovery)
{
    const struct
    {
        const char* name;
        FakeReply job;
        const char* message;
    } cases[] = {
        { "job failed", FakeReply::json (jobWithContext ("failed", matchingContext())), recoveryText::couldNotRecover },
        { "job cancelled", FakeReply::json (jobWithContext ("cancelled", matchingContext())), recoveryText::couldNotRecover },
        { "another job", FakeReply::json (jobWithContext ("succeeded", matchingContext(), "7c9e6679-7425-40de-944b-e07fc1f90ae7")),
          recoveryText::couldNotRecover },
        { "another clip", FakeReply::json (jobWithContext ("succeeded", R"({"clip_id": "other", "source_revision": "src-1", "settings_revision": "set-1"})")),
          recoveryText::couldNotRecover },
        { "another source", FakeReply::json (jobWithContext ("succeeded", juce::String (R"({"clip_id": ")") + recoveredClipId + R"(", "source_revision": "x", "settings_revision": "set-1"})")),
          recoveryText::couldNotRecover },
        { "other settings", FakeReply::json (jobWithContext ("succeeded", juce::String (R"({"clip_id": ")") + recoveredClipId + R"(", "source_revision": "src-1", "settings_revision": "x"})")),
          recoveryText::couldNotRecover },
        { "gone", FakeReply::text ("", 404), recoveryText::noLongerAvailable },
        { "expired", FakeReply::text ("", 410), recoveryText::noLongerAvailable },
        { "forbidden", FakeReply::text ("", 403), recoveryText::couldNotRecover },
    };

    for (const auto& c : cases)
    {
        service.on ("GET", fakeJobPath, c.job);
        auto recovery = run (request());

        ASSERT_TRUE (recovery->completed) << c.name;
        EXPECT_EQ (recovery->message, c.message) << c.name;
        EXPECT_EQ (recovery->recovered->audio.getNumSamples(), 0) << c.name;
        EXPECT_EQ (recovery->recovered->file, juce::File()) << c.name;
        EXPECT_FALSE (recovery->recovered->serviceUnreachable) << c.name;
    }

    EXPECT_EQ (resultDownloads(), 0u);
}

TEST_F (ResultRecoveryTest, ARecordWithoutRevisionsSkipsThoseChecks)
{
    auto made = request();
    made.record.getDynamicObject()->setProperty ("sourceRevision", "");
    made.record.getDynamicObject()->setProperty ("settingsRevision", "");
    service.on ("GET", fakeJobPath, FakeReply::json (jobWithContext ("succeeded", juce::String (R"({"clip_id": ")") + recoveredClipId + "\"}")));

    auto recovery = run (std::move (made));
    EXPECT_EQ (recovery->recovered->audio.getNumSamples(), 441);
}

TEST_F (ResultRecoveryTest, AnUnreachableServiceIsReportedAsSuch)
{
    service.stop();
    auto recovery = run (request());

    ASSERT_TRUE (recovery->completed);
    EXPECT_TRUE (recovery->recovered->serviceUnreachable);
    EXPECT_EQ (recovery->message, recoveryText::connectToRecover);
}

TEST_F (ResultRecoveryTest, TransientRepliesWaitAsTheServiceAsks)
{
    const struct
    {
        const char* name;
        const char* retryAfter; // null: no header
        double waitedMs;        // negative: no second attempt
    } cases[] = {
        { "zero waits a second", "0", 1000.0 },
        { "no header waits five seconds", nullptr, 5000.0 },
        { "two hours is too long", "7200", -1.0 },
    };

    for (const auto& c : cases)
    {
        auto busy = FakeReply::text ("", 503);

        if (c.retryAfter != nullptr)
            busy.withHeader ("Retry-After", c.retryAfter);

        service.on ("GET", fakeJobPath, test::inTurn ({ busy, FakeReply::json (jobWithContext ("succeeded", matchingContext())) }));
        const auto before = service.requestCount();
        fakeClock.paused = 0.0;

        auto recovery = run (request());
        ASSERT_TRUE (recovery->completed) << c.name;

        if (c.waitedMs < 0.0)
        {
            EXPECT_EQ (service.requestCount() - before, 1u) << c.name;
            EXPECT_EQ (recovery->message, recoveryText::temporarilyLimited) << c.name;
            EXPECT_EQ (fakeClock.paused.load(), 0.0) << c.name;
        }
        else
        {
            EXPECT_EQ (recovery->recovered->audio.getNumSamples(), 441) << c.name;
            EXPECT_GE (fakeClock.paused.load(), c.waitedMs) << c.name;
            EXPECT_LT (fakeClock.paused.load(), c.waitedMs + 250.0) << c.name;
        }
    }
}

TEST_F (ResultRecoveryTest, ThreeTransientRepliesEndTheRecovery)
{
    service.on ("GET", fakeJobPath, FakeReply::text ("", 429));
    auto recovery = run (request());

    EXPECT_EQ (service.requestCount(), 3u);
    EXPECT_EQ (recovery->message, recoveryText::temporarilyLimited);
    EXPECT_FALSE (recovery->recovered->serviceUnreachable);
}

TEST_F (ResultRecoveryTest, AThirdRecoveryWaitsForADownloadSlot)
{
    ASSERT_TRUE (RecoveryDownloadSlot::tryTake());
    ASSERT_TRUE (RecoveryDownloadSlot::tryTake());
    EXPECT_FALSE (RecoveryDownloadSlot::tryTake());

    RecoveryRun third (request(), fakeClock.clock());
    third.startThread();

    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return fakeClock.paused.load() >= 1000.0; }));
    EXPECT_EQ (service.requestCount(), 0u);
    EXPECT_FALSE (third.completed);

    RecoveryDownloadSlot::release();
    EXPECT_TRUE (third.waitForThreadToExit (20000));
    EXPECT_TRUE (third.completed);
    EXPECT_EQ (RecoveryDownloadSlot::held(), 1) << "the third gave its slot back";
    RecoveryDownloadSlot::release();
}

TEST_F (ResultRecoveryTest, AChangedSourceWritesNoFile)
{
    // Changed before: nothing is asked of the service.
    ASSERT_TRUE (source.replaceWithText ("another take"));
    auto made = request();
    made.record.getDynamicObject()->setProperty ("sourceHash", juce::SHA256 (juce::String ("source audio").toUTF8()).toHexString());
    auto before = run (made);
    EXPECT_EQ (service.requestCount(), 0u);
    EXPECT_EQ (before->message, recoveryText::couldNotRecover);

    // Changed while the result was on its way.
    auto current = request();
    service.on ("GET", fakeJobPath + "/result", [this] (const RecordedRequest&)
    {
        source.replaceWithText ("yet another take");
        return test::audioResultReply (test::encodeAudio ("wav", test::testSignal (1, 441), 44100.0, 16));
    });
    auto during = run (std::move (current));

    EXPECT_EQ (resultDownloads(), 1u);
    EXPECT_EQ (during->message, recoveryText::couldNotRecover);
    EXPECT_EQ (during->recovered->file, juce::File());
    EXPECT_EQ (during->recovered->audio.getNumSamples(), 0);
    EXPECT_FALSE (folder.getChildFile ("Processed").exists() && folder.getChildFile ("Processed").getNumberOfChildFiles (juce::File::findFiles) > 0);
}

TEST_F (ResultRecoveryTest, ASourceThatIsNoPlainFileIsNeverRead)
{
    const auto fifo = folder.getChildFile ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    auto made = request();
    made.record = record (fifo.getFullPathName(), juce::String::repeatedString ("a", 64));
    auto recovery = run (std::move (made));

    ASSERT_TRUE (recovery->completed);
    EXPECT_EQ (recovery->message, recoveryText::couldNotRecover);
    EXPECT_EQ (service.requestCount(), 0u);
}

TEST (ResultRecoveryChecks, SameRecoverySource)
{
    ProcessedResultRecoveryRequest request;
    request.sourceAudio = test::testSignal (1, 64);
    request.sourceSamples = 64;

    auto changed = test::testSignal (1, 64);
    changed.setSample (0, 63, 0.25f);

    EXPECT_TRUE (sameRecoverySource (test::testSignal (1, 64), 64, request));
    EXPECT_TRUE (sameRecoverySource (test::testSignal (1, 100), 64, request)) << "only the recorded length counts";
    EXPECT_FALSE (sameRecoverySource (test::testSignal (2, 64), 64, request)) << "one more channel";
    EXPECT_FALSE (sameRecoverySource (changed, 64, request));
    EXPECT_FALSE (sameRecoverySource (test::testSignal (1, 64), 63, request));
    EXPECT_FALSE (sameRecoverySource (test::testSignal (1, 32), 64, request));
    EXPECT_TRUE (sameRecoverySource ({}, 0, ProcessedResultRecoveryRequest {})) << "both empty";
}

TEST (ResultRecoveryChecks, FetchRefusesWithoutAsking)
{
    auto asked = 0;
    const RecoveryExchange exchange = [&] (const juce::String&, const juce::String&, const juce::String&, int)
    {
        ++asked;
        return JobHttpReply {};
    };
    const auto record = juce::JSON::parse (R"({"jobId": "x"})");

    EXPECT_EQ (fetchSavedResult (juce::var(), "token", exchange, [] { return false; }, {}).status, 0);
    EXPECT_EQ (fetchSavedResult (record, "", exchange, [] { return false; }, {}).status, 0);
    EXPECT_EQ (fetchSavedResult (record, "token", exchange, [] { return true; }, {}).status, 0);
    EXPECT_EQ (fetchSavedResult (record, "token", exchange, [] { return false; }, "a\r\nb").status, 0);
    EXPECT_EQ (fetchSavedResult (record, "token", exchange, [] { return false; }, juce::String::repeatedString ("c", 129)).status, 0);
    EXPECT_EQ (asked, 0);
}
} // namespace
} // namespace teqo
