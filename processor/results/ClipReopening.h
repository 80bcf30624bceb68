#pragma once

#include <juce_core/juce_core.h>

class AudioPluginAudioProcessor;

namespace teqo
{
// The rules of reopening an earlier clip from the history or local clip lists that need no
// editor: whether a request may load at all, and the standalone clip settings a clip record
// restores.

inline constexpr const char* copySettingsNotice = "Use Copy settings to edit the selected clip with this run's recipe.";
inline constexpr const char* selectClipInHostNotice = "Select this run's clip in your DAW before loading its settings.";
inline constexpr const char* originalAudioUnavailableNotice = "This clip's original audio is unavailable. Reopen its project or load the original file.";
inline constexpr const char* transformedFileUnavailableNotice = "Original audio loaded. The transformed file is unavailable.";
inline constexpr const char* stopRecordingFirstNotice = "Stop recording first.";

// What the processor is, as far as reopening cares.
struct ReopenContext
{
    bool araBound = false;
    // A worker processor, a timeline clip worker, or a processor without a host wrapper type:
    // these may reopen a clip by its job.
    bool reopensByJob = false;
    bool processing = false;
    juce::String currentClipId;
    // A take is armed, starting, capturing or being finished.
    bool takeUnderWay = false;
};

// How a reopen request goes on.
struct ReopenEntry
{
    enum class Step
    {
        refuse,     // show `notice`, change nothing
        ignore,     // a job is running: nothing, silently
        openSetup,  // the clip is current already: only open its setup
        load        // load the record and apply it
    };

    Step step = Step::load;
    juce::String notice;
};

// The entry rules of a reopen request for clipId and jobId (empty: a local clip record). Pure;
// any thread.
ReopenEntry reopenEntry (const ReopenContext& context, const juce::String& clipId, const juce::String& jobId);

// The standalone clip settings a clip record restores, each kept only when usable.
struct ReopenedStandaloneClip
{
    float tuning = -1.0f;
    double sourceStart = 0.0;
    double viewDuration = -1.0;
    double resultSourceStart = 0.0;
    int tuningKey = 0;
    juce::String tuningScale { "chromatic" };
};

// Reads those settings from a clip record: a negative tuning (negative infinity included) is -1,
// NaN and positive infinity 0, anything else at most 1; starts must be finite and not negative
// (else 0); the view duration finite and not negative (else -1); the key 0 to 11 (else 0); the
// scale "maj" or "min" (else "chromatic"). Pure; any thread.
ReopenedStandaloneClip reopenedStandaloneClip (const juce::var& record);

// What reopening needs of the editor and of the clip timeline; the editor implements it.
class ClipReopenHost
{
public:
    virtual ~ClipReopenHost() = default;

    // The editor's notice text (empty clears it).
    virtual void setNotice (const juce::String& text) = 0;
    // Stops the clip's audition and standalone clip playback.
    virtual void stopStandaloneClip() = 0;
    // Sets the host parameter "blend" (clamped to 0..1) with host notification.
    virtual void setStandaloneClipBlend (float blend) = 0;
    // Sets the older panels' transpose and timing sliders, notifying synchronously.
    virtual void setTransposeAndTiming (double transpose, double timing) = 0;
    // Hands the record's processed-file recovery ("resultRecovery", else one built for jobId) to
    // the recovery, which fetches a missing processed file again when resultLoaded is false.
    virtual void activateProcessedFileRecovery (const juce::var& recovery, const juce::String& jobId, bool resultLoaded) = 0;
    // The clip changed: drop a result portrait and refresh the clip view.
    virtual void clipReloaded() = 0;
    // Opens the clip setup on the page for the job (empty: a local clip), resetting it unless a
    // job is running, and marks the clip view's clip selected.
    virtual void openClipSetup (const juce::String& jobId, bool reset) = 0;
};

// Reopens a clip record (jobId empty) or the clip of a history job on the processor: loads its
// source and processed audio, replaces the processor's clip and recipe in one pass, and opens the
// clip setup. Refusals change only the notice. Message thread; decodes files synchronously.
void reopenWorkspaceClip (AudioPluginAudioProcessor& processor, ClipReopenHost& host,
                          const juce::String& clipId, const juce::String& jobId);
} // namespace teqo
