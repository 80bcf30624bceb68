// The account's processing history on the workspace page: paging through the service's job
// list and downloading results that are not on this computer. Replies are applied on the
// message thread only while the processor, the account's token and the request's generation
// are unchanged.

#include "processor/results/WorkspaceHistory.h"

#include "account/BackgroundTasks.h"
#include "cloud/AsyncJobClient.h"
#include "cloud/JobHistoryPage.h"
#include "processor/PluginProcessor.h"

namespace teqo
{
namespace
{
using ProcessorReference = juce::WeakReference<AudioPluginAudioProcessor>;

void publishWorkspacePage (AudioPluginAudioProcessor& processor)
{
    if (auto* page = dynamic_cast<WorkspacePagePublisher*> (processor.getActiveEditor()))
        page->publishWorkspacePage();
}

// The clip setup's "resultPath" names an existing file.
bool recordedResultExists (const juce::var& clipSetup)
{
    const auto path = clipSetup["resultPath"].toString();
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}
} // namespace

void applyJobHistoryPage (AudioPluginAudioProcessor& processor, const JobHistoryRequest& request, const JobHistoryReply& reply)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A reply of another account or an older request; the reset that made it stale owns the
    // busy flag.
    if (processor.backgroundAccessToken() != request.token || processor.jobHistoryAccount != request.token
        || processor.jobHistoryGeneration != request.generation)
        return;

    processor.jobHistoryBusy = false;

    if (isGoodJobHistoryPage (reply))
    {
        {
            const std::scoped_lock lock (processor.workspace.lock);

            if (! request.nextPage && ! request.keepCursor)
                processor.workspace.serverHistory.clear();

            mergeJobHistoryPage (processor.workspace.serverHistory, reply.body);
        }

        processor.jobHistoryLoaded = true;

        if (! request.keepCursor)
            processor.jobHistoryCursor = reply.body["next_cursor"].toString();
    }
    else
    {
        processor.jobHistoryMessage = jobHistoryFailureMessage (reply.status);
    }

    publishWorkspacePage (processor);
}

void applyHistoryDownload (AudioPluginAudioProcessor& processor, const WorkspaceHistoryDownloads::Outcome& outcome)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& downloads = processor.historyDownloads;

    if (downloads.generation != outcome.generation || processor.backgroundAccessToken() != outcome.token
        || processor.accountToken != outcome.token)
        return;

    downloads.entries[outcome.jobId] = { false, outcome.message, outcome.retryAt, outcome.status };

    if (outcome.status == 200)
        processor.confirmResultDelivery (outcome.jobId);

    if (outcome.saved)
        processor.reportCloudTransfer (outcome.jobId, "download", outcome.automatic);
    else if (outcome.attempted)
        processor.reportCloudTransfer (outcome.jobId, "download_failed", outcome.automatic);

    publishWorkspacePage (processor);
}

namespace
{
juce::var historyRecord (const AudioPluginAudioProcessor& processor, const juce::String& jobId)
{
    const auto snapshot = processor.workspace.snapshot();

    if (const auto* jobs = snapshot["jobs"].getArray())
        for (const auto& job : *jobs)
            if (job["id"].toString() == jobId)
                return job;

    return {};
}
} // namespace

void resetJobHistory (AudioPluginAudioProcessor& processor, const EditorAccount& account, const juce::String& token)
{
    JUCE_ASSERT_MESSAGE_THREAD
    processor.historyDownloads.reset (account.userId, token);

    if (processor.jobHistoryAccount == token)
        return;

    processor.jobHistoryAccount = token;

    {
        const std::scoped_lock lock (processor.workspace.lock);
        processor.workspace.serverHistory.clear();
    }

    processor.jobHistoryBusy = false;
    processor.jobHistoryLoaded = false;
    processor.jobHistoryCursor.clear();
    processor.jobHistoryMessage.clear();
    ++processor.jobHistoryGeneration;
}

void requestJobHistory (AudioPluginAudioProcessor& processor, const EditorAccount& account,
                        const juce::String& cursor, bool merge)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto token = account.accessToken;

    if (token.isEmpty() || ! account.signedIn || processor.backgroundAccessToken() != token
        || ! processor.serviceConnection.available())
        return;

    resetJobHistory (processor, account, token);

    if (processor.jobHistoryBusy || cursor.length() > maxJobHistoryCursorLength
        || (cursor.isNotEmpty() && cursor != processor.jobHistoryCursor))
        return;

    processor.jobHistoryBusy = true;
    processor.jobHistoryMessage.clear();

    // A refresh keeps the older pages and where paging stopped; before anything is loaded it
    // is a plain first page.
    const JobHistoryRequest request { ++processor.jobHistoryGeneration, token, cursor.isNotEmpty(),
                                      cursor.isEmpty() && merge && processor.jobHistoryLoaded };

    const auto launched = launchBackgroundTask ([url = jobHistoryUrl (cursor), request, weak = ProcessorReference (&processor)]
    {
        const auto reply = fetchJobHistoryPage (url, request.token);
        juce::MessageManager::callAsync ([weak, request, reply]
        {
            if (auto* owner = weak.get())
                applyJobHistoryPage (*owner, request, reply);
        });
    });

    if (! launched)
        processor.jobHistoryBusy = false;
}

juce::var jobHistoryState (const AudioPluginAudioProcessor& processor)
{
    juce::DynamicObject::Ptr state (new juce::DynamicObject());
    state->setProperty ("busy", processor.jobHistoryBusy);
    state->setProperty ("loaded", processor.jobHistoryLoaded);
    state->setProperty ("nextCursor", processor.jobHistoryCursor);
    state->setProperty ("message", processor.jobHistoryMessage);
    return juce::var (state.get());
}

juce::File workspaceHistoryDownloadRoot()
{
    return WorkspaceHistoryDownloads::defaultRoot();
}

juce::File workspaceHistoryResultFile (AudioPluginAudioProcessor& processor, const juce::String& userId,
                                       const juce::String& jobId)
{
    return workspaceHistoryResultFile (processor.workspace.jobClip (jobId, processor.currentLocalClip()), userId, jobId);
}

juce::File workspaceHistoryResultFile (const juce::var& clipSetup, const juce::String& userId, const juce::String& jobId)
{
    if (recordedResultExists (clipSetup))
        return juce::File (clipSetup["resultPath"].toString());

    return WorkspaceHistoryDownloads::file (workspaceHistoryDownloadRoot(), userId, jobId);
}

void downloadWorkspaceJobResult (AudioPluginAudioProcessor& processor, const EditorAccount& account,
                                 const juce::String& jobId, bool automatic)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto& token = account.accessToken;

    if (! account.signedIn || token.isEmpty() || token != processor.accountToken || account.userId.isEmpty()
        || ! processor.serviceConnection.available() || ! AsyncJobClient::validId (jobId))
        return;

    resetJobHistory (processor, account, token);
    const auto now = juce::Time::currentTimeMillis();

    if (! WorkspaceHistoryDownloads::available (historyRecord (processor, jobId), now)
        || workspaceHistoryResultFile (processor, account.userId, jobId).existsAsFile())
        return;

    auto& downloads = processor.historyDownloads;
    auto& entry = downloads.entries[jobId];

    // The page already shows such a job as not downloadable.
    if (entry.busy || entry.retryAt > now)
        return;

    if (downloads.busyCount() >= WorkspaceHistoryDownloads::maxBusyDownloads)
    {
        entry.message = "Wait for a download to finish, then try again.";
        return;
    }

    entry.busy = true;
    entry.message.clear();
    entry.status = 0;

    const WorkspaceHistoryDownloads::Work work { downloads.generation,
                                                 downloads.cancelled,
                                                 token,
                                                 WorkspaceHistoryDownloads::file (workspaceHistoryDownloadRoot(), account.userId, jobId),
                                                 jobId,
                                                 downloads.http,
                                                 automatic };

    const auto launched = launchBackgroundTask ([work, weak = ProcessorReference (&processor)]
    {
        if (const auto outcome = WorkspaceHistoryDownloads::download (work))
            juce::MessageManager::callAsync ([weak, finished = *outcome]
            {
                if (auto* owner = weak.get())
                    applyHistoryDownload (*owner, finished);
            });
    });

    if (! launched)
    {
        entry.busy = false;
        entry.message = "Could not start this download. Try again.";
    }
}

void addJobResultKeys (AudioPluginAudioProcessor& processor, const juce::String& userId, juce::var& job, std::int64_t nowMs)
{
    const auto jobId = job["id"].toString();
    addJobResultKeys (processor, userId, job, nowMs, processor.workspace.jobClip (jobId, processor.currentLocalClip()));
}

void addJobResultKeys (AudioPluginAudioProcessor& processor, const juce::String& userId, juce::var& job, std::int64_t nowMs,
                       const juce::var& clipSetup)
{
    // The standalone program plays a job's result only from its clip's result path, so only that
    // counts there; the plug-in also takes the job's history download.
    const auto onDisk = processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone
                          ? recordedResultExists (clipSetup)
                          : workspaceHistoryResultFile (clipSetup, userId, job["id"].toString()).existsAsFile();
    processor.historyDownloads.addResultKeys (job, onDisk, processor.serviceConnection.available(), nowMs);
}
} // namespace teqo
