#pragma once

#include "account/EditorAccount.h"
#include "cloud/JobHistoryPage.h"
#include "cloud/WorkspaceHistoryDownloads.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class AudioPluginAudioProcessor;

namespace teqo
{
// The editor's history reset for this account and token: the download registry and the job
// history status are emptied when they belong to another account. Sign-out passes an empty
// token. Message thread.
void resetJobHistory (AudioPluginAudioProcessor& processor, const EditorAccount& account, const juce::String& token);

// The page command "jobHistory": the first page (empty cursor), the next page (the stored
// cursor) or a refresh (empty cursor, merge). Refusals are silent. Message thread.
void requestJobHistory (AudioPluginAudioProcessor& processor, const EditorAccount& account,
                        const juce::String& cursor, bool merge);

// What a history page request carries to its reply: the generation and token it was made
// with, whether it asked for an older page, and whether it keeps the stored cursor (a refresh).
struct JobHistoryRequest
{
    std::int64_t generation = 0;
    juce::String token;
    bool nextPage = false;
    bool keepCursor = false;
};

// Merges a page into the server history, or records why it could not be taken, and
// republishes the page; a reply of another account or request is dropped unseen. Message thread.
void applyJobHistoryPage (AudioPluginAudioProcessor& processor, const JobHistoryRequest& request, const JobHistoryReply& reply);

// The job history status as the page reads it: {"busy", "loaded", "nextCursor", "message"}.
// Message thread.
juce::var jobHistoryState (const AudioPluginAudioProcessor& processor);

// Where downloaded history results go. Any thread.
juce::File workspaceHistoryDownloadRoot();

// The job's processed file on this computer: its clip's recorded result when that file
// exists, else where a download puts it (possibly an empty path). Message thread.
juce::File workspaceHistoryResultFile (AudioPluginAudioProcessor& processor, const juce::String& userId,
                                       const juce::String& jobId);

// The page command "downloadJobResult". The outcome reaches the page through the registry.
// Message thread.
void downloadWorkspaceJobResult (AudioPluginAudioProcessor& processor, const EditorAccount& account,
                                 const juce::String& jobId, bool automatic);

// Records how a download ended, sends its reports and republishes the page; dropped when the
// registry was reset or the account's token changed since it began. Message thread.
void applyHistoryDownload (AudioPluginAudioProcessor& processor, const WorkspaceHistoryDownloads::Outcome& outcome);

// Adds "resultAvailable" and "cloudResult" to a history job for the page; the job is a copy the
// caller owns. Message thread.
void addJobResultKeys (AudioPluginAudioProcessor& processor, const juce::String& userId, juce::var& job, std::int64_t nowMs);
} // namespace teqo
