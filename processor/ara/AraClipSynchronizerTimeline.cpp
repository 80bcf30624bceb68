// The host's regions as the timeline views see them, and choosing a region from a view.

#include "processor/ara/AraClipSynchronizer.h"

#include "processor/PluginProcessor.h"
#include "processor/ara/YourDocumentController.h"
#include "processor/timeline/TimelineSnapshot.h"

#include <algorithm>
#include <cmath>

namespace teqo
{
namespace
{
// The processed range of a clip: its retained render when it has one, else the clip itself.
void processedRangeOf (const AraArchivedClip& clip, AraTimelineClip& entry)
{
    const auto rate = clip.retained != nullptr ? clip.retained->rate : clip.rate;
    const auto& processed = clip.retained != nullptr ? clip.retained->processed : clip.processed;

    if (! std::isfinite (rate) || ! (rate > 0.0) || processed.getNumSamples() == 0)
        return;

    entry.processedStart = clip.retained != nullptr ? clip.retained->start : clip.sourceStart;
    entry.processedDuration = (double) processed.getNumSamples() / rate;
}

juce::String hexIdentity (const void* object)
{
    return juce::String::toHexString ((juce::pointer_sized_int) object).toLowerCase();
}
} // namespace

AraTimelineSnapshot AraClipSynchronizer::timelineSnapshot()
{
    AraTimelineSnapshot snapshot;

    if (document == nullptr || controller == nullptr || controller->isHostEditingDocument())
        return snapshot;

    snapshot.available = true;
    snapshot.transport = timelineTransport();

    auto* selectedRegion = activeKey.isNotEmpty() ? activeRegion : nullptr;

    if (selectedRegion == nullptr)
    {
        juce::String status;
        selectedRegion = selectedTarget (status).region;
    }

    const auto results = controller->publishedResults();

    for (auto* region : assignedRegions())
    {
        const auto start = region->startInPlaybackTime();
        const auto duration = region->durationInPlaybackTime();

        if (! std::isfinite (start) || ! std::isfinite (duration) || ! (duration > 0.0))
            continue;

        auto& source = region->source();
        AraTimelineClip entry;
        entry.id = controller->timelineToken (region);
        entry.start = start;
        entry.duration = duration;
        entry.sourceStart = region->startInModificationTime();
        entry.sourceDuration = region->durationInModificationTime();
        entry.name = region->name.isNotEmpty() ? region->name
                     : source.name.isNotEmpty() ? source.name
                                                           : juce::String ("Audio clip");

        if (const auto* sequence = region->sequence())
        {
            entry.laneName = sequence->name;
            entry.laneOrder = sequence->orderIndex;
        }

        entry.waveformKey = juce::String (controller->sourceRevision (&source)) + ":" + hexIdentity (&source);
        entry.hasOriginal = source.sampleAccessEnabled;

        if (auto* holder = holderOf (region))
        {
            entry.jobPhase = holder->owner().cloudJobPhase.load();
            entry.jobPhaseStartMs = holder->owner().cloudJobStartTime.load();
        }

        entry.selected = region == selectedRegion;

        if (const auto saved = controller->savedClip (region))
        {
            entry.clipId = saved->clipId;
            entry.hasProcessed = saved->processed.getNumSamples() > 0;
            entry.blend = entry.hasProcessed ? saved->blend.load() : 0.0f;
            processedRangeOf (*saved, entry);
        }

        std::shared_ptr<AraArchivedClip> published;

        {
            const juce::ScopedReadLock read (controller->resultsLock);

            if (const auto found = results->find (region); found != results->end())
                published = found->second;
        }

        if (published != nullptr)
        {
            entry.blend = published->blend.load();
            processedRangeOf (*published, entry);
        }

        // Until the synchroniser has brought the region's clip in, the saved values stand.
        if (entry.selected && ! (processor.isBoundToARA() && processor.sourceSyncing.load()))
        {
            entry.clipId = processor.workspace.getClipId();
            entry.hasProcessed = holdsProcessedAudio();
            entry.resultName = processor.workspace.resultDisplayName (processor.voice.get());
            entry.blend = processor.effectiveBlend();
        }

        snapshot.clips.push_back (std::move (entry));
    }

    std::stable_sort (snapshot.clips.begin(), snapshot.clips.end(), [] (const auto& a, const auto& b)
    {
        if (a.laneOrder != b.laneOrder)
            return a.laneOrder < b.laneOrder;
        if (a.start != b.start)
            return a.start < b.start;
        return a.id < b.id;
    });

    return snapshot;
}

bool AraClipSynchronizer::selectTimelineRegion (std::uint64_t id, juce::String& message)
{
    message = "This clip is no longer available.";

    if (document == nullptr || controller == nullptr || controller->isHostEditingDocument())
        return false;

    constexpr auto busyText = "Finish processing or close the confirmation before selecting another clip.";

    if (processor.processing.load() && ! heldByAnother (activeRegion))
    {
        message = busyText;
        return false;
    }

    if (processor.workspace.replacement().isObject())
    {
        message = busyText;
        return false;
    }

    ara::PlaybackRegion* chosen = nullptr;

    for (auto* region : assignedRegions())
    {
        if (controller->timelineToken (region) == id)
        {
            chosen = region;
            break;
        }
    }

    if (chosen == nullptr)
        return false;

    processor.commitWorkspaceEdit();
    regionChosen = false;
    pinnedToken = id;
    controller->rememberedToken = id;
    controller->requestingSynchronizer = this;

    juce::String status;

    if (selectedTarget (status).region == nullptr)
    {
        pinnedToken = 0;
        message = status;
        return false;
    }

    processor.sourceSyncing.store (true);
    changedAt = clock()();
    message.clear();
    return true;
}
} // namespace teqo
