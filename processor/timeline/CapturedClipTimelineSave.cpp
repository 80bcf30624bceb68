// Saving the active take: what the owner holds becomes a clip; a take or import that covers
// other clips cuts them into pieces, as one undoable edit; clips kept only for undo are pruned.

#include "processor/timeline/CapturedClipTimeline.h"

#include "ara/AraArchivedClip.h"
#include "ara/AraClipFork.h"
#include "processor/PluginProcessor.h"
#include "processor/timeline/WorkspaceUndoHistory.h"

#include <cmath>

namespace
{
std::int64_t heldBytes (const CapturedClipTimeline::Clip& clip)
{
    const auto& source = clip.source.read();
    const auto& processed = clip.processed.read();
    return ((std::int64_t) source.getNumChannels() * source.getNumSamples()
            + (std::int64_t) processed.getNumChannels() * processed.getNumSamples()) * 4;
}
} // namespace

void CapturedClipTimeline::saveActive()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (owner.timelineTransfer)
        return;

    const auto id = owner.workspace.getClipId();
    const auto standaloneMain = owner.isStandaloneMainProcessor();
    const auto imported = standaloneMain && owner.workspaceImportedAudio.load();
    Clip* clip = nullptr;

    {
        // Judged under the mutex a host thread finishes its take under: nothing while a take
        // runs, ends or waits for its begin work, or while the owner holds no audio at all; a
        // clip whose job runs is stored by the tick.
        const std::scoped_lock hold (owner.processorMutex);
        const auto takeBusy = owner.recordData.load() || owner.captureArmed.load() || owner.dawTakeFinishPending.load()
                           || owner.hostTakeSourcePending.load();
        const auto holdsAudio = owner.recordBufferLen.load() != 0
                             || (owner.processedAvailable.load() && owner.processedBuffer.getNumSamples() > 0);

        if (takeBusy || ! holdsAudio || (active != nullptr && active->worker != nullptr))
            return;

        clip = find (id);

        if (clip == nullptr)
        {
            auto made = std::make_unique<Clip>();
            made->sequence = ++clipCounter;
            made->id = id;
            // Playback waiting for tuned audio counts as playing: it starts again by itself.
            made->importedWhilePlaying = imported && (owner.standaloneClipPlaying.load() || resumeAfterTuning);
            made->name = "Take " + juce::String (made->sequence);

            if (const auto path = owner.userRecordingFilePath.get(); imported && path.isNotEmpty())
                made->name = juce::File (path).getFileNameWithoutExtension();

            if (owner.recordBufferLen.load() == 0)
            {
                const auto recorded = (double) owner.workspace.localClip (id)["duration"];
                made->duration = std::isfinite (recorded) && recorded > 0.0
                                   ? recorded
                                   : owner.processedBuffer.getNumSamples() / juce::jmax (owner.clipPositionSampleRate, 1.0);
            }

            clip = made.get();
            allClips.push_back (std::move (made));
        }

        active = clip;
    }

    // A new take or import without a position lands at the end of the timeline.
    if (standaloneMain && ! owner.startPos.hasValue())
    {
        const auto at = clip->placed ? clip->start : endTime();
        juce::AudioPlayHead::PositionInfo position;
        position.setTimeInSeconds (at);
        position.setTimeInSamples (samplesOf (at, owner.clipPositionSampleRate));

        const teqo::AudioThreadGate::Replacement replacing (owner.clipAudioGate);
        owner.startPos = position;
    }

    saveState (owner, *clip);
    copyAudio (owner, *clip);

    // While an undo applies, the edit of a cut would be dropped, and with it what keeps the cut
    // clips: the cut waits for the next store.
    if (! owner.undoHistory->applying && splitPending.exchange (false))
    {
        if (! clip->placed || splitCoveredClips (*clip))
        {
            owner.recordTimelineEdit (editBefore, visibleIds(), owner.workspaceImportedAudio.load() ? "Import clip" : "Record clip");
        }
        else
        {
            // The take is dropped and the timeline stays as it was.
            {
                const std::scoped_lock hold (owner.processorMutex);
                clip->hidden = true;
            }

            reloadAfterAbandonedTake();
            owner.statusMessage = splitFailedMessage;
        }

        editBefore = juce::var();
        pruneUndoClips();
    }

    updateTuning();
    publishAudio();
}

//==============================================================================
bool CapturedClipTimeline::splitCoveredClips (Clip& saved)
{
    const auto rate = saved.rate;
    const auto quarter = 0.25 / rate;
    const auto savedEnd = saved.start + saved.duration;
    std::vector<std::unique_ptr<Clip>> made;
    std::vector<Clip*> replaced;

    for (size_t index = 0; index < allClips.size(); ++index)
    {
        auto& covered = *allClips[index];

        if (&covered == &saved || covered.hidden || ! covered.placed || covered.start >= savedEnd - quarter
            || covered.start + covered.duration <= saved.start + quarter)
            continue;

        // A clip whose job runs is cut as its worker holds it now.
        if (covered.worker != nullptr)
            saveState (*covered.worker, covered);

        const auto coveredEnd = covered.start + covered.duration;
        std::vector<Piece> pieces;

        if (! (saved.start < savedEnd && covered.start < savedEnd - quarter && coveredEnd > saved.start + quarter))
        {
            pieces.push_back ({ covered.start, coveredEnd });
        }
        else
        {
            if (samplesOf (covered.start, rate) < samplesOf (saved.start, rate))
                pieces.push_back ({ covered.start, saved.start });

            if (samplesOf (savedEnd, rate) < samplesOf (coveredEnd, rate))
                pieces.push_back ({ savedEnd, coveredEnd });
        }

        for (const auto& piece : pieces)
        {
            auto clip = makePiece (covered, piece);

            if (clip == nullptr)
            {
                // The pieces made so far go, and with them the files they were written to.
                for (const auto& discarded : made)
                    teqo::araDiscardClipFiles (discarded->state, clipFolder);

                return false;
            }

            made.push_back (std::move (clip));
        }

        replaced.push_back (&covered);
    }

    const std::scoped_lock hold (owner.processorMutex);

    for (auto* clip : replaced)
    {
        clip->hidden = true;
        clip->keptForUndo = true;

        if (clip == captureOrigin)
            captureOrigin = nullptr;
    }

    for (auto& clip : made)
        allClips.push_back (std::move (clip));

    return true;
}

std::unique_ptr<CapturedClipTimeline::Clip> CapturedClipTimeline::makePiece (Clip& parent, const Piece& piece)
{
    teqo::AraArchivedClip carrier;
    carrier.savedParams = parent.state;
    carrier.clipId = parent.id;
    const auto fork = teqo::araForkClip (carrier);

    if (fork == nullptr)
        return nullptr;

    auto clip = std::make_unique<Clip>();
    clip->id = fork->clipId;
    clip->state = fork->savedParams;
    clip->name = parent.name;
    clip->resultName = parent.resultName;
    clip->placed = parent.placed;
    clip->tuning = parent.tuning;
    clip->rate = parent.rate;
    clip->start = piece.start;
    clip->duration = piece.end - piece.start;

    {
        const std::scoped_lock hold (owner.processorMutex);
        const auto rate = parent.rate;
        const auto a = samplesOf (parent.start, rate);
        const auto b = samplesOf (piece.start, rate);
        const auto s = samplesOf (parent.sourceStart, rate);
        const auto e = samplesOf (piece.end, rate);
        const auto length = e - b;
        const auto offset = b + s - a;
        const auto& source = parent.source.read();

        if (length < 1 || offset < 0 || source.getNumSamples() < offset + length)
            return nullptr;

        clip->source = slice (source, (int) offset, (int) length);

        const auto processedStart = samplesOf (parent.processedOffset, rate);
        const auto into = offset - processedStart;
        const auto& processed = parent.processed.read();

        if (into >= 0)
        {
            clip->processed = slice (processed, (int) into, (int) length);
        }
        else if (length + into > 0)
        {
            clip->processed = slice (processed, 0, (int) (length + into));
            clip->processedOffset = (double) -into / rate;
        }

        clip->blend = parent.blend;
        clip->gain.reset ((int) std::floor (rate * 0.02));
        clip->gain.setCurrentAndTargetValue (parent.blend);
        clip->audioRevision = nextAudioRevision();

        // The result the parent's job is still making reaches this piece through the tick.
        if (parent.worker != nullptr || parent.pendingParent.isNotEmpty())
        {
            clip->pendingParent = parent.worker != nullptr ? parent.id : parent.pendingParent;
            clip->parentOffset = (parent.worker != nullptr ? 0.0 : parent.parentOffset) + piece.start - parent.start;
        }
    }

    if (! materialise (*clip))
        return nullptr;

    clip->sequence = ++clipCounter;
    return clip;
}

//==============================================================================
void CapturedClipTimeline::pruneUndoClips()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& history = *owner.undoHistory;
    const std::scoped_lock hold (owner.processorMutex);

    for (;;)
    {
        juce::StringArray parents;

        for (const auto& clip : allClips)
            if (clip->pendingParent.isNotEmpty())
                parents.add (clip->pendingParent);

        eraseClips ([&] (const Clip& clip)
        {
            return clip.hidden && clip.keptForUndo && clip.worker == nullptr && &clip != active && ! history.retains (clip.id)
                && ! parents.contains (clip.id);
        });

        std::int64_t kept = 0;

        for (const auto& clip : allClips)
            if (clip->hidden && clip->keptForUndo && clip->worker == nullptr)
                kept += heldBytes (*clip);

        if (kept <= maxUndoBytes || ! history.dropOldest())
            return;
    }
}
