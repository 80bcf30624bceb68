#include "processor/ClipReopening.h"

#include <cmath>
#include <limits>

namespace teqo
{
namespace
{
double numberOr (const juce::var& value, double fallback)
{
    return value.isInt() || value.isInt64() || value.isDouble() ? (double) value : fallback;
}

double finiteNotNegativeOr (const juce::var& value, double fallback)
{
    const auto number = numberOr (value, fallback);
    return std::isfinite (number) && number >= 0.0 ? number : fallback;
}
} // namespace

ReopenEntry reopenEntry (const ReopenContext& context, const juce::String& clipId, const juce::String& jobId)
{
    using Step = ReopenEntry::Step;

    if (context.araBound)
    {
        if (jobId.isNotEmpty())
            return { Step::refuse, copySettingsNotice };

        if (clipId != context.currentClipId)
            return { Step::refuse, selectClipInHostNotice };
    }
    else if (jobId.isNotEmpty() && ! context.reopensByJob)
    {
        return { Step::refuse, copySettingsNotice };
    }

    if (clipId == context.currentClipId && jobId.isEmpty())
        return { Step::openSetup, {} };

    if (context.processing)
        return { Step::ignore, {} };

    return { Step::load, {} };
}

ReopenedStandaloneClip reopenedStandaloneClip (const juce::var& record)
{
    ReopenedStandaloneClip clip;

    const auto tuning = numberOr (record["standaloneClipTuning"], -1.0);
    clip.tuning = tuning < 0.0 ? -1.0f : std::isnan (tuning) || std::isinf (tuning) ? 0.0f : (float) std::min (tuning, 1.0);

    clip.sourceStart = finiteNotNegativeOr (record["standaloneClipSourceStart"], 0.0);
    clip.resultSourceStart = finiteNotNegativeOr (record["standaloneResultSourceStart"], 0.0);
    clip.viewDuration = finiteNotNegativeOr (record["standaloneClipViewDuration"], -1.0);

    const auto key = record["standaloneClipTuningKey"];
    clip.tuningKey = (key.isInt() || key.isInt64()) && (juce::int64) key >= 0 && (juce::int64) key <= 11 ? (int) key : 0;

    const auto scale = record["standaloneClipTuningScale"].toString();
    clip.tuningScale = scale == "maj" || scale == "min" ? scale : juce::String ("chromatic");
    return clip;
}
} // namespace teqo
