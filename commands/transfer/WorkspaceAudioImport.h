#pragma once

#include "commands/transfer/ChunkedTransfer.h"

#include <juce_core/juce_core.h>

namespace teqo
{
class CommandPayload;

// What the page's audio import uses of the editor and its processor. The editor implements it;
// tests and the fuzz target use fakes. Message thread.
class WorkspaceAudioImportHost
{
public:
    virtual ~WorkspaceAudioImportHost() = default;

    // The standalone program's processor, not bound to an ARA host: the only one that imports.
    virtual bool importsFiles() const = 0;
    // The clip view's test: no take, arm, microphone request or (outside the standalone main
    // instance) processing runs, and the clip view has its import handler.
    virtual bool mayImportNow() const = 0;
    // Signed in with a non-empty token equal to the processor's.
    virtual bool signedInWithProcessorAccount() const = 0;
    // The workspace's current clip id.
    virtual juce::String workspaceClipId() const = 0;
    // The processor's recording limit in seconds: negative none, 0 no new processing.
    virtual int recordingLimitSeconds() const = 0;
    // True when one of the processor's audio formats reads files with this name's extension.
    virtual bool readsAudioFileNamed (const juce::String& name) const = 0;
    // Where finished transfers are written.
    virtual juce::File importFolder() const = 0;

    // The editor notice; the processor's status message; the import warning (its counter moves on
    // and it expires 8000 ms from now).
    virtual void setNotice (const juce::String& text) = 0;
    virtual void setProcessorStatus (const juce::String& text) = 0;
    virtual void raiseImportWarning() = 0;
    virtual void clearAudioImportWarning() = 0;

    // Decodes the file as a take would be read, to check it, keeping nothing; the failure's text
    // as the decoder gives it.
    virtual juce::Result checkAudioFile (const juce::File& file) = 0;
    // Imports the file as a new take at the end of the timeline, shown under `name` (the file's
    // own name when empty); the workspace clip id changes when a take was made.
    virtual void loadStandaloneAudioFile (const juce::File& file, const juce::String& name) = 0;
    // Loads the file as the backing track; false when the backing lane did not take it.
    virtual bool importStandaloneBacking (const juce::File& file, const juce::String& name) = 0;

    // Publishes the state object with force.
    virtual void publish() = 0;
};

// The page's audio import ("importAudioBegin", "importAudioChunk", "importAudioEnd",
// "importAudioAbort") and the file import both lanes end in. One per editor. Its texts go to the
// editor notice; the transfer itself never publishes. Message thread.
class WorkspaceAudioImport
{
public:
    // Limits in bytes per lane.
    static constexpr juce::int64 vocalLimitBytes = 67108864;
    static constexpr juce::int64 backingLimitBytes = 268435456;
    static constexpr int maximumIdLength = 128;

    explicit WorkspaceAudioImport (WorkspaceAudioImportHost& hostToUse) noexcept : host (hostToUse) {}

    // One "importAudio..." command.
    void receiveWorkspaceAudio (const CommandPayload& command);

    // Imports a file as a new take after its checks. `deleteAfter` marks a copy of ours: it is
    // deleted unless a take keeps it. `name` is the page's name of a dropped file, which the
    // take shows in place of the copy's (empty: the file's own). Publishes.
    void requestWorkspaceAudioFile (const juce::File& file, bool deleteAfter, const juce::String& name = {});

    // Ends a running transfer without a notice: its id emptied, its bytes freed. For a page that
    // reloaded or was signed out, which will never send the rest.
    void abandon() { reset(); }

    // The running transfer's id (empty: none).
    const juce::String& transferId() const noexcept { return transfer.id(); }
    // The lane of the running transfer: "vocal", "backing", or empty.
    const juce::String& lane() const noexcept { return transferLane; }

private:
    WorkspaceAudioImportHost& host;
    ChunkedTransfer transfer;
    juce::String transferLane;
    juce::String transferName;
    juce::String transferClipId;

    void reset();
    void refuse (const juce::String& text);
    void begin (const CommandPayload& command);
    void finish();
    juce::String beginRefusal (bool backing) const;

    JUCE_DECLARE_NON_COPYABLE (WorkspaceAudioImport)
};
} // namespace teqo
