#include "processor/timeline/TimelineSnapshot.h"

#include <algorithm>

namespace teqo::timelineSnapshot
{
void cutAroundLiveTake (std::vector<AraTimelineClip>& clips, double start, double duration)
{
    const auto end = start + duration;
    std::vector<AraTimelineClip> kept;
    kept.reserve (clips.size() + 1);

    for (auto& clip : clips)
    {
        const auto clipEnd = clip.start + clip.duration;

        if (clipEnd <= start || clip.start >= end)
        {
            kept.push_back (std::move (clip));
            continue;
        }

        const auto ratio = clip.duration > 0.0 ? clip.sourceDuration / clip.duration : 1.0;

        auto part = [&] (double from, double to)
        {
            auto piece = clip;
            piece.start = from;
            piece.duration = to - from;
            piece.sourceStart = clip.sourceStart + (from - clip.start) * ratio;
            piece.sourceDuration = piece.duration * ratio;
            kept.push_back (std::move (piece));
        };

        if (clip.start < start)
            part (clip.start, start);

        if (clipEnd > end)
            part (end, clipEnd);
    }

    clips = std::move (kept);
}

void sortTakes (std::vector<AraTimelineClip>& clips)
{
    std::sort (clips.begin(), clips.end(), [] (const auto& a, const auto& b)
    {
        return a.start != b.start ? a.start < b.start : a.id < b.id;
    });
}
} // namespace teqo::timelineSnapshot
