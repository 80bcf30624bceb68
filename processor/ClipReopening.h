#pragma once

#include <juce_core/juce_core.h>

namespace teqo
{
// The rules of reopening an earlier clip from the history or local clip lists that need no
// editor: whether a request may load at all, and the standalone clip settings a clip record
// restores.

inline constexpr const char* copySettingsNotice = "Use Copy settings to edit the selected clip with this run's recipe.";
inline constexpr const char* selectClipInHostNotice = "Select this run's clip in your DAW before loading its settings.";
inline constexpr const char* originalAudioUnavailableNotice = "This clip's original audio is unavailable. Reopen its project or load the original file.";
inline constexpr const char* transformedFileUnavailableNotice = "Original audio loaded. The transformed file is unavailable.";

// What the processor is, as far as reopening cares.
struct ReopenContext
{
    bool araBound = false;
    // A worker processor, a timeline clip worker, or a processor without a host wrapper type:
    // these may reopen a clip by its job.
    bool reopensByJob = false;
    bool processing = false;
    juce::String currentClipId;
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
} // namespace teqo
