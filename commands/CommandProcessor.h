#pragma once

#include "processor/host/ClientEnvironment.h"
#include "workspace/ProcessingRequestGate.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace teqo
{
class PublicResourceCache;

// The account profile the processor keeps, and the account (access token) it was read for.
struct CachedAccountProfile
{
    juce::String key;
    juce::var data;
};

// What the page commands use of the processor: everything the processing request gate reads,
// and what the commands change besides. The processor's adapter implements it (ProcessorCommands);
// tests and the fuzz target use fakes. Message thread.
class CommandProcessor : public ProcessingGateProcessor
{
public:
    // Raises the clip-flush flag that the ARA clip synchroniser takes.
    virtual void requestClipFlush() = 0;

    // Opens and closes one level of a nestable workspace edit; the outermost pair is one undo step.
    virtual void beginWorkspaceEdit (const juce::String& label) = 0;
    virtual void endWorkspaceEdit() = 0;

    // The page's slider gesture: begin opens the edit "Change clip settings", end closes it; a
    // begin or end that repeats the gesture's state is ignored.
    virtual void workspaceWebEditGesture (bool begin) = 0;

    // Undoes (false) or redoes (true) one workspace edit, or leaves the refusal in the status.
    virtual void requestWorkspaceUndo (bool redo) = 0;

    // The clip's voice: a voice model's name or a recipe label.
    virtual void setVoice (const juce::String& voice) = 0;

    // True when the clone's uploaded reference is usable now, or the stored reference record the
    // clone names is available on disk.
    virtual bool cloneReferenceReady (const juce::var& clone) = 0;

    // The clone message the page shows with the clone.
    virtual void setCloneMessage (const juce::String& message) = 0;

    // The cloud job's phase, 0 to 9 (teqo::cloudJobPhase).
    virtual int cloudJobPhase() const = 0;

    // Cancels the start of a job that belongs to an ARA peer or a worker; true when it did.
    virtual bool cancelAraPeerJob() = 0;

    // The standalone program (its workers included), as opposed to a plug-in.
    virtual bool inStandaloneProgram() const = 0;

    // A standalone take waits for the microphone; cancelling makes the request obsolete and
    // clears it.
    virtual bool isMicrophoneRequestPending() const = 0;
    virtual void cancelMicrophoneRequest() = 0;

    // Ends the running take: a standalone take, or a take of the host's recording.
    virtual void finishStandaloneCapture() = 0;
    virtual void finishDawCapture() = 0;

    // Clears the capture-start pending flag and arm pending.
    virtual void clearCaptureStartRequests() = 0;

    // Hands the page's session command (its whole command object) to the session controller of
    // the standalone program; nothing happens while the processor has none.
    virtual void runSessionCommand (const juce::var& command) = 0;

    // The public resources the page handed over, kept for the next page.
    virtual PublicResourceCache& publicResources() = 0;
    // Drops the cached pages of the public catalogue display; its revision moves on.
    virtual void clearPublicModelDisplay() = 0;

    // Records an outcome of talking to the service (reachable or not).
    virtual void noteServiceConnection (bool reachable) = 0;
    // True while a reachability check of the service is under way.
    virtual bool connectionCheckPending() const = 0;
    // Starts a reachability check whose outcome is recorded when it ends.
    virtual void checkServiceConnection() = 0;

    // The account session counter, raised by every sign-in and sign-out ("accountLiveSession").
    virtual std::int64_t accountSession() const = 0;
    // True while an account refresh runs.
    virtual bool accountRefreshRunning() const = 0;
    // The cached account profile with its account.
    virtual CachedAccountProfile accountProfile() const = 0;

    // Where this client runs.
    virtual ClientEnvironment environment() const = 0;
};
} // namespace teqo
