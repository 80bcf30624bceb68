#pragma once

#include "ara/AraClipSynchronizerLink.h"
#include "ara/AraModel.h"
#include "ara/AraTimelineViewShare.h"
#include "processor/capture/HostTimelineState.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <memory>

class AudioPluginAudioProcessor;

namespace teqo
{
struct AraArchivedClip;
struct AraTimelineSnapshot;
struct AraTimelineTick;
class YourDocumentController;

// What the synchroniser asks of its processor's open editor: the clip view, the workspace page
// and the account. The editor fills it; until then a processor has none and nothing is shown.
class AraSynchronizerEditor
{
public:
    virtual ~AraSynchronizerEditor() = default;

    // Brings the clip view up to date with the loaded clip and repaints it.
    virtual void refreshClipView() = 0;
    // True when the editor has its workspace web view host.
    virtual bool hasWorkspaceHost() = 0;
    // True when the page reported ready and its host component is showing.
    virtual bool workspacePageShowing() = 0;
    // A publish of the page's state object.
    virtual void publishWorkspace (bool force) = 0;
    // Opens the page's clip setup (fitted at once when `fitNow`).
    virtual void openClipSetup (bool fitNow) = 0;
    // Refreshes the account information and the cloud audio-recovery setting.
    virtual void refreshAccount() = 0;

    // The open editor of a processor, or null. Set by the editor.
    using Lookup = std::function<AraSynchronizerEditor* (AudioPluginAudioProcessor&)>;
    static Lookup& lookup()
    {
        static Lookup find;
        return find;
    }
};

// Ties one processor to the host's playback regions of its ARA document: loads the clip of the
// region the user selects, keeps each region's archived clip in the document controller and
// publishes processed results for playback in place. A main instance per bound processor; a
// worker instance per worker processor, for one region. Message thread only.
class AraClipSynchronizer final : public juce::Timer,
                                  public juce::ChangeListener,
                                  public ara::EditorView::Listener,
                                  public ara::DocumentListener,
                                  public AraClipSynchronizerLink,
                                  public AraTimelineViewShare
{
public:
    // One clip of one region.
    struct Target
    {
        ara::PlaybackRegion* region = nullptr;
        ara::AudioSource* source = nullptr;
        double start = 0.0;         // seconds of playback time
        double duration = 0.0;      // seconds
        double sourceStart = 0.0;   // seconds into the audio source
        double regionStart = 0.0;   // seconds of modification time
        double regionDuration = 0.0; // seconds of playback time
        juce::String key;
        juce::String placementKey;
    };

    // The identity of a clip's audio and, with its start, of its place.
    static juce::String makeKey (std::uint64_t sourceRevision, std::uint64_t regionRevision, double sourceStart,
                                 double duration, double rate);
    static juce::String makePlacementKey (const juce::String& key, double start);

    // The main instance of a processor bound to the controller's document.
    AraClipSynchronizer (AudioPluginAudioProcessor& processor, YourDocumentController& controller);
    // A worker instance for one region.
    AraClipSynchronizer (AudioPluginAudioProcessor& processor, YourDocumentController& controller, ara::PlaybackRegion* region);
    ~AraClipSynchronizer() override;

    // The clock of change times (high-resolution milliseconds); tests step their own.
    static std::function<double()>& clock();

    // The main instance of a processor bound to a YourDocumentController; none for any other
    // controller.
    static std::unique_ptr<AraClipSynchronizerLink> makeFor (AudioPluginAudioProcessor& processor);

    //==============================================================================
    // AraClipSynchronizerLink
    AudioPluginAudioProcessor& owner() override { return processor; }
    AraDocumentController* documentController() const override;
    void setLastChangeTime (double milliseconds) override { changedAt = milliseconds; }
    void makeActive() override;
    bool activeTargetExists() const override;
    AraClipSynchronizerLink* selectedRegionOwner() const override;
    AraClipSynchronizerLink* currentRegionOwner() const override;
    // Takes, mirrors or gives back the selected region (see the Target form below).
    void synchronizeOwner() override;
    AudioPluginAudioProcessor* processingTarget (bool resumeJob) override;
    // Stamped on the synchroniser's own clock, so that the 150 ms wait counts from the latest
    // of a selection change and a hand-over.
    void setLastActivityTime (double milliseconds) override;
    bool applyUndoSettings (const juce::String& clipId, const juce::var& from, const juce::var& to, juce::String& message) override;
    bool prepareRecoveryRequest (ProcessedResultRecoveryRequest& request, juce::String& message) override;
    bool acceptRecoveredHistory (const ProcessedResultRecoveryRequest& request,
                                 const std::shared_ptr<RecoveredProcessedFile>& recovered) override;

    // AraTimelineViewShare
    bool sharesTimelineView() const override;
    void setSharedTimelineView (const juce::var& view) override;

    //==============================================================================
    // The 100 ms cycle: follows the selected region, loading its clip when it changed.
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void onNewSelection (const ara::ViewSelection& selection) override;
    void willDestroyDocument (ara::Document&) override;

    void flushChanges();
    void publish();
    bool observesLiveOwner() const;
    void place (double seconds);

    // The target of a region, clipped to a selected time range when given.
    Target targetFor (ara::PlaybackRegion* region, std::optional<juce::Range<double>> range = {});
    // The region the owner should work on, with its clip range; none, with a status text for
    // the owner, when no single playable region can be chosen. May assign timeline tokens and
    // change pinnedToken and regionChosen, nothing else.
    Target selectedTarget (juce::String& status);

    // The regions the timeline shows and the selection chooses from: a worker's own region, else
    // the playback renderer's, else the editor renderer's with those of its sequences, else the
    // document's by sequence order; none that the host deactivated for undo.
    std::vector<ara::PlaybackRegion*> assignedRegions() const;

    // The host's play head for the timeline and the bar marks of the regions' musical context
    // (AraClipSynchronizerTransport.cpp).
    HostTimelineFrame timelineTransport();
    std::vector<AraTimelineTick> timelineRuler (double start, double end, int maxTicks);

    // A region the initial choice may take, and the rule that picks the best one: a result
    // first, then the lower sequence order, the earlier start, the lower token.
    struct Choice
    {
        ara::PlaybackRegion* region = nullptr;
        bool hasResult = false;
        int sequenceOrder = 0;
        double start = 0.0;
        std::uint64_t token = 0;
    };
    static const Choice* initialTimelineRegion (const std::vector<Choice>& choices);

    // The owner's status for a region that cannot be used: the duration limit as a text.
    static juce::String limitText (int maxRecordingSeconds);

    // Clip save and restore. A failed restore says why: the host's audio was read and is no
    // longer the clip's, or the clip cannot be used (both make the clip worthless), or a
    // passing fault (a failed host read, a failed write) that a later attempt may not meet.
    enum class RestoreFailure
    {
        none,
        audioChanged,
        unusable,
        passing
    };
    void saveActiveClip();
    bool readOriginal (const Target& target, juce::AudioBuffer<float>& out, double sampleRate);
    bool restoreClip (std::shared_ptr<AraArchivedClip>& clip, const Target& target, const juce::AudioBuffer<float>& original,
                      RestoreFailure* failure = nullptr);
    void releaseOwnership();

    // Result publishing and archive notices.
    void publishProcessedAudio (const Target& target, bool force);
    void notifyArchiveChanges (const Target& target, bool announce);
    bool revealSelectedClip();

    // Marks `target` as the loaded clip (the cycle does it after a restore or a fresh start).
    void adoptTarget (const Target& loaded);

    //==============================================================================
    // Region workers.

    // Takes the region of `given` when nobody else holds it; otherwise shows the holder's job
    // and takes the region back once that job and its threads have ended. True while the owner
    // only mirrors the region, or when its clip could not be brought back.
    bool synchronizeOwner (const Target& given);
    // Gives a worker the owner's account access, connection, portraits and preview attribution.
    void copyProcessingAccessTo (AudioPluginAudioProcessor& worker);
    // A worker for `region` loaded from a saved clip state, stored in the worker map.
    AudioPluginAudioProcessor* makeWorker (ara::PlaybackRegion* region, const juce::MemoryBlock& savedState);
    // Main instance only: workers whose jobs have ended give their region back and go.
    void retireIdleWorkers();
    // Main instance only: a worker for every region whose saved clip carries a job of the
    // signed-in account.
    void scanForWorkers();

    //==============================================================================
    // The timeline views.

    // The assigned regions as clips of the views, by lane, then time; the selected region with
    // the processor's own values once its clip is in. Not available while the host edits.
    AraTimelineSnapshot timelineSnapshot();
    // Pins the region whose timeline token is `id`; the cycle then switches to it. False, with
    // the reason in `message`, when it cannot be chosen now.
    bool selectTimelineRegion (std::uint64_t id, juce::String& message);

    //==============================================================================
    AudioPluginAudioProcessor& processor;
    YourDocumentController* controller = nullptr;
    ara::Document* document = nullptr;
    ara::EditorView* editorView = nullptr;
    const bool workerInstance;

    Target target;
    juce::String activeKey, activePlacementKey, activeClipId;
    ara::PlaybackRegion* activeRegion = nullptr;
    std::shared_ptr<AraArchivedClip> activeClip;
    juce::MemoryBlock pendingState;
    std::uint64_t pinnedToken = 0;
    juce::String selectionSignature;
    double changedAt = 0.0;
    double nextOriginalReadAt = 0.0;
    std::uint64_t seenGeneration = 0;
    std::uint64_t scanGeneration = 0;
    juce::String scanAccount;
    juce::String archiveSignature;
    bool restoring = false;
    bool restoringOwner = false;
    bool followWithoutEditor = false;
    bool revealPending = false;
    bool regionChosen = false;
    bool jobEndReported = false;
    juce::String publishedKey, publishedPath;
    const float* publishedBuffer = nullptr;
    std::int32_t publishedLength = 0;
    std::uint64_t publishedRevision = 0;
    std::uint64_t publishedStamp = 0;
    float publishedBlend = 1.0f;

private:
    AraSynchronizerEditor* editor() const;
    bool hasOpenEditor() const;
    static bool live (const Target& candidate);
    // Makes `audio` the owner's take, handed over past the audio thread.
    void takeOriginal (juce::AudioBuffer<float> audio);
    void setStatus (const juce::String& status);
    void attach();
    bool holdsProcessedAudio() const;
    AraClipSynchronizerLink* holderOf (ara::PlaybackRegion* region) const;
    bool heldByAnother (ara::PlaybackRegion* region) const;

    JUCE_DECLARE_NON_COPYABLE (AraClipSynchronizer)
};
} // namespace teqo
