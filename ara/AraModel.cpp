#include "ara/AraModel.h"

#include <algorithm>

namespace teqo::ara
{
namespace
{
template <typename Item>
void eraseOwned (std::vector<std::unique_ptr<Item>>& items, const Item* item)
{
    items.erase (std::remove_if (items.begin(), items.end(), [item] (const auto& owned) { return owned.get() == item; }), items.end());
}

void eraseFromSequence (PlaybackRegion& region)
{
    if (auto* sequence = region.sequence())
    {
        auto& regions = sequence->playbackRegions;
        regions.erase (std::remove (regions.begin(), regions.end(), &region), regions.end());
    }
}
} // namespace

Document::~Document() = default;

void Document::addListener (DocumentListener* listener)
{
    listeners.add (listener);
}

void Document::removeListener (DocumentListener* listener)
{
    listeners.remove (listener);
}

void Document::beginEditing()
{
    editing = true;
    tell ([this] (DocumentListener& l) { l.willBeginEditing (*this); });
}

void Document::endEditing()
{
    tell ([this] (DocumentListener& l) { l.didEndEditing (*this); });
    editing = false;

    // A copy is known as one only within the cycle that made it.
    for (auto* region : allPlaybackRegions())
        region->copiedFrom = nullptr;
}

MusicalContext& Document::addMusicalContext()
{
    contexts.push_back (std::make_unique<MusicalContext> (*this));
    return *contexts.back();
}

RegionSequence& Document::addRegionSequence (MusicalContext* context, int orderIndex)
{
    sequences.push_back (std::make_unique<RegionSequence> (*this, context, orderIndex));
    return *sequences.back();
}

void Document::setRegionSequenceOrder (RegionSequence& sequence, int orderIndex)
{
    sequence.orderIndex = orderIndex;
}

AudioSource& Document::addAudioSource (AudioSourceProperties properties)
{
    sources.push_back (std::make_unique<AudioSource> (*this, std::move (properties)));
    return *sources.back();
}

void Document::updateAudioSourceProperties (AudioSource& source, AudioSourceProperties properties)
{
    const auto old = source.properties;
    source.properties = std::move (properties);
    tell ([&] (DocumentListener& l) { l.didUpdateAudioSourceProperties (source, old); });
}

void Document::updateAudioSourceContent (AudioSource& source, std::uint32_t flags)
{
    tell ([&] (DocumentListener& l) { l.didUpdateAudioSourceContent (source, flags); });
}

void Document::destroyAudioSource (AudioSource& source)
{
    while (! source.modifications.empty())
        destroyAudioModification (*source.modifications.back());

    tell ([&] (DocumentListener& l) { l.willDestroyAudioSource (source); });
    eraseOwned (sources, &source);
}

AudioModification& Document::addAudioModification (AudioSource& source, const juce::String& persistentId)
{
    source.modifications.push_back (std::make_unique<AudioModification> (source, persistentId));
    auto& added = *source.modifications.back();
    tell ([&] (DocumentListener& l) { l.didAddAudioModification (added); });
    return added;
}

void Document::updateAudioModificationContent (AudioModification& modification, std::uint32_t flags)
{
    tell ([&] (DocumentListener& l) { l.didUpdateAudioModificationContent (modification, flags, true); });
}

void Document::destroyAudioModification (AudioModification& modification)
{
    while (! modification.playbackRegions.empty())
        destroyPlaybackRegion (*modification.playbackRegions.back());

    tell ([&] (DocumentListener& l) { l.willDestroyAudioModification (modification); });
    eraseOwned (modification.source.modifications, &modification);
}

PlaybackRegion& Document::addPlaybackRegion (AudioModification& modification, PlaybackRegionProperties properties,
                                             PlaybackRegion* copiedFrom)
{
    modification.playbackRegions.push_back (std::make_unique<PlaybackRegion> (modification, properties, copiedFrom));
    auto& added = *modification.playbackRegions.back();

    if (auto* sequence = added.sequence())
        sequence->playbackRegions.push_back (&added);

    tell ([&] (DocumentListener& l) { l.didAddPlaybackRegion (added); });
    return added;
}

void Document::updatePlaybackRegionProperties (PlaybackRegion& region, PlaybackRegionProperties properties)
{
    if (properties.sequence != region.sequence())
    {
        eraseFromSequence (region);

        if (properties.sequence != nullptr)
            properties.sequence->playbackRegions.push_back (&region);
    }

    region.properties = properties;
    tell ([&] (DocumentListener& l) { l.didUpdatePlaybackRegionProperties (region); });
}

void Document::updatePlaybackRegionContent (PlaybackRegion& region, std::uint32_t flags)
{
    tell ([&] (DocumentListener& l) { l.didUpdatePlaybackRegionContent (region, flags); });
}

void Document::destroyPlaybackRegion (PlaybackRegion& region)
{
    tell ([&] (DocumentListener& l) { l.willDestroyPlaybackRegion (region); });

    for (auto* other : allPlaybackRegions())
        if (other->copiedFrom == &region)
            other->copiedFrom = nullptr;

    eraseFromSequence (region);
    eraseOwned (region.modification.playbackRegions, &region);
}

void Document::notifyModificationContentChanged (AudioModification& modification, std::uint32_t flags, HostContentNotices* notices)
{
    tell ([&] (DocumentListener& l) { l.didUpdateAudioModificationContent (modification, flags, false); });

    if (notices != nullptr)
        notices->notifyAudioModificationContentChanged (modification, flags);
}

void Document::announceDestruction()
{
    tell ([this] (DocumentListener& l) { l.willDestroyDocument (*this); });
}

bool Document::contains (const PlaybackRegion* region) const noexcept
{
    if (region == nullptr)
        return false;

    for (const auto& source : sources)
        for (const auto& modification : source->modifications)
            for (const auto& owned : modification->playbackRegions)
                if (owned.get() == region)
                    return true;

    return false;
}

AudioModification* Document::findModification (const juce::String& persistentId) const noexcept
{
    for (const auto& source : sources)
        for (const auto& modification : source->modifications)
            if (modification->persistentId == persistentId)
                return modification.get();

    return nullptr;
}

std::vector<PlaybackRegion*> Document::allPlaybackRegions() const
{
    std::vector<PlaybackRegion*> regions;

    for (const auto& source : sources)
        for (const auto& modification : source->modifications)
            for (const auto& owned : modification->playbackRegions)
                regions.push_back (owned.get());

    return regions;
}

std::vector<PlaybackRegion*> ViewSelection::effectivePlaybackRegions() const
{
    if (! playbackRegions.empty())
        return playbackRegions;

    std::vector<PlaybackRegion*> regions;

    for (auto* sequence : regionSequences)
        for (auto* region : sequence->playbackRegions)
            if (! timeRange.has_value()
                || (region->endInPlaybackTime() > timeRange->getStart() && region->startInPlaybackTime() < timeRange->getEnd()))
                regions.push_back (region);

    return regions;
}

void EditorView::notifySelection (ViewSelection newSelection)
{
    current = std::move (newSelection);
    listeners.call ([this] (Listener& l) { l.onNewSelection (current); });
}
} // namespace teqo::ara
