#pragma once

#include "processor/capture/HostTimelineState.h"
#include "utilities/RecursivePriorityMutex.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <vector>

namespace teqo
{
// One clip of the timeline as the views draw it: a take of the capture timeline or a host
// region. A plain value; the snapshot owns its copies.
struct AraTimelineClip
{
    std::uint64_t id = 0;        // the view's key: a take's sequence, a region's token; 0 the live take
    juce::String clipId;         // the workspace clip id
    juce::String name;
    juce::String laneName;
    juce::String waveformKey;    // changes whenever the clip's audio changes
    juce::String resultName;
    double start = 0.0;          // seconds on the timeline
    double duration = 0.0;
    double sourceStart = 0.0;    // seconds into the source audio
    double sourceDuration = 0.0;
    double processedStart = 0.0; // where the processed audio begins, source time
    double processedDuration = 0.0;
    double audioLength = 0.0;    // the take's whole audio (takes only)
    bool editable = false;
    bool trimmed = false;
    std::int32_t laneOrder = 0;
    bool selected = false;
    bool hasProcessed = false;
    bool hasOriginal = false;
    bool live = false;
    std::int32_t jobPhase = 0;
    double jobPhaseStartMs = 0.0;
    float progress = -1.0f;
    juce::String caption;
    bool captionOnly = false;
    float blend = 0.0f;
};

// The whole picture: the clips, sorted, and the transport frame read in the same call. Not
// available (no clips, default transport) for a processor without a timeline of its own.
struct AraTimelineSnapshot
{
    bool available = false;
    std::vector<AraTimelineClip> clips;
    HostTimelineSnapshot transport;
};

// The thumbnails shared by every view of one timeline. The processor only makes it; what goes
// in and what is evicted beyond the budgets is the view's business. The mutex guards the map
// and counters for the view's background users.
struct TimelineWaveformCache
{
    struct Entry
    {
        juce::MemoryBlock bytes;
        std::size_t size = 0;
        std::int64_t samples = 0;
        std::uint64_t stamp = 0;
    };

    RecursivePriorityMutex mutex;
    std::map<juce::String, Entry> entries;
    std::size_t bytesHeld = 0;
    std::uint64_t useCounter = 0;
    std::size_t byteBudget = 16'777'216;
    std::size_t entryBudget = 64;
};

namespace timelineSnapshot
{
// While a take records over existing clips: every entry overlapping [start, start + duration)
// is replaced by its parts outside it, each with its source range shifted by the cut. An entry
// that only touches the range keeps whole.
void cutAroundLiveTake (std::vector<AraTimelineClip>& clips, double start, double duration);

// Orders takes by start, ties by id.
void sortTakes (std::vector<AraTimelineClip>& clips);
} // namespace timelineSnapshot
} // namespace teqo
