#pragma once

#include "web/StandaloneReferenceRecorder.h"

#include <functional>

namespace teqo
{
// The page's one recording of a voice reference from the microphone (standalone program only):
// checks a start against the workspace state, asks the editor for the input, runs the
// recorder, relays its progress and hands the finished WAV to the host's staging. Every reply
// goes through the publish hook. Message thread only.
class ReferenceRecordingSession
{
public:
    using StateHook = std::function<juce::var()>;
    using InputResult = std::function<void (juce::Result, juce::AudioDeviceManager*)>;
    using InputHook = std::function<void (std::function<bool()>, InputResult)>;
    using BusyHook = std::function<void (bool)>;
    using PublishHook = std::function<void (const juce::var&)>;
    using StoreHook = std::function<juce::String (juce::MemoryBlock)>;

    ReferenceRecordingSession() = default;
    ~ReferenceRecordingSession();

    // Handles one "teqoWorkspaceReferenceRecord" request.
    void receive (const juce::var& request, StateHook, InputHook, BusyHook, PublishHook, StoreHook);

    // The key of what a recording belongs to: document, presentation, clip, account, sign-in,
    // clone upload generation and clone maximum length.
    static juce::String scope (const juce::var& state);

    // Sends a progress reply of the running request.
    void progress (const juce::String& phase, double seconds, float level, bool clipped, const juce::var& peaks);

    // Ends the session with a failure reply.
    void complete (const juce::String& message);

    // Ends the session; with notify the page is told that its request was cancelled.
    void cancel (bool notify);

    // Ends a running session whose workspace changed under it; true when it did.
    bool endIfStale();

    bool isIdle() const noexcept { return requestId.isEmpty(); }
    bool isRecording() const noexcept { return recording; }
    bool isFinishing() const noexcept { return recorder.isFinishing(); }
    int getMaximumSeconds() const noexcept { return maximumSeconds; }

    static constexpr auto sessionChangedMessage = "This session changed. Record your reference again.";

private:
    void start (const juce::var& request, const juce::String& id, StateHook, InputHook&, BusyHook, PublishHook, StoreHook);
    bool isStale() const;
    bool endIfStaleOrFailed (const juce::Result&);
    void reply (const juce::var& message) const;
    void inputAnswered (juce::Result, juce::AudioDeviceManager*);
    void finished (juce::Result, juce::MemoryBlock);

    StandaloneReferenceRecorder recorder;
    StateHook stateHook;
    BusyHook busyHook;
    PublishHook publishHook;
    StoreHook storeHook;
    juce::String requestId;
    juce::String scopeKey;
    juce::int64 generation = 0;
    int maximumSeconds = 20;
    bool recording = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ReferenceRecordingSession)
    JUCE_DECLARE_NON_COPYABLE (ReferenceRecordingSession)
};
} // namespace teqo
