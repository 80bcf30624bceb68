#include "processor/ara/YourDocumentController.h"

#include "ara/AraClipFork.h"
#include "ara/AraDocumentArchive.h"
#include "processor/ara/YourEditorRenderer.h"
#include "processor/ara/YourPlaybackRenderer.h"
#include "processor/auditions/WorkspaceAuditionBus.h"
#include "processor/timeline/WorkspaceUndoHistory.h"

#include <algorithm>
#include <cmath>

namespace teqo
{
namespace
{
// A difference within the tolerance; NaN never is.
bool within (double a, double b, double tolerance)
{
    return std::abs (a - b) <= tolerance;
}

double twoSamples (double rate)
{
    return 2.0 / rate;
}

std::uint64_t getOrAssign (std::map<ara::PlaybackRegion*, std::uint64_t>& map, ara::PlaybackRegion* key, std::uint64_t& counter)
{
    if (auto found = map.find (key); found != map.end())
        return found->second;

    return map[key] = ++counter;
}
} // namespace

YourDocumentController::YourDocumentController (AraHostInterfaces host)
    : hostInterfaces (host),
      auditionBus (std::make_shared<WorkspaceAuditionBus>()),
      undoHistory (std::make_shared<WorkspaceUndoHistory>())
{
    document.addListener (this);
}

YourDocumentController::~YourDocumentController()
{
    // The synchronisers let go of the document before any worker (and its synchroniser) goes.
    document.announceDestruction();
    workerProcessors.clear();
    document.removeListener (this);
    removeAllChangeListeners();

    if (editing)
        resultsLock.exitWrite();
}

std::unique_ptr<ara::PlaybackRenderer> YourDocumentController::createPlaybackRenderer()
{
    return std::make_unique<YourPlaybackRenderer> (*this);
}

std::unique_ptr<ara::EditorRenderer> YourDocumentController::createEditorRenderer()
{
    return std::make_unique<YourEditorRenderer> (auditionBus);
}

//==============================================================================
int YourDocumentController::sequenceOrderOf (const ara::PlaybackRegion& region)
{
    return region.sequence() != nullptr ? region.sequence()->orderIndex : -1;
}

bool YourDocumentController::sourceIdentityHolds (const AraArchivedClip& clip, const ara::PlaybackRegion& region)
{
    const auto& source = region.source();
    return clip.sourceRate == source.getSampleRate() && clip.sourceSamples == source.getSampleCount()
           && clip.sourceChannels == source.getChannelCount();
}

bool YourDocumentController::playsStretched (const ara::PlaybackRegion& region)
{
    return ! within (region.durationInModificationTime(), region.durationInPlaybackTime(), twoSamples (region.source().getSampleRate()));
}

bool YourDocumentController::geometryHolds (const AraArchivedClip& clip, const ara::PlaybackRegion& region)
{
    const auto tolerance = twoSamples (region.source().getSampleRate());
    return ! playsStretched (region) && within (clip.regionStart, region.startInModificationTime(), tolerance)
           && within (clip.regionDuration, region.durationInPlaybackTime(), tolerance);
}

bool YourDocumentController::placementHolds (const AraArchivedClip& clip, const ara::PlaybackRegion& region)
{
    return clip.sequenceOrder == sequenceOrderOf (region) && within (clip.playbackStart, region.startInPlaybackTime(), twoSamples (clip.rate));
}

bool YourDocumentController::fits (const AraArchivedClip& clip, const ara::PlaybackRegion& region)
{
    return sourceIdentityHolds (clip, region) && geometryHolds (clip, region);
}

//==============================================================================
YourDocumentController::Clip YourDocumentController::savedClip (ara::PlaybackRegion* region) const
{
    if (region == nullptr)
        return {};

    const auto list = clipsByModification.find (&region->modification);

    if (list == clipsByModification.end() || list->second.empty())
        return {};

    const auto location = locations.find (region);
    Clip candidate;
    int candidates = 0;

    for (const auto& clip : list->second)
    {
        if (! fits (*clip, *region))
            continue;

        if (location != locations.end() && location->second == clip->clipId)
            return clip;

        if (placementHolds (*clip, *region))
            return clip;

        candidate = clip;
        ++candidates;
    }

    if (candidates != 1)
        return {};

    // One candidate is this region's only when no other region of the modification fits it too.
    const auto& regions = region->modification.playbackRegions;
    const auto fitting = std::count_if (regions.begin(), regions.end(), [&] (const auto& other) { return fits (*candidate, *other); });
    return fitting == 1 ? candidate : Clip {};
}

void YourDocumentController::rememberClip (ara::PlaybackRegion* region, Clip clip)
{
    if (region == nullptr || clip == nullptr)
        return;

    auto& list = clipsByModification[&region->modification];
    auto& location = locations[region];
    const auto previousId = location;

    clip->playbackStart = region->startInPlaybackTime();
    clip->sequenceOrder = sequenceOrderOf (*region);

    list.erase (std::remove_if (list.begin(), list.end(),
                                [&] (const Clip& stored)
                                {
                                    return stored->clipId == clip->clipId || stored->clipId == previousId
                                           || (fits (*stored, *region) && placementHolds (*stored, *region));
                                }),
                list.end());

    location = clip->clipId;
    list.push_back (std::move (clip));
}

void YourDocumentController::forgetClip (ara::PlaybackRegion* region, const Clip& clip)
{
    if (region == nullptr)
        return;

    if (auto list = clipsByModification.find (&region->modification); list != clipsByModification.end())
        std::erase (list->second, clip);
}

void YourDocumentController::publishResult (ara::PlaybackRegion* region, Clip clip)
{
    const juce::ScopedWriteLock lock (resultsLock);

    if (clip != nullptr)
        (*published)[region] = std::move (clip);
    else
        published->erase (region);

    sendChangeMessage();
}

std::uint64_t YourDocumentController::sourceRevision (ara::AudioSource* source)
{
    if (auto found = sourceRevisions.find (source); found != sourceRevisions.end())
        return found->second;

    return sourceRevisions[source] = ++revisionCounter;
}

std::uint64_t YourDocumentController::regionRevision (ara::PlaybackRegion* region)
{
    return getOrAssign (regionRevisions, region, revisionCounter);
}

std::uint64_t YourDocumentController::timelineToken (ara::PlaybackRegion* region)
{
    return getOrAssign (timelineTokens, region, tokenCounter);
}

ara::PlaybackRegion* YourDocumentController::regionForToken (std::uint64_t token) const
{
    if (token == 0)
        return nullptr;

    for (const auto& [region, stored] : timelineTokens)
        if (stored == token && document.contains (region))
            return region;

    return nullptr;
}

void YourDocumentController::notifyContentChanged (ara::PlaybackRegion& region)
{
    document.notifyModificationContentChanged (region.modification, ara::contentFlags::samplesOnly, hostInterfaces.contentNotices);
}

//==============================================================================
void YourDocumentController::willBeginEditing (ara::Document&)
{
    resultsLock.enterWrite();
    editing = true;

    // Every synchroniser puts its clip away before the host changes what it refers to.
    const auto saves = synchronizerRegistry;

    for (const auto& [synchronizer, save] : saves)
        if (save && synchronizerRegistry.count (synchronizer) != 0)
            save();
}

void YourDocumentController::didEndEditing (ara::Document&)
{
    forkCopiedRegions();
    editing = false;
    resultsLock.exitWrite();
    sendChangeMessage();
}

void YourDocumentController::forkCopiedRegions()
{
    for (auto* region : document.allPlaybackRegions())
    {
        auto* original = region->copiedFrom;

        if (original == nullptr || savedClip (region) != nullptr)
            continue;

        const auto source = savedClip (original);

        if (source == nullptr)
            continue;

        // The copy continues the clip's history under an id of its own.
        if (auto fork = araForkClip (*source))
        {
            fork->modification = region->modification.persistentId;
            fork->regionStart = source->regionStart;
            fork->regionDuration = source->regionDuration;
            rememberClip (region, std::move (fork));
        }
    }
}

void YourDocumentController::forgetClipsOf (const std::vector<Clip>& clips)
{
    for (const auto& clip : clips)
        undoHistory->forgetClip (clip->clipId);
}

void YourDocumentController::invalidateSource (ara::AudioSource& source)
{
    sourceRevisions[&source] = ++revisionCounter;

    for (const auto& modification : source.modifications)
        if (auto list = clipsByModification.find (modification.get()); list != clipsByModification.end())
            forgetClipsOf (list->second);
}

void YourDocumentController::willDestroyPlaybackRegion (ara::PlaybackRegion& region)
{
    if (auto location = locations.find (&region); location != locations.end())
    {
        undoHistory->forgetClip (location->second);
        locations.erase (location);
    }

    regionRevisions.erase (&region);
    timelineTokens.erase (&region);
    regionOwners.erase (&region);
    workerProcessors.erase (&region);

    {
        const juce::ScopedWriteLock lock (resultsLock);
        published->erase (&region);
    }

    if (rememberedToken != 0 && regionForToken (rememberedToken) == nullptr)
        rememberedToken = 0;
}

void YourDocumentController::willDestroyAudioModification (ara::AudioModification& modification)
{
    // Kept by persistent id: a host that undoes the removal makes the modification again.
    if (auto list = clipsByModification.find (&modification); list != clipsByModification.end())
    {
        auto& kept = unplacedClips[modification.persistentId];
        kept.insert (kept.end(), list->second.begin(), list->second.end());
        clipsByModification.erase (list);
    }
}

void YourDocumentController::willDestroyAudioSource (ara::AudioSource& source)
{
    sourceRevisions.erase (&source);
}

void YourDocumentController::didAddAudioModification (ara::AudioModification& modification)
{
    if (auto kept = unplacedClips.find (modification.persistentId); kept != unplacedClips.end())
    {
        auto& list = clipsByModification[&modification];
        list.insert (list.end(), kept->second.begin(), kept->second.end());
        unplacedClips.erase (kept);
    }
}

void YourDocumentController::didUpdateAudioSourceProperties (ara::AudioSource& source, const ara::AudioSourceProperties& old)
{
    if (old.sampleCount != source.getSampleCount() || old.sampleRate != source.getSampleRate()
        || old.channelCount != source.getChannelCount())
        invalidateSource (source);
}

void YourDocumentController::didUpdateAudioSourceContent (ara::AudioSource& source, std::uint32_t flags)
{
    if ((flags & ara::contentFlags::signalUnchanged) == 0)
        invalidateSource (source);
}

void YourDocumentController::didUpdateAudioModificationContent (ara::AudioModification& modification, std::uint32_t flags, bool fromHost)
{
    // Our own notice of a new result is no change of the modification's samples.
    if (! fromHost || (flags & ara::contentFlags::signalUnchanged) != 0)
        return;

    if (auto list = clipsByModification.find (&modification); list != clipsByModification.end())
    {
        forgetClipsOf (list->second);
        clipsByModification.erase (list);
    }

    for (const auto& region : modification.playbackRegions)
        regionRevisions[region.get()] = ++revisionCounter;
}

void YourDocumentController::didUpdatePlaybackRegionContent (ara::PlaybackRegion& region, std::uint32_t flags)
{
    if ((flags & ara::contentFlags::signalUnchanged) == 0)
        regionRevisions[&region] = ++revisionCounter;
}

//==============================================================================
std::optional<juce::MemoryBlock> YourDocumentController::storeArchive()
{
    std::vector<Clip> clips;

    for (const auto& [modification, list] : clipsByModification)
        for (const auto& clip : list)
        {
            clip->modification = modification->persistentId;
            clips.push_back (clip);
        }

    for (const auto& [id, list] : unplacedClips)
        clips.insert (clips.end(), list.begin(), list.end());

    return araArchive::write (clips);
}

bool YourDocumentController::restoreArchive (const void* data, std::size_t size)
{
    auto clips = araArchive::read (data, size);

    if (! clips.has_value())
        return false;

    // A clip whose files cannot be written now stays unmaterialised: its restore tries again.
    for (auto& clip : *clips)
        araMaterialiseClip (*clip, {});

    clipsByModification.clear();
    unplacedClips.clear();

    for (auto& clip : *clips)
    {
        if (auto* modification = document.findModification (clip->modification))
            clipsByModification[modification].push_back (std::move (clip));
        else
            unplacedClips[clip->modification].push_back (std::move (clip));
    }

    undoHistory->clear();
    ++restoreGeneration;
    sendChangeMessage();
    return true;
}
} // namespace teqo
