#pragma once

#include "cloud/VocalPreviewJob.h"

#include <juce_core/juce_core.h>

#include <functional>

class AudioPluginAudioProcessor;

namespace teqo
{
// What the vocal preview start uses of the editor. Message thread.
class VocalPreviewEditor
{
public:
    virtual ~VocalPreviewEditor() = default;

    virtual AudioPluginAudioProcessor& previewProcessor() = 0;

    // The editor's sign-in flag and the signed-in account's access token and user name.
    virtual bool signedIn() const = 0;
    virtual juce::String signedInToken() const = 0;
    virtual juce::String signedInUserName() const = 0;

    // True when the clone's uploaded reference is usable now; otherwise starts uploading it,
    // returns false, and calls `continuation` with the editor after a successful upload.
    virtual bool ensureCloneReference (const juce::var& clone, std::function<void (VocalPreviewEditor&)> continuation) = 0;
};

// How a preview's job runs: the pool it is queued on and the service exchange it makes.
struct VocalPreviewRunner
{
    // Queues the job; false when it could not be queued (the job is then never run).
    std::function<bool (std::function<void()>)> launch;
    VocalPreviewEnvironment exchange;

    // The shared pool of background service requests and the real service.
    static VocalPreviewRunner standard();
};

namespace vocalPreviewMessage
{
inline constexpr const char* silentClip = "Capture audible singing to preview your vocal.";
} // namespace vocalPreviewMessage

// The page's "vocalPreview" command: when the editor, the processor, the clip and the preview
// policy allow, picks the audible region of the clip, marks the policy busy and queues a job
// with a private copy of everything it needs. Its outcome lands on the processor on the message
// thread, even after the editor closed. A refusal changes nothing, except that a clip without
// audible singing says so in the policy's "message". Message thread.
void generateVocalPreview (VocalPreviewEditor& editor, const juce::var& command,
                           const VocalPreviewRunner& runner = VocalPreviewRunner::standard());

// Asks for a fresh preview policy when the editor is signed in with the processor's account
// (after the page cancelled a preview). Message thread.
void refreshVocalPreviews (VocalPreviewEditor& editor);
} // namespace teqo
