#include "processor/results/WorkspaceHistory.h"

#include "processor/PluginProcessor.h"

#include "tests/processor/ProcessorTestAccount.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AudioTestFiles.h"
#include "tests/support/FakeService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace teqo
{
namespace
{
using test::FakeReply;

constexpr auto firstJob = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
constexpr auto secondJob = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr auto thirdJob = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

juce::var parse (const std::string& text)
{
    return juce::JSON::parse (juce::String (text));
}

juce::var recoverableJob (const juce::String& id)
{
    auto job = parse (R"({"state": "succeeded", "recovery": {"enabled": true}, "result_expires_at": "2999-01-01T00:00:00Z"})");
    job.getDynamicObject()->setProperty ("id", id);
    return job;
}

class WorkspaceHistoryTest : public ::testing::Test
{
protected:
    WorkspaceHistoryTest() { signIn (*processor, account.accessToken); }

    std::unique_ptr<AudioPluginAudioProcessor> makeSignedIn (juce::AudioProcessor::WrapperType wrapper)
    {
        auto made = test::makeProcessor (wrapper, false);
        signIn (*made, account.accessToken);
        return made;
    }

    static void signIn (AudioPluginAudioProcessor& target, const juce::String& token)
    {
        test::signInProcessor (target, token);
        target.noteServiceConnection (true);
    }

    void servePage (const std::string& jobs, const std::string& cursor = "", int status = 200)
    {
        service.on ("GET", "/v1/jobs", FakeReply::text (R"({"jobs": )" + jobs + R"(, "next_cursor": ")" + cursor + "\"}", status,
                                                        "application/json"));
    }

    bool requestPage (const juce::String& cursor, bool merge)
    {
        requestJobHistory (*processor, account, cursor, merge);
        return test::runMessageLoopUntil ([this] { return ! processor->jobHistoryBusy; });
    }

    std::vector<std::string> listedIds()
    {
        const std::scoped_lock lock (processor->workspace.lock);
        std::vector<std::string> ids;

        for (const auto& job : processor->workspace.serverHistory)
            ids.push_back (job["id"].toString().toStdString());

        return ids;
    }

    juce::var listed (const juce::String& id)
    {
        const std::scoped_lock lock (processor->workspace.lock);

        for (const auto& job : processor->workspace.serverHistory)
            if (job["id"].toString() == id)
                return job;

        return {};
    }

    test::FakeService service;
    test::ScopedServiceEnvironment environment { service };
    EditorAccount account { true, "token-a", "user-a" };
    std::unique_ptr<AudioPluginAudioProcessor> processor = test::makeProcessor (juce::AudioProcessor::wrapperType_VST3, false);
};

//==============================================================================
TEST_F (WorkspaceHistoryTest, PagesAppendAndARefreshUpdatesInPlaceKeepingTheCursor)
{
    servePage (R"([{"id": "A", "state": "running", "client_context": {"clip_id": "clip-1"}}, 5, {"id": ""}, {"id": "B"}])", "c1");
    ASSERT_TRUE (requestPage ("", false));

    EXPECT_EQ (listedIds(), (std::vector<std::string> { "A", "B" })) << "elements without an id are skipped";
    EXPECT_EQ (listed ("A")["clipId"].toString(), "clip-1");
    EXPECT_EQ (listed ("B")["clipId"].toString(), "") << "a job without a client context";
    EXPECT_EQ (processor->jobHistoryCursor, "c1");
    EXPECT_TRUE (processor->jobHistoryLoaded);
    EXPECT_EQ (service.lastRequest().target, "/v1/jobs?limit=20");
    EXPECT_EQ (service.lastRequest().header ("Authorization"), "Bearer token-a");

    servePage (R"([{"id": "A", "state": "succeeded"}, {"id": "D"}])", "newer");
    ASSERT_TRUE (requestPage ("", true));
    EXPECT_EQ (listedIds(), (std::vector<std::string> { "A", "B", "D" }));
    EXPECT_EQ (listed ("A")["state"].toString(), "succeeded");
    EXPECT_EQ (processor->jobHistoryCursor, "c1") << "a refresh keeps where paging stopped";

    std::string manyJobs = "[";

    for (int i = 0; i < 21; ++i)
        manyJobs += (i > 0 ? "," : "") + std::string (R"({"id": "X)") + std::to_string (i) + "\"}";

    servePage (manyJobs + "]");
    ASSERT_TRUE (requestPage ("", true));
    EXPECT_EQ (processor->jobHistoryMessage, "Could not load processing history. Try again.") << "21 jobs are refused";
    EXPECT_EQ (listedIds(), (std::vector<std::string> { "A", "B", "D" }));
    EXPECT_EQ (processor->jobHistoryCursor, "c1");

    servePage (R"([{"id": "C"}])");
    ASSERT_TRUE (requestPage ("c1", false));
    EXPECT_EQ (service.lastRequest().target, "/v1/jobs?limit=20&before=c1");
    EXPECT_EQ (listedIds(), (std::vector<std::string> { "A", "B", "D", "C" }));
    EXPECT_EQ (processor->jobHistoryCursor, "");
    EXPECT_EQ (processor->jobHistoryMessage, "") << "a new request clears the old message";
}

TEST_F (WorkspaceHistoryTest, BadPagesShowAMessageByStatusAndChangeNothingElse)
{
    struct PageCase
    {
        std::string name;
        FakeReply reply;
        std::string message;
    };

    const std::string tooLongCursor = R"({"jobs": [], "next_cursor": ")" + std::string (2049, 'c') + "\"}";

    const std::vector<PageCase> cases {
        { "404", FakeReply::text ("", 404), "Server history is not available yet. Your local history is shown." },
        { "405", FakeReply::text ("", 405), "Server history is not available yet. Your local history is shown." },
        { "401", FakeReply::text ("", 401), "Sign in again to load processing history." },
        { "200 without jobs", FakeReply::text (R"({"next_cursor": ""})", 200, "application/json"), "Could not load processing history. Try again." },
        { "a cursor over 2048 characters", FakeReply::text (tooLongCursor, 200, "application/json"), "Could not load processing history. Try again." },
        { "not JSON", FakeReply::text ("<html>", 200, "text/html"), "Could not load processing history. Try again." },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        processor = makeSignedIn (juce::AudioProcessor::wrapperType_VST3);
        service.on ("GET", "/v1/jobs", row.reply);

        ASSERT_TRUE (requestPage ("", false));
        EXPECT_EQ (processor->jobHistoryMessage.toStdString(), row.message);
        EXPECT_FALSE (processor->jobHistoryLoaded);
        EXPECT_TRUE (listedIds().empty());
    }
}

TEST_F (WorkspaceHistoryTest, RefusedRequestsAreSilent)
{
    servePage ("[]", "c1");
    ASSERT_TRUE (requestPage ("", false));
    const auto before = service.requestCount();

    struct RefusalCase
    {
        std::string name;
        std::function<void()> request;
    };

    const std::vector<RefusalCase> cases {
        { "another cursor than the stored one", [&] { requestJobHistory (*processor, account, "other", false); } },
        { "a cursor over 2048 characters", [&] { requestJobHistory (*processor, account, juce::String::repeatedString ("c", 2049), false); } },
        { "not signed in", [&] { requestJobHistory (*processor, { false, account.accessToken, account.userId }, "", false); } },
        { "another token than the processor's", [&] { requestJobHistory (*processor, { true, "token-b", "user-b" }, "", false); } },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        row.request();
        EXPECT_FALSE (processor->jobHistoryBusy);
    }

    processor->noteServiceConnection (false);
    requestJobHistory (*processor, account, "", false);
    EXPECT_FALSE (processor->jobHistoryBusy) << "the service is not reachable";
    processor->noteServiceConnection (true);

    requestJobHistory (*processor, account, "", false);
    requestJobHistory (*processor, account, "", true);
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return ! processor->jobHistoryBusy; }));
    EXPECT_EQ (service.requestCount(), before + 1) << "one request at a time";
}

TEST_F (WorkspaceHistoryTest, RepliesOfAnotherAccountOrRequestAreDropped)
{
    servePage (R"([{"id": "A"}])", "c1");
    ASSERT_TRUE (requestPage ("", false));

    const JobHistoryReply good { 200, parse (R"({"jobs": [{"id": "late"}], "next_cursor": "late"})") };
    const JobHistoryRequest staleGeneration { processor->jobHistoryGeneration - 1, account.accessToken, false, false };
    applyJobHistoryPage (*processor, staleGeneration, good);
    EXPECT_EQ (listedIds(), (std::vector<std::string> { "A" }));

    // Another account signs in while a request of the first one is on its way.
    const JobHistoryRequest firstAccount { processor->jobHistoryGeneration, account.accessToken, false, false };
    signIn (*processor, "token-b");
    resetJobHistory (*processor, { true, "token-b", "user-b" }, "token-b");
    applyJobHistoryPage (*processor, firstAccount, good);

    EXPECT_TRUE (listedIds().empty()) << "the reset emptied the list and the late reply adds nothing";
    EXPECT_FALSE (processor->jobHistoryLoaded);
    EXPECT_EQ (processor->jobHistoryCursor, "");
    EXPECT_EQ (processor->jobHistoryMessage, "");
}

//==============================================================================
class HistoryDownloadCommand : public WorkspaceHistoryTest
{
protected:
    HistoryDownloadCommand()
    {
        // The page loaded this account's history first.
        resetJobHistory (*processor, account, account.accessToken);
        const std::scoped_lock lock (processor->workspace.lock);

        for (const auto* id : { firstJob, secondJob, thirdJob })
            processor->workspace.serverHistory.add (recoverableJob (id));

        for (const auto* suffix : { "/result-received", "/transfer" })
            service.on ("POST", std::string ("/v1/jobs/") + firstJob + suffix, FakeReply::json (juce::var()));
    }

    const WorkspaceHistoryDownloads::Entry& entry (const juce::String& id) { return processor->historyDownloads.entries[id]; }

    int requestsTo (const std::string& suffix)
    {
        int count = 0;

        for (const auto& request : service.requests())
            count += request.path.ends_with (suffix) ? 1 : 0;

        return count;
    }
};

TEST_F (HistoryDownloadCommand, ASavedDownloadIsReportedAndFoundOnDisk)
{
    const auto wav = test::encodeAudio ("wav", test::testSignal (1, 4410), 44100.0, 16);
    service.on ("GET", std::string ("/v1/jobs/") + firstJob, FakeReply::json (parse (
        std::string (R"({"job": {"id": ")") + firstJob + R"(", "state": "succeeded", "recovery": {"enabled": true}, "result_expires_at": "2999-01-01T00:00:00Z"}})")));
    service.on ("GET", std::string ("/v1/jobs/") + firstJob + "/result",
                FakeReply::text (std::string (static_cast<const char*> (wav.getData()), wav.getSize()), 200, "audio/wav"));

    downloadWorkspaceJobResult (*processor, account, firstJob, false);
    EXPECT_TRUE (entry (firstJob).busy);
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return ! entry (firstJob).busy; }));

    EXPECT_EQ (entry (firstJob).status, 200);
    EXPECT_EQ (entry (firstJob).message, "");
    EXPECT_TRUE (workspaceHistoryResultFile (*processor, account.userId, firstJob).existsAsFile());

    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return requestsTo ("/transfer") == 1 && requestsTo ("/result-received") == 1; }));
    const auto transfer = service.lastRequest().path.ends_with ("/transfer") ? service.lastRequest().json() : juce::var();
    EXPECT_EQ (transfer["action"].toString(), "download");
    EXPECT_EQ (transfer["download_mode"].toString(), "manual");

    // On disk now, the command does nothing more.
    const auto before = service.requestCount();
    processor->historyDownloads.entries.clear();
    downloadWorkspaceJobResult (*processor, account, firstJob, false);
    EXPECT_FALSE (entry (firstJob).busy);
    EXPECT_EQ (service.requestCount(), before);
}

TEST_F (HistoryDownloadCommand, AThirdDownloadWaitsForTheFirstTwo)
{
    std::promise<void> release;
    const auto released = release.get_future().share();

    for (const auto* id : { firstJob, secondJob })
        service.on ("GET", std::string ("/v1/jobs/") + id, [released] (const test::RecordedRequest&)
        {
            released.wait_for (std::chrono::seconds (10));
            return FakeReply::text ("", 404);
        });

    downloadWorkspaceJobResult (*processor, account, firstJob, true);
    downloadWorkspaceJobResult (*processor, account, secondJob, true);
    downloadWorkspaceJobResult (*processor, account, thirdJob, true);
    downloadWorkspaceJobResult (*processor, account, firstJob, true);

    EXPECT_TRUE (entry (firstJob).busy);
    EXPECT_TRUE (entry (secondJob).busy);
    EXPECT_FALSE (entry (thirdJob).busy);
    EXPECT_EQ (entry (thirdJob).message, "Wait for a download to finish, then try again.");

    release.set_value();
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return ! entry (firstJob).busy && ! entry (secondJob).busy; }));
    EXPECT_EQ (entry (firstJob).message, "This result is no longer available in cloud storage.");
    EXPECT_EQ (entry (firstJob).retryAt, 0);
    int lookups = 0;

    for (const auto& request : service.requests())
        lookups += request.method == "GET" ? 1 : 0;

    EXPECT_EQ (lookups, 2) << "the repeated command for a busy job changed nothing";
}

TEST_F (HistoryDownloadCommand, CompletionsReportByOutcomeAndStaleOnesAreDropped)
{
    const auto generation = processor->historyDownloads.generation;
    const auto token = account.accessToken;

    // Another window had saved the file: received, but no transfer.
    applyHistoryDownload (*processor, { generation, token, firstJob, 200, 0, "", false, false, false });
    ASSERT_TRUE (service.waitForRequests (1));
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return processor->eventReportPool->getNumJobs() == 0; }));
    EXPECT_EQ (requestsTo ("/result-received"), 1);
    EXPECT_EQ (requestsTo ("/transfer"), 0);
    EXPECT_EQ (entry (firstJob).status, 200);

    // A registry reset or a new token since the download began.
    applyHistoryDownload (*processor, { generation + 1, token, secondJob, 404, 0, "gone", true, false, false });
    applyHistoryDownload (*processor, { generation, "token-old", secondJob, 404, 0, "gone", true, false, false });
    EXPECT_EQ (processor->historyDownloads.entries.count (secondJob), 0u);
}

TEST_F (HistoryDownloadCommand, SignOutCancelsRunningDownloadsAndEmptiesTheRegistry)
{
    processor->historyDownloads.reset (account.userId, account.accessToken);
    processor->historyDownloads.entries[firstJob].busy = true;
    const auto runningFlag = processor->historyDownloads.cancelled;

    resetJobHistory (*processor, { false, "", "" }, "");

    EXPECT_TRUE (runningFlag->load());
    EXPECT_FALSE (processor->historyDownloads.cancelled->load());
    EXPECT_TRUE (processor->historyDownloads.entries.empty());
    EXPECT_TRUE (listedIds().empty());
}

TEST_F (HistoryDownloadCommand, ADownloadedFileCountsAsAvailableOnlyWhereItPlays)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        bool downloadCounts;  // the standalone program plays only the clip's own result file
    };

    for (const auto& c : { Case { juce::AudioProcessor::wrapperType_Standalone, false }, Case { juce::AudioProcessor::wrapperType_VST3, true } })
    {
        SCOPED_TRACE (c.wrapper);
        auto owner = makeSignedIn (c.wrapper);
        const auto file = WorkspaceHistoryDownloads::file (workspaceHistoryDownloadRoot(), account.userId, firstJob);
        const auto now = juce::Time::currentTimeMillis();

        auto job = recoverableJob (firstJob);
        addJobResultKeys (*owner, account.userId, job, now);
        EXPECT_FALSE ((bool) job["resultAvailable"]);
        EXPECT_TRUE ((bool) job["cloudResult"]["canDownload"]);

        ASSERT_TRUE (file.create());
        job = recoverableJob (firstJob);
        addJobResultKeys (*owner, account.userId, job, now);
        EXPECT_EQ ((bool) job["resultAvailable"], c.downloadCounts);

        // The clip's own result file counts in both.
        const auto recorded = file.getSiblingFile ("recorded.wav");
        ASSERT_TRUE (recorded.create());
        job = recoverableJob (firstJob);
        addJobResultKeys (*owner, account.userId, job, now, parse ("{\"resultPath\": " + juce::JSON::toString (recorded.getFullPathName()).toStdString() + "}"));
        EXPECT_TRUE ((bool) job["resultAvailable"]);

        ASSERT_TRUE (file.deleteFile());
        ASSERT_TRUE (recorded.deleteFile());
    }
}

TEST_F (HistoryDownloadCommand, TheEntryDecidesWhetherTheCloudResultCanBeDownloaded)
{
    const auto now = juce::Time::currentTimeMillis();

    struct EntryCase
    {
        std::string name;
        WorkspaceHistoryDownloads::Entry entry;
        bool available, canDownload;
    };

    const std::vector<EntryCase> cases {
        { "no outcome yet", {}, true, true },
        { "busy", { true, "", 0, 0 }, true, false },
        { "waiting for its retry time", { false, "Download limit reached. Try again later.", now + 5000, 429 }, true, false },
        { "gone", { false, "This result is no longer available in cloud storage.", 0, 410 }, false, false },
        { "refused", { false, "Sign in again to download this result.", 0, 401 }, false, false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        processor->historyDownloads.entries[firstJob] = row.entry;
        auto job = recoverableJob (firstJob);
        addJobResultKeys (*processor, account.userId, job, now);

        EXPECT_EQ ((bool) job["cloudResult"]["available"], row.available);
        EXPECT_EQ ((bool) job["cloudResult"]["canDownload"], row.canDownload);
        EXPECT_EQ (job["cloudResult"]["message"].toString(), row.entry.message);
        EXPECT_EQ (job["cloudResult"]["expiresAt"].toString(), "2999-01-01T00:00:00Z");
    }

    auto preview = recoverableJob (firstJob);
    preview.getDynamicObject()->setProperty ("preview", true);
    addJobResultKeys (*processor, account.userId, preview, now);
    EXPECT_FALSE (preview.getDynamicObject()->hasProperty ("cloudResult")) << "a preview has no cloud result";
}
} // namespace
} // namespace teqo
