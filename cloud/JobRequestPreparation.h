#pragma once

#include "cloud/JobHandle.h"
#include "cloud/JobHttp.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace teqo
{
// The user's texts of a request that cannot be prepared.
namespace jobRequestText
{
inline constexpr const char* unreadableSelection = "Unable to read the saved voice/harmony selection. Please select the voice again.";
inline constexpr const char* unpreparedRecording = "Unable to prepare the recording. Please try again.";
} // namespace jobRequestText

// The latest vocal preview: a single voice conversion with the same voice, microphone and
// transpose is sent with the preview's id.
struct VocalPreviewAttribution
{
    juce::String previewId;
    juce::String voice;
    juce::String microphone;
    int transpose = 0;
};

// The processor's saved job, as the request identity reads it.
struct SavedJobIdentity
{
    JobHandle handle;  // "cloudJobId", "cloudJobKey", "cloudJobFingerprint"
    bool flacTransport = false;
};

// What the request preparation reads of and does to the processor that asked for the job.
// The job thread's adapter implements it over a weak reference: once the processor has gone,
// the readers answer nothing and the writers do nothing. Job thread.
class JobRequestProcessor
{
public:
    virtual ~JobRequestProcessor() = default;

    struct ClipContext
    {
        juce::String clipId;               // the workspace clip id
        juce::var clipRecord;              // the current local clip record
        bool standaloneProgram = false;    // the wrapper type is the standalone program's
    };

    // The clip the job belongs to; none when the processor has gone.
    virtual std::optional<ClipContext> clipContext() = 0;

    // The vocal preview attribution, read under the processor mutex; none when gone.
    virtual std::optional<VocalPreviewAttribution> vocalPreviewAttribution() = 0;

    // The saved job, read under the state mutex; none when gone.
    virtual std::optional<SavedJobIdentity> savedJob() = 0;

    // Stores the transport choice as "cloudJobTransportFlac" under the state mutex.
    virtual void storeFlacTransport (bool flac) = 0;

    // Posts the clone access refresh to the message thread (dropped when the processor has
    // gone or started another job); there it refreshes only while the processor's account
    // token is still `accessToken`.
    virtual void postCloneAccessRefresh (const juce::String& accessToken) = 0;
};

// The job client's pieces the request preparation drives: the audio transport and upload
// form, the job protocol and its error replies. Job thread.
class JobRequestServices
{
public:
    virtual ~JobRequestServices() = default;

    // Asks the service whether it takes FLAC uploads; false on any doubt (the upload goes
    // as WAV).
    virtual bool negotiateFlacTransport (const juce::String& accessToken) = 0;

    // The clip as FLAC; false when it cannot be encoded.
    virtual bool encodeFlac (const juce::MemoryBlock& wav, juce::MemoryBlock& flac) = 0;

    // The multipart upload form of the audio (FLAC or WAV) and the metadata text.
    virtual std::vector<ServiceFormPart> uploadForm (const juce::MemoryBlock& audio, bool flac, const juce::String& metadataText) = 0;

    // Runs the whole job and returns its final reply.
    virtual JobHttpReply runJobClient (const JobHandle& handle, const juce::String& accessToken, bool flacTransport,
                                       const JobTarget& create, const JobTarget& legacy, bool asyncOnly) = 0;

    // The failure reply carrying a user's text.
    virtual JobHttpReply errorReply (const juce::String& message) = 0;

    // The job thread's request primitive, for the access checks.
    virtual JobRequestFunction checkRequests() = 0;
};

// One new processing request: the clip as WAV bytes and the settings selection's JSON text.
struct NewJobRequest
{
    juce::MemoryBlock wav;
    juce::String settingsJson;
};

// The settings text of a selection: its multi-line JSON without the access token and the
// dirovi zoda secrets, so that it never holds a secret. Pure; any thread.
juce::String jobSettingsText (const juce::var& selection);

// Lower-case hexadecimal SHA-256 of the WAV bytes followed by the settings text. Any thread.
juce::String jobRequestFingerprint (const juce::MemoryBlock& wav, const juce::String& settingsText);

// True when the preview attribution names the job: exactly one voice-conversion operation with
// its voice, microphone and transpose. Pure; any thread.
bool vocalPreviewApplies (const juce::var& operations, const VocalPreviewAttribution& preview);

// True when the job may only go through the asynchronous job interface (anything beyond a
// plain voice conversion). Pure; any thread.
bool jobIsAsyncOnly (const juce::var& selection, const juce::var& jobMetadata);

// Turns one new request into one run of the job client and returns the job's final reply:
// metadata, client context, request identity, transport, checks, upload forms. Every failure
// is an error reply; nothing is thrown. Job thread; blocks for the whole job.
JobHttpReply requestNewJobAudio (const NewJobRequest& request, JobRequestProcessor& processor, JobRequestServices& services);

// Continues a saved job with the client straight away: no selection, context or check.
// `processorFlacTransport` is the processor's saved transport choice (false when it has gone).
// Job thread; blocks for the whole job.
JobHttpReply requestResumedJobAudio (const JobHandle& savedJob, const juce::String& accessToken,
                                     bool processorFlacTransport, JobRequestServices& services);
} // namespace teqo
