#pragma once

#include "ara/AraArchivedClip.h"
#include "ara/AraClipSynchronizerLink.h"
#include "ara/AraDocumentController.h"
#include "ara/AraModel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace teqo
{
class HostTimelineState;

// The host's side of one document as the controller reaches it; each part may be absent.
struct AraHostInterfaces
{
    ara::HostAudioAccess* audioAccess = nullptr;
    ara::HostContentNotices* contentNotices = nullptr;
    ara::HostMusicalContextContent* musicalContext = nullptr;
};

// The plug-in's document controller: owns the document the host builds, keeps the archived
// clips of its regions and what every processor bound to it shares. A change broadcaster: a
// published result and the end of a host edit cycle send a change message. Message thread.
class YourDocumentController final : public AraDocumentController,
                                     public juce::ChangeBroadcaster,
                                     private ara::DocumentListener
{
public:
    using Clip = std::shared_ptr<AraArchivedClip>;
    using PublishedResults = std::map<ara::PlaybackRegion*, Clip>;

    explicit YourDocumentController (AraHostInterfaces host = {});
    // Tells every listener that the document goes first, then lets its workers go.
    ~YourDocumentController() override;

    ara::Document& getDocument() noexcept { return document; }
    const ara::Document& getDocument() const noexcept { return document; }
    const AraHostInterfaces& host() const noexcept { return hostInterfaces; }

    //==============================================================================
    // AraDocumentController
    bool isHostEditingDocument() const override { return editing; }
    std::shared_ptr<WorkspaceAuditionBus> sharedAuditionBus() const override { return auditionBus; }
    std::shared_ptr<WorkspaceUndoHistory> sharedUndoHistory() const override { return undoHistory; }
    // A playback renderer that plays the published results; an editor renderer on the shared bus.
    std::unique_ptr<ara::PlaybackRenderer> createPlaybackRenderer() override;
    std::unique_ptr<ara::EditorRenderer> createEditorRenderer() override;

    //==============================================================================
    // The archived clip registry.

    // The archived clip that belongs to the region (shared, not copied), or none.
    Clip savedClip (ara::PlaybackRegion* region) const;
    // Stores the clip as the region's clip, stamped with the region's place.
    void rememberClip (ara::PlaybackRegion* region, Clip clip);
    // Removes the clip from the archived clips of the region's modification.
    void forgetClip (ara::PlaybackRegion* region, const Clip& clip);
    // Makes the clip the region's played result (none removes it) and sends a change message.
    void publishResult (ara::PlaybackRegion* region, Clip clip);
    // Stable numbers that change whenever the host changes the audio behind them; never 0.
    std::uint64_t sourceRevision (ara::AudioSource* source);
    std::uint64_t regionRevision (ara::PlaybackRegion* region);
    // A region's number for as long as it lives; never 0.
    std::uint64_t timelineToken (ara::PlaybackRegion* region);
    // The living region with this token, or null.
    ara::PlaybackRegion* regionForToken (std::uint64_t token) const;

    // Tests of an archived clip against a region.
    static bool sourceIdentityHolds (const AraArchivedClip& clip, const ara::PlaybackRegion& region);
    static bool geometryHolds (const AraArchivedClip& clip, const ara::PlaybackRegion& region);
    static bool placementHolds (const AraArchivedClip& clip, const ara::PlaybackRegion& region);
    static bool fits (const AraArchivedClip& clip, const ara::PlaybackRegion& region);
    static bool playsStretched (const ara::PlaybackRegion& region);
    static int sequenceOrderOf (const ara::PlaybackRegion& region);

    // Tells the host that the region's modification changed its samples. Our own notice never
    // counts as a change of the modification's samples here.
    void notifyContentChanged (ara::PlaybackRegion& region);

    //==============================================================================
    // The document archive.

    // Every archived clip in the archive form; none when it cannot be written.
    std::optional<juce::MemoryBlock> storeArchive();
    // Replaces the archived clips with the archive's, each materialised, clears the shared undo
    // history and raises the restore generation. False, changing nothing, for a bad archive.
    bool restoreArchive (const void* data, std::size_t size);

    //==============================================================================
    // What the synchronisers of the document share.
    std::map<AraClipSynchronizerLink*, std::function<void()>> synchronizerRegistry;
    std::map<ara::PlaybackRegion*, AraClipSynchronizerLink*> regionOwners;
    std::map<ara::PlaybackRegion*, std::unique_ptr<juce::AudioProcessor>> workerProcessors;
    AraClipSynchronizerLink* activeSynchronizer = nullptr;
    std::uint64_t rememberedToken = 0;
    AraClipSynchronizerLink* requestingSynchronizer = nullptr;
    juce::var savedTimelineView;
    std::uint64_t restoreGeneration = 0;
    std::vector<std::weak_ptr<HostTimelineState>> transportStates;

    // The registries; read-only access for the views and tests.
    const std::map<ara::AudioModification*, std::vector<Clip>>& archivedClips() const noexcept { return clipsByModification; }
    const std::map<ara::PlaybackRegion*, juce::String>& savedLocations() const noexcept { return locations; }
    // The renderer's view of the published results: read under resultsLock's read side.
    std::shared_ptr<const PublishedResults> publishedResults() const noexcept { return published; }
    juce::ReadWriteLock resultsLock;

private:
    void willBeginEditing (ara::Document&) override;
    void didEndEditing (ara::Document&) override;
    void willDestroyPlaybackRegion (ara::PlaybackRegion&) override;
    void willDestroyAudioModification (ara::AudioModification&) override;
    void willDestroyAudioSource (ara::AudioSource&) override;
    void didAddAudioModification (ara::AudioModification&) override;
    void didUpdateAudioSourceProperties (ara::AudioSource&, const ara::AudioSourceProperties&) override;
    void didUpdateAudioSourceContent (ara::AudioSource&, std::uint32_t) override;
    void didUpdateAudioModificationContent (ara::AudioModification&, std::uint32_t, bool fromHost) override;
    void didUpdatePlaybackRegionContent (ara::PlaybackRegion&, std::uint32_t) override;

    void invalidateSource (ara::AudioSource& source);
    void forgetClipsOf (const std::vector<Clip>& clips);
    void forkCopiedRegions();

    ara::Document document;
    AraHostInterfaces hostInterfaces;
    std::shared_ptr<WorkspaceAuditionBus> auditionBus;
    std::shared_ptr<WorkspaceUndoHistory> undoHistory;
    bool editing = false;

    std::map<ara::AudioModification*, std::vector<Clip>> clipsByModification;
    // Clips of modifications the host destroyed or has not made yet, by persistent id: kept in
    // the archive and taken back when a modification of that id appears.
    std::map<juce::String, std::vector<Clip>> unplacedClips;
    std::map<ara::PlaybackRegion*, juce::String> locations;
    std::shared_ptr<PublishedResults> published = std::make_shared<PublishedResults>();
    std::uint64_t revisionCounter = 0;
    std::map<ara::AudioSource*, std::uint64_t> sourceRevisions;
    std::map<ara::PlaybackRegion*, std::uint64_t> regionRevisions;
    std::uint64_t tokenCounter = 0;
    std::map<ara::PlaybackRegion*, std::uint64_t> timelineTokens;

    JUCE_DECLARE_NON_COPYABLE (YourDocumentController)
};
} // namespace teqo
