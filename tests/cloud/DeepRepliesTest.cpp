// A hostile service answers every request with half a megabyte of "[": nested that deep, the
// framework's JSON parser would overflow the stack of the thread that reads the reply and take
// the host down. Every reader of service replies refuses it as an unusable reply and changes
// nothing.
#include "cloud/AsyncJobClient.h"
#include "cloud/JobAccessChecks.h"
#include "cloud/JobHistoryPage.h"
#include "cloud/JobUpload.h"
#include "cloud/ResultRecovery.h"
#include "cloud/UploadThread.h"
#include "cloud/VocalPreviewJob.h"
#include "cloud/WorkspaceHistoryDownloads.h"

#include "tests/cloud/VocalPreviewFakes.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeJobs.h"
#include "tests/support/FakeService.h"
#include "tests/support/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace teqo
{
namespace
{
using test::FakeReply;
using test::FakeService;

using test::fakeJobId;
using test::fakeJobPath;
const auto nestedBody = std::string (512 * 1024, '[');

FakeReply deepReply (int status = 200)
{
    return FakeReply::text (nestedBody, status, "application/json");
}

// A job client over the fake service that gives up after three pauses, recording what it learns.
struct RecordingClient
{
    JobHttpClient http;
    int waits = 0;
    juce::StringArray jobIds;
    int jobs = 0;

    AsyncJobClient client()
    {
        AsyncJobClient c;
        c.request = makeJobRequestFunction (http, false, {}, {});
        c.setPhase = [] (int) {};
        c.isAbandoned = [this] { return waits >= 3; };
        c.cancelRequested = [] { return false; };
        c.wait = [this] (int) { ++waits; };
        c.onHandle = [this] (const JobHandle& handle) { jobIds.add (handle.jobId); };
        c.onJob = [this] (const juce::var&) { ++jobs; };
        return c;
    }

    juce::String summary (const JobHttpReply& reply) const
    {
        return "status " + juce::String (reply.status) + ", job ids " + jobIds.joinIntoString (",") + ", jobs "
             + juce::String (jobs);
    }
};

struct DeepReplyCase
{
    const char* name;
    // Scripts the routes it asks with deep replies, runs the reader and says what came of it.
    std::function<juce::String (FakeService&)> run;
    juce::String expected;
};

void PrintTo (const DeepReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeepReplies : public ::testing::TestWithParam<DeepReplyCase> {};

TEST_P (DeepReplies, AreRefusedAndChangeNothing)
{
    FakeService service;
    const test::ScopedServiceEnvironment environment (service);
    EXPECT_EQ (GetParam().run (service), GetParam().expected);
}

const std::vector<DeepReplyCase> deepReplyCases {
    { "history page",
      [] (FakeService& service)
      {
          service.on ("GET", "/v1/jobs", deepReply());
          const auto page = test::onWorkerThread ([] { return fetchJobHistoryPage (jobHistoryUrl ({}), "token"); });
          juce::Array<juce::var> list { juce::var ("kept") };

          if (isGoodJobHistoryPage (page))
              mergeJobHistoryPage (list, page.body);

          return "good " + juce::String (isGoodJobHistoryPage (page) ? "yes" : "no") + ", entries " + juce::String (list.size());
      },
      "good no, entries 1" },
    { "download lookup",
      [] (FakeService& service)
      {
          service.on ("GET", fakeJobPath, deepReply());
          WorkspaceHistoryDownloads::Work work;
          work.cancelled = std::make_shared<std::atomic<bool>> (false);
          work.token = "token";
          work.target = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("download.wav");
          work.jobId = fakeJobId;
          work.http = WorkspaceHistoryDownloads::request;
          const auto outcome = test::onWorkerThread ([&] { return WorkspaceHistoryDownloads::download (work); });
          return juce::String (outcome->status) + " " + outcome->message + (work.target.exists() ? " (file)" : " (no file)")
               + ", requests " + juce::String ((int) service.requestCount());
      },
      "410 This result is no longer available in cloud storage. (no file), requests 1" },
    { "vocal preview",
      [] (FakeService& service)
      {
          service.on ("POST", "/v1/vocal-previews", deepReply());
          std::atomic<double> monotonic { 0.0 };
          auto ties = test::quickVocalPreviewEnvironment (monotonic);
          VocalPreviewUpload upload;
          upload.accessToken = "token";
          upload.userName = "singer";
          upload.metadata = juce::JSON::parse (R"({"voice": "v-1", "operations": ["voice_conversion"]})");
          upload.sourceSampleRate = 48000.0;
          upload.dry = test::testSignal (1, 96000);
          upload.stop = std::make_shared<std::atomic<bool>> (false);
          const auto outcome = test::onWorkerThread ([&] { return runVocalPreviewExchange (upload, ties); });
          return outcome->message + ", audio " + juce::String (outcome->wet.getNumSamples());
      },
      juce::String (vocalPreviewMessage::couldNotStart) + ", audio 0" },
    { "job creation",
      [] (FakeService& service)
      {
          service.on ("POST", "/v1/jobs", deepReply (202));
          RecordingClient recording;
          const auto client = recording.client();
          const auto reply = test::onWorkerThread ([&] { return client.run ({ service.url ("/v1/jobs"), {} }, {}, "token", { {}, "key", "fp" }); });
          return recording.summary (reply);
      },
      "status 0, job ids , jobs 0" },
    { "job status",
      [] (FakeService& service)
      {
          service.on ("GET", fakeJobPath, deepReply());
          RecordingClient recording;
          const auto client = recording.client();
          const auto reply = test::onWorkerThread ([&] { return client.run ({}, {}, "token", { fakeJobId, "key", "fp" }); });
          return recording.summary (reply);
      },
      juce::String ("status 0, job ids ") + fakeJobId + ", jobs 0" },
    { "saved-job lookup",
      [] (FakeService& service)
      {
          service.on ("GET", "/v1/jobs", deepReply());
          RecordingClient recording;
          const auto client = recording.client();
          const auto reply = test::onWorkerThread ([&] { return lookUpSavedJob (client, "token", { {}, "request-1", "fp" }); });
          return recording.summary (reply);
      },
      "status 0, job ids , jobs 0" },
    { "access checks",
      [] (FakeService& service)
      {
          service.on ("GET", "/v1/processing-access", deepReply());
          service.on ("GET", "/v1/dirovi-zoda", deepReply());
          JobHttpClient http;
          const auto send = makeJobRequestFunction (http, false, {}, {});
          const auto selection = juce::JSON::parse (R"({"clone": {"id": "x"}, "quality": "hq",
              "qualityQuote": {"mode": "clone", "additional_credits_per_second": 5, "rate_revision": 3}})");
          const auto wav = test::encodeAudio ("wav", test::testSignal (1, 4000), 2000.0, 16);
          juce::DynamicObject metadata;

          const auto access = test::onWorkerThread ([&] { return checkProcessingAccess (send, "token", selection, wav).getErrorMessage(); });
          const auto pass = test::onWorkerThread ([&]
          {
              const auto result = checkDiroviZoda (send, "token", juce::String::repeatedString ("a", 64), metadata);
              return result.wasOk() ? juce::String ("ok") : result.getErrorMessage();
          });
          return access + " / pass " + pass + (metadata.hasProperty ("dirovi_zoda") ? ", proof" : ", no proof");
      },
      juce::String (accessCheckText::highQuality) + " / pass " + accessCheckText::diroviZoda + ", no proof" },
    { "transport offer",
      [] (FakeService& service)
      {
          service.on ("GET", "/v1/jobs/audio-transport", deepReply());
          JobHttpClient http;
          return juce::String (test::onWorkerThread ([&] { return negotiateFlacTransport (http); }) ? "FLAC" : "WAV");
      },
      "WAV" },
    { "saved result recovery",
      [] (FakeService& service)
      {
          service.on ("GET", fakeJobPath, deepReply());
          JobHttpClient http;
          const auto perform = makeJobRequestFunction (http, true, {}, {});
          const RecoveryExchange exchange = [&] (const juce::String& url, const juce::String& method, const juce::String& headers, int timeout)
          { return perform ({ url, {} }, method, headers, timeout); };
          auto* record = new juce::DynamicObject();
          record->setProperty ("jobId", fakeJobId);
          record->setProperty ("clipId", "6f9619ff8b86d011b42d00c04fc964ff");
          const auto reply = test::onWorkerThread ([&] { return fetchSavedResult (juce::var (record), "token", exchange, [] { return false; }, {}); });
          return "status " + juce::String (reply.status) + ", requests " + juce::String ((int) service.requestCount());
      },
      "status 0, requests 1" },
};

INSTANTIATE_TEST_SUITE_P (EveryReader, DeepReplies, ::testing::ValuesIn (deepReplyCases),
                          [] (const auto& row) { return juce::String (row.param.name).replaceCharacters (" -", "__").toStdString(); });
} // namespace
} // namespace teqo
