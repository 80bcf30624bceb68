#pragma once

#include "processor/SavedStateLinks.h"
#include "processor/capture/CaptureLinks.h"
#include "processor/playback/BackingTrack.h"
#include "processor/playback/SharedAudioBuffer.h"
#include "processor/playback/TimelinePlaybackFrame.h"
#include "processor/timeline/SourceTuningWorker.h"
#include "utilities/ProcessorTimer.h"
#include "utilities/RealtimeAudioState.h"
#include "workspace/SourceTuningSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AudioPluginAudioProcessor;

// The timeline of takes of a main processor (the standalone program, or a plug-in instance
// without ARA). Every clip is a complete saved processor state with its original and processed
// audio, so any take can become the current one again by loading it; the active clip is the one
// loaded in the processor. A clip owns the hidden worker processor that runs its cloud job. A
// take or import that covers other clips cuts them, and the cut is one undoable edit.
//
// Everything runs on the message thread; clips change under the owner's processorMutex. The
// audio thread never touches a clip: it reads the immutable frames publishAudio hands over.
class CapturedClipTimeline final : public teqo::CaptureTimelineLink,
                                   public teqo::CapturedClipsLink
{
public:
    // Seconds to samples, halves away from zero.
    static std::int64_t samplesOf (double seconds, double rate) { return (std::int64_t) std::llround (seconds * rate); }

    struct Clip
    {
        std::uint64_t sequence = 0;     // creation number; views and range edits address clips by it
        juce::String id;                // the workspace clip id of its state
        juce::String name;              // "Take <sequence>", an import's file name, or its parent's
        juce::String recordingPath;     // the recording file its state named when last stored
        juce::String resultName;        // display name of its result
        juce::MemoryBlock state;        // the processor state blob of the take
        teqo::SharedAudioBuffer source; // original audio, at rate
        teqo::SharedAudioBuffer processed; // the result at rate; starts processedOffset into source
        double start = 0.0;             // seconds on the timeline
        double duration = 0.0;          // seconds on the timeline
        double rate = 44100.0;          // of source and processed: the owner's rate when copied
        double sourceStart = 0.0;       // seconds into source where the clip begins
        double processedOffset = 0.0;   // seconds into source where processed begins
        bool trimmed = false;
        float blend = 1.0f;             // 0 without a result or when the original was compared
        bool imported = false;
        bool hidden = false;            // replaced, undone or a failed take: not on the timeline
        bool placed = false;            // has a timeline position
        bool keptForUndo = false;       // hidden by an edit; kept while undo can bring it back
        bool importedWhilePlaying = false;
        juce::String pendingParent;     // the clip whose running job delivers this piece's result
        double parentOffset = 0.0;      // where this piece starts inside that clip
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain { 1.0f };
        std::unique_ptr<AudioPluginAudioProcessor> worker; // runs the clip's cloud job
        std::uint64_t resultRevision = 0; // the processor's result generation when last copied
        bool workerStarted = false;
        teqo::SourceTuningSettings tuning { -1.0f, 0, "chromatic" }; // amount < 0: follows the global tuning
        std::optional<teqo::SourceTuningSettings> tunedWith;
        std::shared_ptr<const juce::AudioBuffer<float>> tunedSource;
        std::uint64_t sourceRevision = 0; // grows when source is replaced
        bool tuningFailed = false;
        std::uint64_t audioRevision = 0;  // grows whenever source or processed change; unique per timeline
        bool unwritten = false;           // its audio could not be written to files of its own
    };

    // The empty timeline of `owner`, with its 100 ms tick started. Message thread.
    explicit CapturedClipTimeline (AudioPluginAudioProcessor& owner);

    // Stops the tick before anything else goes; then the clips and their workers. Any thread.
    ~CapturedClipTimeline() override;

    static constexpr int tickMilliseconds = 100;
    static constexpr int workerBlockSize = 512;
    // Sample data (4 bytes a sample) that clips kept only for undo may hold.
    static constexpr std::int64_t maxUndoBytes = 134'217'728;
    static constexpr const char* splitFailedMessage = "Could not save the recording edit. The existing takes have been kept.";
    static constexpr const char* unwrittenMessage =
        "Some takes could not be saved to disk and exist only in memory. Free some disk space so they can be saved with your session.";

    //==============================================================================
    // Queries. Message thread.

    // Every clip in creation order, hidden ones included.
    const std::vector<std::unique_ptr<Clip>>& clips() const noexcept { return allClips; }

    // The first clip with this id (hidden ones too), or null.
    Clip* find (const juce::String& id) const;

    // The ids of the visible clips, in order; an empty array when there are none.
    juce::var visibleIds() const;

    // The latest end of the visible, placed clips in seconds; 0 when there is none.
    double endTime() const;

    // The clip loaded in the processor (null before the first take and while one records), and
    // the one that was active when the current take began.
    Clip* activeClip() const noexcept { return active; }
    Clip* originClip() const noexcept { return captureOrigin; }

    // The take under way replaces the recorded range of existing clips (Overdub).
    bool recordsOver() const noexcept { return recordOver; }

    //==============================================================================
    // Take storage (CapturedClipTimelineStorage.cpp). Message thread.

    // Stores the processor's state blob in the clip, with the placement fields derived from it.
    // `processor` is the owner for the active clip, the clip's worker otherwise.
    void saveState (AudioPluginAudioProcessor& processor, Clip& clip);

    // Copies the processor's audio (at the owner's rate), placement and blend into the clip; the
    // audio only when it differs from what the clip holds.
    void copyAudio (AudioPluginAudioProcessor& processor, Clip& clip);

    // Makes the clip the active one: its state and audio go into the owner, which keeps its
    // page view, timeline view, volume, record mode, transport and every job it listed.
    void load (Clip& clip);

    // Writes the clip's audio to new files of its own in clipFolder and makes its state name
    // them and its placement; false, leaving the clip unchanged, when they cannot be written.
    bool materialise (Clip& clip);

    // materialise, and on failure marks the clip so that it is written again before the
    // timeline is saved, while the owner's status says so.
    bool writeClipFiles (Clip& clip);

    // `count` samples of the buffer from `start` (fewer at its end); an empty buffer when none.
    static juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& buffer, int start, int count);

    // Converts the buffer in place from one rate to the other, to ceil(samples x to / from)
    // samples; nothing for equal or unusable rates or an empty buffer. False when a conversion
    // failed, leaving the buffer as it was.
    static bool resample (juce::AudioBuffer<float>& buffer, double from, double to);

    // Where clip audio is written; "Captured clips" in the user's "Teqo" documents folder.
    juce::File clipFolder;

    //==============================================================================
    // Range edits and the timeline's side of undo (CapturedClipTimelineEdits.cpp). Message thread.

    // Moves or trims the clip of this sequence from `before` (as the caller saw it) to `after`,
    // as one undoable edit; true when the clip now has `after`. A refusal leaves everything as
    // it was and, except outside the standalone main processor or for an unreadable state, says
    // why in `message`.
    bool edit (std::uint64_t sequence, const teqo::StandaloneClipRange& before, const teqo::StandaloneClipRange& after,
               juce::String& message);

    // Seconds of audio the clip can show: its source, or its result where that reaches further.
    static double sourceLength (const Clip& clip);

    // The clip with this creation number, or null.
    Clip* findSequence (std::uint64_t sequence) const;

    // Undo and redo of a range edit, of which clips show (`from` hidden, `to` shown), and of a
    // clip's settings; `from` is the value now held, `to` the one to go back to. False when
    // refused, with a message where the user can act on it.
    bool applyUndoGeometry (const juce::String& clipId, const juce::var& from, const juce::var& to, juce::String& message);
    bool applyUndoVisibility (const juce::var& from, const juce::var& to, juce::String& message);
    bool applyUndoSettings (const juce::String& clipId, const juce::var& from, const juce::var& to, juce::String& message);

    //==============================================================================
    // Saving the active take (CapturedClipTimelineSave.cpp). Message thread.

    // Stores what the owner holds as a clip and makes it active; after a take or import also
    // cuts the clips it covers and records the change as one edit.
    void saveActive() override;

    // Deletes the hidden clips no edit can bring back, then drops the oldest edits until what
    // clips kept for undo hold is within maxUndoBytes or the history is empty.
    void pruneUndoClips() override;

    //==============================================================================
    // Playback (CapturedClipTimelinePlayback.cpp).

    // Builds a frame of the playable clips under the owner's mutex and hands it to the audio
    // thread. Message thread.
    void publishAudio (bool recordOverExistingClips) override;
    void publishAudio();

    // publishAudio, then the views: clip audio revision, clip view and page state. Message thread.
    void publish();

    // The readers: audio thread, no lock, no allocation.
    void render (juce::AudioBuffer<float>& block, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept override;
    const teqo::TimelinePlaybackFrame* readPlaybackFrame() noexcept override;
    std::int64_t playbackLength() const noexcept override { return publishedLength.load(); }
    std::optional<std::int64_t> nextClipStart (std::int64_t takeStartSample) const noexcept override;
    std::int64_t activeClipStartSample() const noexcept override { return activeStart.load(); }

    //==============================================================================
    // Tuning. Message thread.

    // Keeps every clip's tuned audio in step with what it should be tuned with; called wherever
    // clips or tunings change.
    void updateTuning() override;

    // The tuning a clip is to be heard with: its own, or the global one while it follows that.
    teqo::SourceTuningSettings desiredTuning (const Clip& clip) const;

    // Whether the tuned audio playback needs is there: of every visible clip (`all`) or the
    // active one's, leaving out clips imported during playback when `skipImportedWhilePlaying`.
    bool tuningReady (bool all, bool skipImportedWhilePlaying) override;

    // Lets every clip whose last render failed be rendered again.
    void retryFailedTuning();

    // Timeline playback waits for tuned audio and starts again by itself once it is there.
    bool tuningResumePending() const noexcept override { return resumeAfterTuning; }
    void cancelTuningResume() noexcept override { resumeAfterTuning = false; }

    //==============================================================================
    // Takes, jobs and the saved state. Message thread.
    void beginCapture() override;
    void restoreEmptyCapture() override;

    // The take being recorded stops and is dropped without becoming a clip: the owner begins an
    // empty source, as at the take's start, and the clip loaded before the take comes back.
    // Standalone main instance only; false when no take runs.
    bool discardRunningTake();
    int countedClips() const override;
    AudioPluginAudioProcessor* activeClipWorker() override;

    // Whether a take's worker still works: its job or one of its threads runs, or event reports
    // it queued (a result's delivery among them) are still to be sent. Destroying that worker,
    // as a restore of the whole timeline does, would cut them short.
    bool anyWorkerWorking() const;
    void tick() override;
    std::optional<teqo::TimelineJobClip> activeJobClip() override;
    void clearActivePendingParent() override;
    std::unique_ptr<AudioPluginAudioProcessor> makeWorker (const juce::MemoryBlock& savedState) override;
    void installActiveWorker (std::unique_ptr<AudioPluginAudioProcessor> worker) override;
    juce::ValueTree saveClips (const juce::String& workspaceClipId) override;
    void restoreClips (const juce::ValueTree& saved) override;

private:
    struct Piece
    {
        double start = 0.0;
        double end = 0.0;
    };

    // After the job of a hidden parent ended: each piece split from it meanwhile gets the share
    // of the result under it and no longer waits for it.
    void handResultToPieces (Clip& parent);
    void givePieceItsResult (const Clip& parent, Clip& piece, const juce::var& result);

    // One "clip" child of a saved tree as a clip with its audio (and its worker while the state
    // still has a job to resume or a file to recover); none when the child is refused.
    std::unique_ptr<Clip> restoreClip (const juce::ValueTree& child);

    // The cut of the clips the saved clip covers; false when any piece could not be made.
    bool splitCoveredClips (Clip& saved);
    std::unique_ptr<Clip> makePiece (Clip& parent, const Piece& piece);

    // After a take that is not kept: the clip active before it, else the first visible clip,
    // else none; a hidden clip never stays active.
    void reloadAfterAbandonedTake();
    // The owner begins a new source and lets go of the audio it held.
    void beginEmptySource();

    // Writes every clip marked unwritten again and keeps the owner's status in step.
    void retryUnwrittenClips();

    void eraseClips (const std::function<bool (const Clip&)>& shouldGo);
    std::uint64_t nextAudioRevision() noexcept { return ++audioRevisions; }

    AudioPluginAudioProcessor& owner;
    std::vector<std::unique_ptr<Clip>> allClips;
    Clip* active = nullptr;
    Clip* captureOrigin = nullptr;
    bool recordOver = false;
    std::atomic<bool> splitPending { false };
    juce::var editBefore;
    std::uint64_t clipCounter = 0;
    std::uint64_t audioRevisions = 0;

    // The hand-over to the audio thread: frames, their shared blend ramps (kept across
    // publishes at one rate) and what the readers report.
    mutable teqo::RealtimeAudioState<teqo::TimelinePlaybackFrame> playback;
    std::shared_ptr<std::vector<teqo::ClipBlendRamp>> ramps;
    double rampsRate = 0.0;
    std::atomic<std::int64_t> publishedLength { 0 };
    std::atomic<std::int64_t> activeStart { 0 };

    // Source tuning: the worker (made on first use), the one render in flight and what it was
    // asked for, and playback paused until the renders it needs are there.
    std::unique_ptr<teqo::SourceTuningWorker> tuner;
    juce::String tuningClip;
    std::uint64_t tuningRequest = 0;
    std::uint64_t tuningRevision = 0;
    teqo::SourceTuningSettings tuningSettings;
    bool resumeAfterTuning = false;

    // The owner's job state shows a clip worker's job.
    bool mirroringWorker = false;
    // Declared last so that it is destroyed first.
    teqo::ProcessorTimer timer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CapturedClipTimeline)
};
