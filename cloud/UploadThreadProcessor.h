#pragma once

#include "cloud/JobHandle.h"
#include "cloud/JobRequestPreparation.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace teqo
{
// The audio processor as its job thread (UploadThread) sees it. The processor's adapter holds
// the processor by a weak reference and outlives it: once the processor has gone, exists() is
// false, the readers answer nothing and the writers do nothing, except writeFallbackResult,
// which needs no processor.
class UploadThreadProcessor : public JobRequestProcessor
{
public:
    // True while the processor exists. Any thread.
    virtual bool exists() = 0;

    // The processor's job generation counter: the current value (any thread), and incremented
    // atomically with the new value returned (message thread, when a job thread is made).
    virtual std::uint64_t jobGeneration() = 0;
    virtual std::uint64_t nextJobGeneration() = 0;

    // Publishes the processor's cloud job phase (atomic). Any thread.
    virtual void setCloudJobPhase (int phase) = 0;

    // Stores the job start time, in seconds of the high-resolution millisecond counter. Job thread.
    virtual void setJobStartTime (double seconds) = 0;

    // The user's cancel request flag; false when the processor has gone. Job thread.
    virtual bool cancelRequested() = 0;

    // The access token the processor holds for the signed-in account. Job thread.
    virtual juce::String accessToken() = 0;

    // Copies the handle into the saved cloud job's id, key and fingerprint under the state
    // mutex. Job thread.
    virtual void storeSavedJobHandle (const JobHandle& handle) = 0;

    // A deep copy of the saved cloud job's settings, read under the state mutex; void when
    // there are none or the processor has gone. Job thread.
    virtual juce::var savedJobSettings() = 0;

    // A deep copy of the "jobs" array of the workspace's saved form. Job thread.
    virtual juce::var savedWorkspaceJobs() = 0;

    // Hands a job record to the workspace's job records, which keep the newest revision of
    // each job. Takes the workspace lock only. Job thread.
    virtual void rememberJob (const juce::var& record) = 0;

    // Records whether the service was reachable. Any thread.
    virtual void noteServiceConnection (bool reachable) = 0;

    // The editor's older processing panel: its process button shows the caption and the
    // enabled state (changed only where they differ). Message thread; nothing without an editor.
    virtual void showProcessButton (const juce::String& caption, bool enabled) = 0;

    // The editor's recovery-storage notice; empty and ignored without an open editor.
    // Message thread.
    virtual bool hasEditor() = 0;
    virtual juce::String recoveryStorageNotice() = 0;
    virtual void setRecoveryStorageNotice (const juce::String& text) = 0;

    // The result handling of a job thread. jobStarted runs the start handler on the message
    // thread. placeResult runs on the job thread for a 200 audio reply: decodes, fits and places
    // the result and posts the success or failure handlers itself. failJob is the failure
    // handler with the user's message, on the message thread; an empty message ends the job
    // without one (the user signed out or changed account, which is no connection failure).
    // writeFallbackResult keeps a result body whose processor has gone as a file; job thread,
    // needs no processor.
    virtual void jobStarted() = 0;
    virtual void placeResult (const JobHttpReply& reply, const juce::String& jobId, bool resuming) = 0;
    virtual void failJob (const juce::String& message) = 0;
    virtual void writeFallbackResult (const juce::MemoryBlock& body) = 0;
};
} // namespace teqo
