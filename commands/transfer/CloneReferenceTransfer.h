#pragma once

#include "commands/transfer/ChunkedTransfer.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace teqo
{
class CommandPayload;

// A finished reference transfer as the clone reference worker receives it.
struct CloneReferenceUpload
{
    juce::MemoryBlock bytes;
    juce::String name;
    juce::String accessToken;
    juce::String consentVersion;
    juce::String transferId;
    bool saveMode = false;
    juce::var selection;
    juce::MemoryBlock source;
    juce::String clipId;
    juce::File destination;
};

// What the clone reference transfer uses of the editor, the processor's clone state and the
// voices. The editor implements it; tests and the fuzz target use fakes. Message thread.
class CloneReferenceTransferHost
{
public:
    virtual ~CloneReferenceTransferHost() = default;

    // Signed in with a non-empty token equal to the processor's; that token.
    virtual bool signedInWithProcessorAccount() const = 0;
    virtual juce::String accessToken() const = 0;
    // The clone state: the account may clone; a reference is being checked or uploaded.
    virtual bool cloneEntitled() const = 0;
    virtual bool cloneBusy() const = 0;
    virtual bool serviceAvailable() const = 0;
    // The processor's clone upload generation.
    virtual std::uint64_t uploadGeneration() const = 0;
    // True when one of the processor's audio formats reads files with this name's extension.
    virtual bool readsAudioFileNamed (const juce::String& name) const = 0;
    // The workspace's current clip id.
    virtual juce::String workspaceClipId() const = 0;
    // The full source recording the web view host keeps for this id (empty without a host or
    // such a source).
    virtual juce::MemoryBlock referenceSource (const juce::String& sourceId) = 0;
    // The processor's clone message.
    virtual void setCloneMessage (const juce::String& text) = 0;
    // Marks the clone state busy, clears its message, moves the upload generation on and starts
    // the clone reference worker with the upload, the new generation and the processor's longest
    // reference; the worker reports on the message thread.
    virtual void startCloneReferenceWorker (CloneReferenceUpload upload) = 0;
    // Publishes the state object with force.
    virtual void publish() = 0;
};

// The page's clone reference transfer ("cloneReferenceBegin", "cloneReferenceSaveBegin",
// "cloneReferenceChunk", "cloneReferenceEnd", "cloneReferenceAbort"). One per editor. A failure
// resets it, shows its text as the clone message and publishes. Message thread.
class CloneReferenceTransfer
{
public:
    static constexpr juce::int64 maximumBytes = 10485760;
    static constexpr const char* consentVersion = "2026-10-08";

    explicit CloneReferenceTransfer (CloneReferenceTransferHost& hostToUse) noexcept : host (hostToUse) {}

    void receiveCloneReference (const CommandPayload& command);

    // The running transfer's id (empty: none).
    const juce::String& transferId() const noexcept { return transfer.id(); }

    // Drops the running transfer without a message (the account it began under is gone).
    void abandon() { reset(); }

    // "Clone References" in the user's documents folder "Teqo".
    static juce::File destinationFolder();

private:
    CloneReferenceTransferHost& host;
    ChunkedTransfer transfer;
    std::uint64_t generation = 0;
    bool saveMode = false;
    juce::String name;
    juce::String consent;
    juce::var selection;
    juce::MemoryBlock source;

    void reset();
    void fail (const juce::String& text);
    void begin (const CommandPayload& command);
    void finish();

    JUCE_DECLARE_NON_COPYABLE (CloneReferenceTransfer)
};
} // namespace teqo
