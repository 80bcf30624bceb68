#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
class WorkspaceCommandTable;

// What the page's vocal preview commands hand over to: the preview request and the processor's
// preview playback. The editor implements it; tests use a recording fake. Message thread.
class VocalPreviewCommandEditor
{
public:
    virtual ~VocalPreviewCommandEditor() = default;

    // The whole preview request (its checks in order, the excerpt, the request).
    virtual void generateVocalPreview (const juce::var& command) = 0;
    // The page plays the preview itself: the preview object's "browserPlaying", while there is
    // a preview object.
    virtual void setVocalPreviewBrowserPlaying (bool playing) = 0;
    // The processor's host following (the dry side with `original`), native audition and pause.
    virtual void setVocalPreviewFollowDaw (bool enabled, bool original) = 0;
    virtual void auditionVocalPreview (bool original) = 0;
    virtual void pauseVocalPreview() = 0;
    // Drops the preview (its running request's result included) and asks for the policy again.
    virtual void cancelVocalPreview() = 0;
};

// The page's "vocalPreview", "vocalPreviewBrowserPlaying", "vocalPreviewFollowDaw",
// "vocalPreviewPlay", "vocalPreviewPause" and "vocalPreviewCancel"; each ends with a forced
// publish. Flags are read only as JSON booleans (anything else is false).
void addVocalPreviewCommands (WorkspaceCommandTable& table);
} // namespace teqo
