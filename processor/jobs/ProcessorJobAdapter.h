#pragma once

#include "cloud/UploadThreadProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>

class AudioPluginAudioProcessor;

namespace teqo
{
// The processor as one job thread sees it: reads and writes through a weak reference, so it
// may outlive the processor, and the result handling of that job. Made on the message thread
// for one job with the job's settings text.
class ProcessorJobAdapter final : public UploadThreadProcessor
{
public:
    // Takes what the job needs of the processor's clip now, on the message thread: the clip,
    // its record and the vocal preview the request may name.
    ProcessorJobAdapter (AudioPluginAudioProcessor& owner, juce::String jobSettingsJson);

    // Tells the service that the result of a job was received: the processor's report unless
    // something else is put in its place before the job starts. Message thread.
    std::function<void (const juce::String& jobId)> confirmResultDelivery;

    // JobRequestProcessor
    std::optional<ClipContext> clipContext() override;
    std::optional<VocalPreviewAttribution> vocalPreviewAttribution() override;
    std::optional<SavedJobIdentity> savedJob() override;
    void storeFlacTransport (bool flac) override;
    void postCloneAccessRefresh (const juce::String& accessToken) override;

    // UploadThreadProcessor
    bool exists() override;
    std::uint64_t jobGeneration() override;
    std::uint64_t nextJobGeneration() override;
    void setCloudJobPhase (int phase) override;
    void setJobStartTime (double seconds) override;
    bool cancelRequested() override;
    juce::String accessToken() override;
    void storeSavedJobHandle (const JobHandle& handle) override;
    juce::var savedJobSettings() override;
    juce::var savedWorkspaceJobs() override;
    void rememberJob (const juce::var& record) override;
    void noteServiceConnection (bool reachable) override;
    void showProcessButton (const juce::String& caption, bool enabled) override;
    bool hasEditor() override;
    juce::String recoveryStorageNotice() override;
    void setRecoveryStorageNotice (const juce::String& text) override;

    // The start handler (posted). Any thread.
    void jobStarted() override;

    // Decodes, fits and places a 200 audio reply: swapped in while the audio callback is
    // suspended, written to the result file, recorded with its recovery record, then the
    // success handler is posted; a result that cannot be read or fitted posts the decoding
    // failure handlers and leaves the previous result alone. Job thread.
    void placeResult (const JobHttpReply& reply, const juce::String& jobId, bool resuming) override;

    // The failure handler; posted when called off the message thread.
    void failJob (const juce::String& message) override;

    // Keeps the body of a result whose processor has gone in the product folder. Job thread.
    void writeFallbackResult (const juce::MemoryBlock& body) override;

private:
    juce::WeakReference<AudioPluginAudioProcessor> processor;
    const juce::String settingsJson;
    std::atomic<std::uint64_t> generation;
    const ClipContext clip;
    const VocalPreviewAttribution preview;

    // The processor while it exists and still runs this job for its clip: its job generation
    // is this job's and its workspace clip is the job's clip. Job thread.
    AudioPluginAudioProcessor* ownerOfThisJob();

    // Keeps a result whose clip is no longer the processor's as that clip's file and local
    // result record; nothing is swapped into the processor. Job thread.
    void keepResultOfOtherClip (AudioPluginAudioProcessor& owner, const JobHttpReply& reply, const juce::String& jobId);

    // Runs work on the message thread with the processor, only while it exists and still runs
    // this adapter's job; dropped when no message loop runs.
    void post (std::function<void (AudioPluginAudioProcessor&)> work);

    void failDecoding (AudioPluginAudioProcessor& owner);
};
} // namespace teqo
