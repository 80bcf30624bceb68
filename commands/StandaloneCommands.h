#pragma once

#include "processor/playback/VocalLaneSettings.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace teqo
{
class WorkspaceCommandTable;

// The standalone program's transport, clip playback, vocal lane, backing track and source
// tuning operations that the page's commands hand over to, named as the processor and the
// editor's views name them. The editor implements it; tests use a recording fake. The
// operations keep their own refusals (busy, prompts, ranges). Message thread.
class StandaloneCommandEditor
{
public:
    virtual ~StandaloneCommandEditor() = default;

    // The processor's shortcut-blocked flag, which makes its transport shortcuts decline.
    virtual void setShortcutBlocked (bool blocked) = 0;
    // One key press through every check of the processor's transport shortcuts.
    virtual void handleStandaloneTransportShortcut (int keyCode, int modifiers) = 0;

    // The clip's blend (clamped, set on the host parameter in a gesture).
    virtual void setStandaloneClipBlend (float blend) = 0;
    // Makes the audio thread pick the clip's playback up again with a new result-audio revision.
    virtual void refreshResultPlayback() = 0;
    virtual void setStandaloneClipPlaying (bool playing, bool fromShortcut) = 0;
    virtual bool canAuditionStandaloneClip (bool original) = 0;
    // The start in seconds of the first take the timeline marks selected, if any.
    virtual std::optional<double> selectedTakeStart() = 0;
    virtual void seekStandaloneClip (double seconds) = 0;

    virtual void setStandalonePlaybackVolume (float volume) = 0;
    // Stops library previews (an empty id matches all) and routes them through the host or not.
    virtual void pauseLibraryDemo (const juce::String& id) = 0;
    virtual void setLibraryPreviewThroughDaw (bool enabled) = 0;
    virtual void setStandaloneSessionTempo (float bpm) = 0;

    virtual VocalLaneSettings standaloneVocalLane() const = 0;
    virtual void setStandaloneVocalLane (const VocalLaneSettings& settings) = 0;
    virtual void setStandaloneBackingVolume (float volume) = 0;
    virtual void respondStandaloneBackingKey (const juce::String& id, bool apply) = 0;
    virtual void useStandaloneBackingTempo (const juce::String& id) = 0;
    // Asks the clip timeline view to remove the backing track.
    virtual void removeTimelineBacking() = 0;
    virtual void setSourceTuning (float amount, bool global, int key, const juce::String& scale) = 0;
    virtual void setSourceTuningBypass (bool original) = 0;
};

// The page's standalone transport and clip playback commands ("standaloneShortcutContext",
// "standaloneTransport", "selectClip", "clipPlayback", "clipPause",
// "clipAudition", "masterVolume", "libraryPreviewThroughDaw", "sessionTempo") and the vocal
// lane, backing and tuning commands ("vocalLane", "backingVolume", "backingKey", "backingTempo",
// "removeBacking", "sourceTuning", "sourceTuningOriginal").
void addStandaloneCommands (WorkspaceCommandTable& table);
} // namespace teqo
