#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace teqo
{
// What the saved state needs of the capture timeline beyond take capture. The timeline object
// that the processor holds as its CaptureTimelineLink implements this too. Message thread.
class CapturedClipsLink
{
public:
    virtual ~CapturedClipsLink() = default;

    // The "capturedClips" tree of the current takes (the active take saved first); "selected"
    // falls back to `workspaceClipId` when no take is active.
    virtual juce::ValueTree saveClips (const juce::String& workspaceClipId) = 0;

    // Rebuilds the takes from a saved "capturedClips" tree (invalid when the state had none).
    virtual void restoreClips (const juce::ValueTree& saved) = 0;

    // Drops takes that were kept only so that an undo could bring them back.
    virtual void pruneUndoClips() = 0;
};

// The portraits of voices, as the saved state carries the result's. Message thread.
class PortraitCacheLink
{
public:
    virtual ~PortraitCacheLink() = default;

    // {"name", "image"} for the cached portrait of this name, or void.
    virtual juce::var savedResult (const juce::String& displayName) = 0;

    // Puts a saved portrait back into the cache under this name.
    virtual void restoreResult (const juce::var& saved, const juce::String& displayName) = 0;
};

// The work the saved-job timer drives after a load: resuming a job that was running when the
// state was saved, and fetching a missing processed file again. Each does nothing while its own
// flag is clear. Message thread.
class SavedJobWork
{
public:
    virtual ~SavedJobWork() = default;
    virtual void resumeSavedCloudJob() = 0;
    virtual void recoverMissingProcessedFile() = 0;
};
} // namespace teqo
